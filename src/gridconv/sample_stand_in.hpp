// A stand-in for the grid's interpolation methods, with their interface:
// bilinear only, through the classic cell lookup and weights, extended to
// the last row and column and across the seam of a 360-degree grid. The
// methods of src/grid/ take its place; nothing else changes then.
#pragma once

#include <string_view>

#include "grid/grid.hpp"
#include "grid/interpolate.hpp"

namespace quilmeran {

enum class Interpolation { nearest, bilinear, biquadratic, bicubic };
enum class MissingNodes { none, renormalise };

struct InterpolationSettings {
  Interpolation method = Interpolation::bilinear;
  MissingNodes missing_nodes = MissingNodes::none;
};

bool parse_interpolation(std::string_view text, Interpolation& out);
bool parse_missing_nodes(std::string_view text, MissingNodes& out);

// The value of a loaded grid at any point. Const and thread safe.
class GridSampler {
 public:
  // Throws std::invalid_argument for a method this stand-in does not have.
  GridSampler(const Grid& grid, InterpolationSettings settings);

  // NaN where there is no value: beyond +-90 latitude, outside the grid,
  // or where a corner holds a missing node (-999.99). A longitude outside
  // [lon1, eastern column] is brought into the grid's range by whole turns.
  // Every point with 0 <= x <= ncol - 1 and 0 <= y <= nrow - 1 gets a
  // value: the last row and column use the cell before; a 360-degree grid
  // also the cell across its seam.
  double sample(double lat, double lon) const;
  bool periodic() const { return periodic_; }

 private:
  double edge_value(double lat, double lon) const;

  const Grid& grid_;
  CellLookup lookup_;
  double east_ = 0.0;    // the eastern column's longitude
  bool periodic_ = false;
  bool seam_ = false;    // ncol columns cover 360 degrees: the last cell wraps
};

}  // namespace quilmeran
