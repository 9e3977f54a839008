// The nodes each interpolation method weighs around a point, and their
// weights. Positions are in node spacings: x = (lon - lon1) / dlon counts
// columns from the first, y = (lat - lat1) / dlat rows from the row at lat1
// (the last of the file); node (j, k) is column j, row k, both from 0.
#pragma once

#include <cstdint>

#include "grid/interpolate.hpp"

namespace quilmeran {

enum class MissingNodes;

// A grid's nodes by position. Columns beyond the grid wrap when it goes
// round the earth (modulo its distinct meridians), else take the nearest
// edge column; rows beyond it take the nearest edge row.
class GridNodes {
 public:
  // distinct_columns: the meridians of a grid that goes round the earth
  // (a last column that repeats the first not counted), 0 for any other.
  GridNodes(const Grid& grid, std::int32_t distinct_columns)
      : grid_(grid), distinct_columns_(distinct_columns) {}

  std::int32_t columns() const { return grid_.ncol; }
  std::int32_t rows() const { return grid_.nrow; }
  bool periodic() const { return distinct_columns_ != 0; }
  std::int32_t distinct_columns() const { return distinct_columns_; }
  const Grid& grid() const { return grid_; }

  // The column that stands for column j: wrapped or clamped into the grid.
  std::int32_t column(std::int64_t j) const;
  // The row that stands for row k: clamped into the grid.
  std::int32_t row(std::int64_t k) const;
  // Node (j, k) for 0 <= j < ncol and 0 <= k < nrow.
  double value(std::int32_t j, std::int32_t k) const { return grid_.value(grid_.nrow - k, j + 1); }

 private:
  const Grid& grid_;
  std::int32_t distinct_columns_;
};

// Returns whether the four corners of the cell that the classic lookup gave
// as `bounds` lie in the grid: their rows and columns found again from the
// bounds as the lookup finds them. False for an empty grid.
bool cell_corners_inside(const Grid& grid, const CellBounds& bounds);

// The bilinear value from a cell's bounds and corners: the classic
// interpolate_bilinear when no corner is -999.99; otherwise none, or with
// renormalise the present corners weighed again. False for no value.
bool bilinear_value(double lat, double lon, const CellBounds& bounds, const CellCorners& corners,
                    MissingNodes missing_nodes, double& value);

// With some corners -999.99: sum(w * v) / sum(w) over the present corners,
// in the order SW, SE, NW, NE, with the classic weights w_s * w_w, w_s * w_e,
// w_n * w_w, w_n * w_e, when the present weights sum to 0.5 or more; false
// (no value) below, and when no corner is present.
bool renormalised_bilinear(double lat, double lon, const CellBounds& bounds,
                           const CellCorners& corners, double& value);

// Bilinear in the cell of (x, y) among the grid's own nodes, the last row
// and column taking the cell before them, a periodic grid's last cell
// reaching across the seam; lat and lon weigh it as the classic does. False
// without two rows and two distinct columns, or for a corner of -999.99
// that renormalise cannot make up for.
bool bilinear_in_own_cell(const GridNodes& nodes, double lat, double lon, double x, double y,
                          MissingNodes missing_nodes, double& value);

// The node (nearest_int(x), nearest_int(y)); false when it holds -999.99.
bool nearest_value(const GridNodes& nodes, double x, double y, double& value);

// Quadratic through the 3 x 3 nodes around the nearest node, moved inward
// on an edge row or column. False without three rows and three (distinct)
// columns, or when a node of the nine holds -999.99.
bool biquadratic_value(const GridNodes& nodes, double x, double y, double& value);

// Cubic convolution (a = -0.5) over the 4 x 4 nodes around the cell of
// (x, y). False when a node of the sixteen holds -999.99.
bool bicubic_value(const GridNodes& nodes, double x, double y, double& value);

// The Lagrange weights of the nodes at -1, 0 and +1 for a point at s.
void quadratic_weights(double s, double (&w)[3]);
// The cubic convolution kernel with a = -0.5 at s.
double cubic_convolution(double s);

}  // namespace quilmeran
