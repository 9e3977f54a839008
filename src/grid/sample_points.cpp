// Many points of one sampler at once. A point costs a dozen correctly
// rounded divisions and, at random places, a trip to memory for its nodes;
// one at a time, each waits for the last. Here a group's nodes are asked for
// from memory together before any is read, and on a grid whose nodes lie on
// multiples of its spacings the bilinear cells of four points are found by
// one operation each (in one instruction where the processor has AVX2, in
// two elsewhere): every lane does what sample() does for its point, the
// same operations in the same order, so its value is the same double. A
// point whose cell needs more than the plain case (a longitude to wrap, a
// corner outside the grid or without data, a value from another method) is
// left to sample() itself.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "grid/interpolation.hpp"

namespace quilmeran {

// What the second pass needs of a point: its corners' places, its
// weights, and whether the plain case holds.
struct SampledCell {
  std::int64_t nw, sw, ne, se;
  BilinearWeights w;
  bool plain;
};

namespace {

// Two or four doubles, one operation for all; a comparison gives a mask.
using TwoLanes = double __attribute__((vector_size(16)));
using FourLanes = double __attribute__((vector_size(32)));

// The helpers go inline into each lane width's own version: no call passes
// or returns a vector, so the warning that one without AVX would do it
// differently does not apply.
#define LANE_HELPER [[gnu::always_inline]] inline
#pragma GCC diagnostic ignored "-Wpsabi"

constexpr double TWO_TO_52 = 4503599627370496.0;
// Beyond this, a quotient is left to sample(): nearest_int's range, with room.
constexpr double INDEX_LIMIT = 2147483647.0;

template <class V>
using MaskOf = decltype(V{} < V{});

template <class V>
LANE_HELPER V abs_of(const V& v) {
  MaskOf<V> bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits &= ~(MaskOf<V>{} + INT64_MIN);
  V out;
  std::memcpy(&out, &bits, sizeof out);
  return out;
}

template <class V>
LANE_HELPER V select(const MaskOf<V>& m, const V& yes, const V& no) {
  return m ? yes : no;
}

// static_cast<double>(nearest_int(q)) for |q| < INDEX_LIMIT: the integer
// part of |q| + 0.5 (which is q + 0.5 for q > 0, and -(q - 0.5) for q < 0),
// found exactly by adding and taking away 2^52, with q's sign; +0 for zero.
template <class V>
LANE_HELPER V nearest_integer(const V& q) {
  const V a = abs_of(q) + 0.5;
  const V r = (a + TWO_TO_52) - TWO_TO_52;
  const V f = select<V>(r > a, r - 1.0, r);
  return select<V>(q < 0.0, -f, f) + 0.0;
}

// The multiples of d that bracket c, as bracket_by_multiples finds them.
template <class V>
LANE_HELPER void bracket(const V& c, double d, V& lo, V& hi, MaskOf<V>& ok) {
  const V q = c / d;
  ok &= (q > -2147483648.5) & (q < 2147483647.5);
  const V node = nearest_integer(q) * d;
  const MaskOf<V> above = node > c;
  hi = select<V>(above, node, node + d);
  lo = select<V>(above, node - d, node);
}

// nearest_int(t) as a double, where t is small enough for the lane.
template <class V>
LANE_HELPER V index_of(const V& t, MaskOf<V>& ok) {
  ok &= abs_of(t) < INDEX_LIMIT;
  return nearest_integer(t);
}

// What the lanes need of a grid and its sampler.
struct CellGeometry {
  const double* values;
  double lat1, lon1, dlat, dlon;
  double rows, cols;
  double west, east;  // the longitudes that need no wrapping
  double last_x;      // the last position in columns that has a value
};

template <class V>
LANE_HELPER void locate_lanes(const CellGeometry& g, const double* lat, const double* lon,
                              std::size_t count, SampledCell* cells) {
  constexpr std::size_t N = sizeof(V) / sizeof(double);
  for (std::size_t k = 0; k < count; k += N) {
    // A group's last points fill the lanes left over.
    V la;
    V lo;
    for (std::size_t l = 0; l < N; ++l) {
      const std::size_t at = k + l < count ? k + l : count - 1;
      la[l] = lat[at];
      lo[l] = lon[at];
    }
    // sample(): a latitude on the earth, a longitude that needs no wrapping,
    // a position inside the grid.
    MaskOf<V> ok = (la >= -90.0) & (la <= 90.0) & (lo >= g.west) & (lo <= g.east);
    const V x = (lo - g.lon1) / g.dlon;
    const V y = (la - g.lat1) / g.dlat;
    ok &= (x >= 0.0) & (x <= g.last_x) & (y >= 0.0) & (y <= g.rows - 1.0);
    // The classic cell by multiples of the spacings, and its rows and columns.
    V lat_lo, lat_hi, lon_lo, lon_hi;
    bracket(la, g.dlat, lat_lo, lat_hi, ok);
    bracket(lo, g.dlon, lon_lo, lon_hi, ok);
    const V j_w = index_of((lon_lo - g.lon1) / g.dlon + 1.0, ok);
    const V j_e = index_of((lon_hi - g.lon1) / g.dlon + 1.0, ok);
    const V i_s = g.rows - index_of((lat_lo - g.lat1) / g.dlat, ok);
    const V i_n = g.rows - index_of((lat_hi - g.lat1) / g.dlat, ok);
    ok &= (j_w >= 1.0) & (j_w <= g.cols) & (j_e >= 1.0) & (j_e <= g.cols);
    ok &= (i_s >= 1.0) & (i_s <= g.rows) & (i_n >= 1.0) & (i_n <= g.rows);
    // interpolate_bilinear's weights, each its own quotient.
    const V w_w = (lon_hi - lo) / (lon_hi - lon_lo);
    const V w_e = (lo - lon_lo) / (lon_hi - lon_lo);
    const V w_s = (lat_hi - la) / (lat_hi - lat_lo);
    const V w_n = (la - lat_lo) / (lat_hi - lat_lo);
    // In the grid, so below 2^53 and exact.
    const V nw = (i_n - 1.0) * g.cols + (j_w - 1.0);
    const V sw = (i_s - 1.0) * g.cols + (j_w - 1.0);
    const V ne = (i_n - 1.0) * g.cols + (j_e - 1.0);
    const V se = (i_s - 1.0) * g.cols + (j_e - 1.0);
    for (std::size_t l = 0; l < N && k + l < count; ++l) {
      SampledCell& c = cells[k + l];
      c.plain = ok[l] != 0;
      if (!c.plain) continue;
      c.nw = static_cast<std::int64_t>(nw[l]);
      c.sw = static_cast<std::int64_t>(sw[l]);
      c.ne = static_cast<std::int64_t>(ne[l]);
      c.se = static_cast<std::int64_t>(se[l]);
      c.w = BilinearWeights{w_w[l], w_e[l], w_s[l], w_n[l]};
      __builtin_prefetch(g.values + c.nw);
      __builtin_prefetch(g.values + c.sw);
    }
  }
}

void locate_two(const CellGeometry& g, const double* lat, const double* lon, std::size_t count,
                SampledCell* cells) {
  locate_lanes<TwoLanes>(g, lat, lon, count, cells);
}

#if defined(__x86_64__)
#define HAVE_FOUR_LANES 1
__attribute__((target("avx2"))) void locate_four(const CellGeometry& g, const double* lat,
                                                 const double* lon, std::size_t count,
                                                 SampledCell* cells) {
  locate_lanes<FourLanes>(g, lat, lon, count, cells);
}
#endif

}  // namespace

LaneWidth widest_lanes() {
#if defined(HAVE_FOUR_LANES)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return LaneWidth::four;
#endif
  return LaneWidth::two;
}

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

void GridSampler::sample_points(const double* lat, const double* lon, double* value,
                                std::size_t n) const {
  sample_points(lat, lon, value, n, widest_lanes());
}

void GridSampler::sample_points(const double* lat, const double* lon, double* value, std::size_t n,
                                LaneWidth width) const {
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
  SampledCell cells[2][GROUP];
  if (n > 0) locate_cells(lat, lon, std::min(n, GROUP), cells[0], width);
  for (std::size_t first = 0, g = 0; first < n; first += GROUP, g ^= 1) {
    const std::size_t next = first + GROUP;
    if (next < n) locate_cells(lat + next, lon + next, std::min(n - next, GROUP), cells[g ^ 1], width);
    const std::size_t count = std::min(n - first, GROUP);
    const double* v = grid_.values.get();
    for (std::size_t k = 0; k < count; ++k) {
      const SampledCell& c = cells[g][k];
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
                               SampledCell* cells, LaneWidth width) const {
  const Grid& g = grid_;
  const CellGeometry geometry{g.values.get(), g.lat1, g.lon1, g.dlat, g.dlon,
                              static_cast<double>(g.nrow), static_cast<double>(g.ncol),
                              west_, east_,
                              static_cast<double>(periodic() ? distinct_columns_ : g.ncol - 1)};
#if defined(HAVE_FOUR_LANES)
  if (width == LaneWidth::four && widest_lanes() == LaneWidth::four)
    return locate_four(geometry, lat, lon, count, cells);
#else
  (void)width;
#endif
  locate_two(geometry, lat, lon, count, cells);
}

}  // namespace quilmeran
