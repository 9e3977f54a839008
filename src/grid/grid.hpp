// The in-memory grid and its loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "grid/grid_header.hpp"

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

// A regular latitude/longitude grid as read from a grid file: its header
// and its values.
struct Grid : GridHeader {
  // Row-major, so that the two corners of a cell edge are neighbours.
  GridValues values;

  // Returns value(i, j) for 1 <= i <= nrow and 1 <= j <= ncol.
  double value(std::int32_t i, std::int32_t j) const {
    return values[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(ncol) +
                  static_cast<std::size_t>(j - 1)];
  }
};

// Reads the grid from `file`, which must be connected, and leaves it
// connected. Every failure is thrown as the fatal failure on `file`.
void load_grid(Grid& grid, Unit& file);
// The same, its plain rows read by `plain`, whose threads serve many loads.
void load_grid(Grid& grid, Unit& file, PlainRecordReader& plain);

}  // namespace quilmeran
