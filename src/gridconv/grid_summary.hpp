// What a grid covers and holds, for `quilmeran-grid info` and --wrap.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>

#include "grid/grid.hpp"
#include "gridconv/node_text.hpp"

namespace quilmeran::gridconv {

enum class LongitudeCoverage {
  Partial,  // less or more than the globe
  Open,     // ncol columns span 360 degrees: the column at lon1 + 360 is missing
  Closed,   // the last column lies at lon1 + 360 and repeats the first
};

// How the header's columns cover the globe in longitude (a positive dlon).
LongitudeCoverage longitude_coverage(const GridHeader& header);

// Writes what the header tells, before any value is read: the header, the
// counts and the outer rows and columns, one item a line.
void print_extent(std::ostream& out, const GridHeader& header);

// Counts and range of a grid's values, taken a block of rows at a time.
class GridSummary {
 public:
  // `style`: how to-text would write the values, which decides what reads as -999.99.
  explicit GridSummary(ValueStyle style = {false, -1}) : style_(style) {}

  // Adds values; missing[k] marks values[k] as a missing node.
  void add(std::span<const double> values, std::span<const std::uint8_t> missing);
  // Adds values as the loader holds them: -999.99 is a missing node.
  void add_loaded(std::span<const double> values);

  // Writes what the values tell, after print_extent: their range, missing
  // nodes, alignment and coverage, one item a line.
  void print(std::ostream& out, const GridHeader& header) const;

  std::uint64_t missing() const { return missing_; }

 private:
  void add_value(double v);

  ValueStyle style_;
  std::uint64_t values_ = 0;
  std::uint64_t missing_ = 0;
  std::uint64_t reads_as_missing_ = 0;  // data that a text grid would show as -999.99
  double min_ = 0.0;
  double max_ = 0.0;
};

}  // namespace quilmeran::gridconv
