// The stencils and weights of the interpolation methods. As in the classic
// interpolation, every double operation is rounded on its own, in the order
// and grouping written: each weight is computed as its formula stands, and
// every sum runs in increasing index, so that a value does not depend on
// the compiler's choices in its last bit.
#include "grid/stencils.hpp"

#include <algorithm>
#include <cmath>

#include "grid/interpolation.hpp"

namespace quilmeran {

namespace {

// The largest position any caller passes is within the grid's counts, which
// are 32-bit; floor is taken in double, then converted exactly.
std::int64_t floor_index(double x) { return static_cast<std::int64_t>(std::floor(x)); }

std::int64_t clamp_index(std::int64_t i, std::int64_t lo, std::int64_t hi) {
  return std::max(lo, std::min(i, hi));
}

// The first index of a cell of two nodes, or of a stencil around one: for
// columns of a periodic grid any index (it wraps), else moved inward so that
// the nodes from `first` to `first + reach` lie in [0, count - 1].
std::int64_t inward(std::int64_t first, std::int64_t reach, std::int64_t count, bool wraps) {
  return wraps ? first : clamp_index(first, 0, std::max<std::int64_t>(count - 1 - reach, 0));
}

// Weighs N x N nodes: each row's nodes by the column weights, then the rows
// by the row weights, every sum from its first index up. `cols` and `rows`
// are the nodes' columns and rows already brought into the grid.
template <int N>
bool weigh_stencil(const GridNodes& nodes, const std::int32_t (&cols)[N],
                   const std::int32_t (&rows)[N], const double (&col_w)[N],
                   const double (&row_w)[N], double& value) {
  for (int r = 0; r < N; ++r)
    for (int c = 0; c < N; ++c)
      if (nodes.value(cols[c], rows[r]) == MISSING_VALUE) return false;
  double total = 0.0;
  for (int r = 0; r < N; ++r) {
    double row_sum = col_w[0] * nodes.value(cols[0], rows[r]);
    for (int c = 1; c < N; ++c) row_sum = row_sum + col_w[c] * nodes.value(cols[c], rows[r]);
    total = r == 0 ? row_w[0] * row_sum : total + row_w[r] * row_sum;
  }
  value = total;
  return true;
}

// The columns and rows from (j, k) on, brought into the grid.
template <int N>
void stencil_nodes(const GridNodes& nodes, std::int64_t j, std::int64_t k, std::int32_t (&cols)[N],
                   std::int32_t (&rows)[N]) {
  for (int n = 0; n < N; ++n) {
    cols[n] = nodes.column(j + n);
    rows[n] = nodes.row(k + n);
  }
}

}  // namespace

std::int32_t GridNodes::column(std::int64_t j) const {
  if (distinct_columns_ != 0) {
    const std::int64_t n = distinct_columns_;
    return static_cast<std::int32_t>(((j % n) + n) % n);
  }
  return static_cast<std::int32_t>(clamp_index(j, 0, grid_.ncol - 1));
}

std::int32_t GridNodes::row(std::int64_t k) const {
  return static_cast<std::int32_t>(clamp_index(k, 0, grid_.nrow - 1));
}

bool cell_corners_inside(const Grid& grid, const CellBounds& b) {
  if (grid.empty()) return false;
  // The lookup's own roundings: the 1.0 added before rounding for columns,
  // rows counted back from nrow. A bracket by the grid's own nodes gives
  // its offsets back, off by far less than half a spacing.
  const auto column_inside = [&](double lon) {
    const std::int32_t j = nearest_int((lon - grid.lon1) / grid.dlon + 1.0);
    return j >= 1 && j <= grid.ncol;
  };
  const auto row_inside = [&](double lat) {
    // In 64 bits: nrow minus the failure value -2^31 does not fit 32.
    const std::int64_t i = std::int64_t{grid.nrow} - nearest_int((lat - grid.lat1) / grid.dlat);
    return i >= 1 && i <= grid.nrow;
  };
  return column_inside(b.lon_lo) && column_inside(b.lon_hi) && row_inside(b.lat_lo) &&
         row_inside(b.lat_hi);
}

bool bilinear_value(double lat, double lon, const CellBounds& bounds, const CellCorners& corners,
                    MissingNodes missing_nodes, double& value) {
  if (!has_missing_corner(corners)) {
    value = interpolate_bilinear(lat, lon, bounds, corners);
    return true;
  }
  return missing_nodes == MissingNodes::renormalise &&
         renormalised_bilinear(lat, lon, bounds, corners, value);
}

bool renormalised_bilinear(double lat, double lon, const CellBounds& b, const CellCorners& c,
                           double& value) {
  // The classic weights, each its own quotient, as interpolate_bilinear has them.
  const double w_w = (b.lon_hi - lon) / (b.lon_hi - b.lon_lo);
  const double w_e = (lon - b.lon_lo) / (b.lon_hi - b.lon_lo);
  const double w_s = (b.lat_hi - lat) / (b.lat_hi - b.lat_lo);
  const double w_n = (lat - b.lat_lo) / (b.lat_hi - b.lat_lo);
  const double corner[4] = {c.SW, c.SE, c.NW, c.NE};
  const double weight[4] = {w_s * w_w, w_s * w_e, w_n * w_w, w_n * w_e};
  double sum_w = 0.0;
  double sum_wv = 0.0;
  bool any = false;
  for (int n = 0; n < 4; ++n) {
    if (corner[n] == MISSING_VALUE) continue;
    // The first present corner starts each sum, so that no 0.0 enters it.
    sum_w = any ? sum_w + weight[n] : weight[n];
    sum_wv = any ? sum_wv + weight[n] * corner[n] : weight[n] * corner[n];
    any = true;
  }
  // GMT's default threshold: half the cell's weight present at least.
  if (!any || !(sum_w >= 0.5)) return false;
  value = sum_wv / sum_w;
  return true;
}

bool bilinear_in_own_cell(const GridNodes& nodes, double lat, double lon, double x, double y,
                          MissingNodes missing_nodes, double& value) {
  const std::int32_t columns = nodes.periodic() ? nodes.distinct_columns() : nodes.columns();
  if (nodes.rows() < 2 || columns < 2) return false;
  // The cell before the last row or column (and a periodic grid's point on
  // its repeated meridian) has it as its far side, weight 1.
  std::int64_t j = floor_index(x);
  j = nodes.periodic() ? std::min<std::int64_t>(j, columns - 1) : inward(j, 1, columns, false);
  const std::int64_t k = inward(floor_index(y), 1, nodes.rows(), false);
  const Grid& g = nodes.grid();
  // Row k is grid row nrow - k, column j grid column j + 1; across the seam
  // the far column lies at lon1 + ncol * dlon, its values those of column 0.
  const CellBounds bounds{g.node_lat(g.nrow - k), g.node_lat(g.nrow - k - 1), g.node_lon(j + 1),
                          g.node_lon(j + 2)};
  const std::int32_t w = nodes.column(j);
  const std::int32_t e = nodes.column(j + 1);
  const std::int32_t s = nodes.row(k);
  const std::int32_t n = nodes.row(k + 1);
  const CellCorners corners{nodes.value(w, n), nodes.value(w, s), nodes.value(e, n),
                            nodes.value(e, s)};
  return bilinear_value(lat, lon, bounds, corners, missing_nodes, value);
}

bool nearest_value(const GridNodes& nodes, double x, double y, double& value) {
  const double v = nodes.value(nodes.column(nearest_int(x)), nodes.row(nearest_int(y)));
  if (v == MISSING_VALUE) return false;
  value = v;
  return true;
}

void quadratic_weights(double s, double (&w)[3]) {
  w[0] = s * (s - 1.0) / 2.0;
  w[1] = (1.0 - s) * (1.0 + s);
  w[2] = s * (s + 1.0) / 2.0;
}

bool biquadratic_value(const GridNodes& nodes, double x, double y, double& value) {
  const std::int32_t columns = nodes.periodic() ? nodes.distinct_columns() : nodes.columns();
  if (nodes.rows() < 3 || columns < 3) return false;
  // The centre node, moved inward so that its neighbours lie in the grid.
  const std::int64_t j0 = inward(nearest_int(x) - std::int64_t{1}, 2, columns, nodes.periodic()) + 1;
  const std::int64_t k0 = inward(nearest_int(y) - std::int64_t{1}, 2, nodes.rows(), false) + 1;
  double col_w[3];
  double row_w[3];
  quadratic_weights(x - static_cast<double>(j0), col_w);
  quadratic_weights(y - static_cast<double>(k0), row_w);
  std::int32_t cols[3];
  std::int32_t rows[3];
  stencil_nodes(nodes, j0 - 1, k0 - 1, cols, rows);
  return weigh_stencil(nodes, cols, rows, col_w, row_w, value);
}

double cubic_convolution(double s) {
  const double a = std::fabs(s);
  const double a2 = a * a;
  const double a3 = a2 * a;
  if (a <= 1.0) return 1.5 * a3 - 2.5 * a2 + 1.0;
  if (a < 2.0) return -0.5 * a3 + 2.5 * a2 - 4.0 * a + 2.0;
  return 0.0;
}

bool bicubic_value(const GridNodes& nodes, double x, double y, double& value) {
  // The cell of the point; the last row and column take the cell before.
  const std::int64_t j =
      inward(floor_index(x), 1, nodes.columns(), nodes.periodic());
  const std::int64_t k = inward(floor_index(y), 1, nodes.rows(), false);
  const double t = x - static_cast<double>(j);
  const double u = y - static_cast<double>(k);
  const double col_w[4] = {cubic_convolution(t + 1.0), cubic_convolution(t),
                           cubic_convolution(1.0 - t), cubic_convolution(2.0 - t)};
  const double row_w[4] = {cubic_convolution(u + 1.0), cubic_convolution(u),
                           cubic_convolution(1.0 - u), cubic_convolution(2.0 - u)};
  std::int32_t cols[4];
  std::int32_t rows[4];
  stencil_nodes(nodes, j - 1, k - 1, cols, rows);
  return weigh_stencil(nodes, cols, rows, col_w, row_w, value);
}

}  // namespace quilmeran
