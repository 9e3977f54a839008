// Many points of one sampler at once. A point costs a dozen correctly
// rounded divisions and, at random places, a trip to memory for its nodes;
// one at a time, each waits for the last. Here a group's nodes are asked for
// from memory together before any is read, and on a grid whose nodes lie on
// multiples of its spacings the bilinear cells of two points are found by
// one operation each: every lane does what sample() does for its point, the
// same operations in the same order, so its value is the same double. A
// point whose cell needs more than the plain case (a longitude to wrap, a
// corner outside the grid or without data, a value from another method) is
// left to sample() itself.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "grid/interpolation.hpp"

namespace quilmeran {

namespace {

// Two doubles, one operation for both; a comparison gives a lane mask.
using Pair = double __attribute__((vector_size(16)));
using Mask = decltype(Pair{} < Pair{});

constexpr double TWO_TO_52 = 4503599627370496.0;
// Beyond this, a quotient is left to sample(): nearest_int's range, with room.
constexpr double INDEX_LIMIT = 2147483647.0;

Pair abs_of(Pair v) {
  Mask bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits &= ~(Mask{} + INT64_MIN);
  Pair out;
  std::memcpy(&out, &bits, sizeof out);
  return out;
}

Pair select(Mask m, Pair yes, Pair no) { return m ? yes : no; }

// static_cast<double>(nearest_int(q)) for |q| < INDEX_LIMIT: the integer
// part of |q| + 0.5 (which is q + 0.5 for q > 0, and -(q - 0.5) for q < 0),
// found exactly by adding and taking away 2^52, with q's sign; +0 for zero.
Pair nearest_integer(Pair q) {
  const Pair a = abs_of(q) + 0.5;
  const Pair r = (a + TWO_TO_52) - TWO_TO_52;
  const Pair f = select(r > a, r - 1.0, r);
  return select(q < 0.0, -f, f) + 0.0;
}

// The multiples of d that bracket c, as bracket_by_multiples finds them.
void bracket(Pair c, double d, Pair& lo, Pair& hi, Mask& ok) {
  const Pair q = c / d;
  ok &= (q > -2147483648.5) & (q < 2147483647.5);
  const Pair node = nearest_integer(q) * d;
  const Mask above = node > c;
  hi = select(above, node, node + d);
  lo = select(above, node - d, node);
}

// nearest_int(t) as a double, where t is small enough for the lane.
Pair index_of(Pair t, Mask& ok) {
  ok &= abs_of(t) < INDEX_LIMIT;
  return nearest_integer(t);
}

bool lane(Mask m, int k) { return m[k] != 0; }

}  // namespace

void GridSampler::prefetch_nodes(double lat, double lon) const {
  double x = (lon - grid_.lon1) / grid_.dlon;
  if (!(x >= 0.0 && x < grid_.ncol)) x = (wrap_longitude(lon, grid_.lon1) - grid_.lon1) / grid_.dlon;
  const double y = (lat - grid_.lat1) / grid_.dlat;
  if (!(x >= 0.0 && x < grid_.ncol && y >= 0.0 && y < grid_.nrow)) return;
  const std::int64_t row = grid_.nrow - 1 - static_cast<std::int64_t>(y);  // from 0 at the north
  const double* south = grid_.values.get() + row * grid_.ncol + static_cast<std::int64_t>(x);
  __builtin_prefetch(south);
  if (row > 0) __builtin_prefetch(south - grid_.ncol);
}

// What the second pass needs of a point: its corners' places, its
// weights, and whether the plain case holds.
struct GridSampler::Cell {
  std::int64_t nw, sw, ne, se;
  BilinearWeights w;
  bool plain;
};

void GridSampler::sample_points(const double* lat, const double* lon, double* value,
                                std::size_t n) const {
  if (!(settings_.method == Interpolation::bilinear && lookup_.aligned() && !grid_.empty())) {
    for (std::size_t first = 0; first < n; first += GROUP) {
      const std::size_t last = std::min(n, first + GROUP);
      for (std::size_t k = first; k < last; ++k) prefetch_nodes(lat[k], lon[k]);
      for (std::size_t k = first; k < last; ++k) value[k] = sample(lat[k], lon[k]);
    }
    return;
  }
  // The cells of the next group are found, and its nodes asked for, before
  // this group's are read: a whole group's work lies between.
  Cell cells[2][GROUP];
  if (n > 0) locate_cells(lat, lon, std::min(n, GROUP), cells[0]);
  for (std::size_t first = 0, g = 0; first < n; first += GROUP, g ^= 1) {
    const std::size_t next = first + GROUP;
    if (next < n) locate_cells(lat + next, lon + next, std::min(n - next, GROUP), cells[g ^ 1]);
    const std::size_t count = std::min(n - first, GROUP);
    const double* v = grid_.values.get();
    for (std::size_t k = 0; k < count; ++k) {
      const Cell& c = cells[g][k];
      if (c.plain) {
        const CellCorners corners{v[c.nw], v[c.sw], v[c.ne], v[c.se]};
        if (!has_missing_corner(corners)) {
          value[first + k] = weighed_corners(c.w, corners);
          continue;
        }
      }
      value[first + k] = sample(lat[first + k], lon[first + k]);
    }
  }
}

void GridSampler::locate_cells(const double* lat, const double* lon, std::size_t count,
                               Cell* cells) const {
  const Grid& g = grid_;
  const double last_x = periodic() ? distinct_columns_ : g.ncol - 1;
  const double rows = g.nrow;
  const double cols = g.ncol;
  for (std::size_t k = 0; k < count; k += 2) {
    // An odd group's last point fills both lanes.
    const std::size_t k1 = std::min(k + 1, count - 1);
    const Pair la{lat[k], lat[k1]};
    const Pair lo{lon[k], lon[k1]};
    // sample(): a latitude on the earth, a longitude that needs no wrapping,
    // a position inside the grid.
    Mask ok = (la >= -90.0) & (la <= 90.0) & (lo >= west_) & (lo <= east_);
    const Pair x = (lo - g.lon1) / g.dlon;
    const Pair y = (la - g.lat1) / g.dlat;
    ok &= (x >= 0.0) & (x <= last_x) & (y >= 0.0) & (y <= rows - 1.0);
    // The classic cell by multiples of the spacings, and its rows and columns.
    Pair lat_lo, lat_hi, lon_lo, lon_hi;
    bracket(la, g.dlat, lat_lo, lat_hi, ok);
    bracket(lo, g.dlon, lon_lo, lon_hi, ok);
    const Pair j_w = index_of((lon_lo - g.lon1) / g.dlon + 1.0, ok);
    const Pair j_e = index_of((lon_hi - g.lon1) / g.dlon + 1.0, ok);
    const Pair i_s = rows - index_of((lat_lo - g.lat1) / g.dlat, ok);
    const Pair i_n = rows - index_of((lat_hi - g.lat1) / g.dlat, ok);
    ok &= (j_w >= 1.0) & (j_w <= cols) & (j_e >= 1.0) & (j_e <= cols);
    ok &= (i_s >= 1.0) & (i_s <= rows) & (i_n >= 1.0) & (i_n <= rows);
    // interpolate_bilinear's weights, each its own quotient.
    const Pair w_w = (lon_hi - lo) / (lon_hi - lon_lo);
    const Pair w_e = (lo - lon_lo) / (lon_hi - lon_lo);
    const Pair w_s = (lat_hi - la) / (lat_hi - lat_lo);
    const Pair w_n = (la - lat_lo) / (lat_hi - lat_lo);
    // In the grid, so below 2^53 and exact.
    const Pair nw = (i_n - 1.0) * cols + (j_w - 1.0);
    const Pair sw = (i_s - 1.0) * cols + (j_w - 1.0);
    const Pair ne = (i_n - 1.0) * cols + (j_e - 1.0);
    const Pair se = (i_s - 1.0) * cols + (j_e - 1.0);
    for (int l = 0; l < 2 && k + static_cast<std::size_t>(l) < count; ++l) {
      Cell& c = cells[k + static_cast<std::size_t>(l)];
      c.plain = lane(ok, l);
      if (!c.plain) continue;
      c.nw = static_cast<std::int64_t>(nw[l]);
      c.sw = static_cast<std::int64_t>(sw[l]);
      c.ne = static_cast<std::int64_t>(ne[l]);
      c.se = static_cast<std::int64_t>(se[l]);
      c.w = BilinearWeights{w_w[l], w_e[l], w_s[l], w_n[l]};
      __builtin_prefetch(g.values.get() + c.nw);
      __builtin_prefetch(g.values.get() + c.sw);
    }
  }
}

}  // namespace quilmeran
