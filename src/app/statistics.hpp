// The statistics of the differences, read back from the result file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/result_record.hpp"

namespace quilmeran {

// The printed statistics.
struct DiffStats {
  std::int32_t npnts = 0;  // differences that entered
  double min = 0.0;
  double max = 0.0;
  double av = 0.0;   // mean
  double sig = 0.0;  // standard deviation, divisor npnts - 1
  double rms = 0.0;  // root mean square
};

// Accumulates differences in the order of the result records; the sums are
// rounded to double at every step in exactly this order.
class DiffAccumulator {
 public:
  void add(double d);
  DiffStats stats() const;

 private:
  std::int32_t count_ = 0;
  double min_ = 0.0;
  double max_ = 0.0;
  double sum_ = 0.0;
  double sumsq_ = 0.0;
};

// The three console lines of the statistics (title, header, values) as
// report_statistics prints them, without their line ends.
std::array<std::string, 3> statistics_lines(const DiffStats& s);

// Rewinds the result file, reads the n differences back as they were
// printed and prints the statistics of those of points with a grid value on
// the console (none: not printed); returns them. Both units stay connected.
// `wrappable` of the points without a grid value would have one with their
// longitudes wrapped: a note says so.
DiffStats report_statistics(Unit& results, Unit* console, std::int32_t n,
                            const MissingLookalikes& lookalikes, std::int32_t wrappable = 0);

}  // namespace quilmeran
