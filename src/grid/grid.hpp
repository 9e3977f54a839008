// The in-memory grid and its loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace quilmeran {

class PlainRecordReader;
class Unit;

struct FreeValues {
  void operator()(double* values) const { std::free(values); }
};

// The grid's values: one block, zero where no value was read, obtained with
// calloc so that the kernel hands its pages out only as they are touched.
using GridValues = std::unique_ptr<double[], FreeValues>;

// Returns a block of count zeros, or nullptr when it cannot be had.
GridValues allocate_grid_values(std::size_t count);

// A regular latitude/longitude grid as read from a grid file. Row 1 is the
// first row of the file (the northernmost for a positive dlat), column 1 the
// first value of every row (the westernmost for a positive dlon).
struct Grid {
  double lat1 = 0.0;  // latitude of row nrow, the last row of the file
  double lat2 = 0.0;  // nominal latitude of row 1; only used for nrow
  double lon1 = 0.0;  // longitude of column 1
  double lon2 = 0.0;  // nominal longitude of column ncol; only used for ncol
  double dlat = 0.0;
  double dlon = 0.0;
  std::int32_t nrow = 0;  // may be 0 or negative: no rows
  std::int32_t ncol = 0;  // may be 0 or negative: no columns

  // Row-major, so that the two corners of a cell edge are neighbours.
  GridValues values;

  bool empty() const { return nrow <= 0 || ncol <= 0; }

  // Returns value(i, j) for 1 <= i <= nrow and 1 <= j <= ncol.
  double value(std::int32_t i, std::int32_t j) const {
    return values[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(ncol) +
                  static_cast<std::size_t>(j - 1)];
  }
};

// Rounds x to a 32-bit integer with halves away from zero, by adding or
// subtracting 0.5 in double precision and truncating. NaN, infinities and
// results outside the 32-bit range give -2147483648.
std::int32_t nearest_int(double x);

// The count of one dimension as a grid header gives it: (hi - lo) / step + 1,
// rounded with nearest_int.
std::int32_t dimension_count(double lo, double hi, double step);

// Reads the grid from `file`, which must be connected, and leaves it
// connected. Every failure is thrown as the fatal failure on `file`.
void load_grid(Grid& grid, Unit& file);
// The same, its plain rows read by `plain`, whose threads serve many loads.
void load_grid(Grid& grid, Unit& file, PlainRecordReader& plain);

}  // namespace quilmeran
