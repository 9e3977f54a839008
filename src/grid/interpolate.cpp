// Cell lookup and bilinear interpolation. Every double operation below is
// rounded on its own, in the order and grouping written: the printed digits of
// an interpolated value depend on its last bit, so none may be regrouped,
// hoisted into a reciprocal or fused.
#include "grid/interpolate.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace quilmeran {
namespace {

// How far a node offset lat1 / dlat (or lon1 / dlon) may lie from an integer
// for the nodes to count as multiples of the spacing: with a decimal spacing
// the quotient misses by rounding, 47.3 / 0.1 being 472.99999999999994.
constexpr double ALIGN_TOLERANCE = 1e-9;

// An index that no row or column has, for a corner that cannot be found.
constexpr std::int64_t NO_INDEX = 0;

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// Returns whether x lies within ALIGN_TOLERANCE of an integer; false for NaN
// and the infinities.
bool near_integer(double x) { return std::fabs(x - std::round(x)) <= ALIGN_TOLERANCE; }

// Returns whether nearest_int(x) is a rounding of x rather than its failure
// value -2^31: a half rounds away from zero, so 2^31 - 0.5 already falls
// outside, and -2^31 - 0.5 too. False for NaN.
bool rounds_to_int32(double x) { return x > -2147483648.5 && x < 2147483647.5; }

// The rows and columns of a cell's corners; NO_INDEX where there is none.
struct CellIndices {
  std::int64_t i_n = NO_INDEX;  // row of lat_hi
  std::int64_t i_s = NO_INDEX;  // row of lat_lo
  std::int64_t j_w = NO_INDEX;  // column of lon_lo
  std::int64_t j_e = NO_INDEX;  // column of lon_hi
};

// Returns the multiples of d that bracket x, counted from zero; a point on a
// multiple gets it as lo. Sets ok to false when x / d does not round to a
// 32-bit integer (NaN, or the point far away), whose failure value would
// otherwise stand for the multiple -2^31.
void bracket_by_multiples(double x, double d, double& lo, double& hi, bool& ok) {
  const double q = x / d;
  ok = rounds_to_int32(q);
  const double node = static_cast<double>(nearest_int(q)) * d;
  if (node > x) {
    hi = node;
    lo = node - d;
  } else {  // also when x is NaN
    lo = node;
    hi = node + d;
  }
}

// Stores in k the offset of the last node at or before x counted from first
// in steps of d, and the coordinates of nodes k and k + 1 in lo and hi; a point
// on a node gets it as lo. Returns false (bounds NaN) for a NaN x or one more
// than 2^31 steps away. For d < 0, lo lies above hi; the interpolation's
// weights, written as differences, still fall on the two nodes.
bool bracket_by_nodes(double x, double first, double d, double& lo, double& hi,
                      std::int64_t& k) {
  const double t = (x - first) / d;
  if (!(t >= -2147483648.0 && t < 2147483648.0)) {  // 2^31: the 32-bit index range
    lo = hi = NOT_A_NUMBER;
    return false;
  }
  const double kd = std::floor(t);
  k = static_cast<std::int64_t>(kd);
  // k and k + 1 are converted to double exactly.
  lo = node_position(first, kd, d);
  hi = node_position(first, kd + 1.0, d);
  return true;
}

// Returns value(i, j), or MISSING_VALUE when row i or column j is outside.
double corner_value(const Grid& grid, std::int64_t i, std::int64_t j) {
  if (i < 1 || i > grid.nrow || j < 1 || j > grid.ncol) return MISSING_VALUE;
  return grid.value(static_cast<std::int32_t>(i), static_cast<std::int32_t>(j));
}

// Indices on a grid whose nodes lie on multiples of positive spacings: the
// bracket is made of multiples of the spacing counted from zero, and rows and
// columns are the rounded offsets of those multiples from the first node.
CellIndices indices_by_multiples(const Grid& grid, double lat, double lon, CellBounds& b) {
  bool lat_ok = false;
  bool lon_ok = false;
  bracket_by_multiples(lat, grid.dlat, b.lat_lo, b.lat_hi, lat_ok);
  bracket_by_multiples(lon, grid.dlon, b.lon_lo, b.lon_hi, lon_ok);
  if (!lat_ok || !lon_ok) return {};
  CellIndices c;
  // The 1.0 is added before rounding: an offset of exactly -0.5 cell is column 1.
  c.j_w = nearest_int((b.lon_lo - grid.lon1) / grid.dlon + 1.0);
  c.j_e = nearest_int((b.lon_hi - grid.lon1) / grid.dlon + 1.0);
  // In 64 bits: nrow minus the failure value -2^31 does not fit 32.
  c.i_s = std::int64_t{grid.nrow} - nearest_int((b.lat_lo - grid.lat1) / grid.dlat);
  c.i_n = std::int64_t{grid.nrow} - nearest_int((b.lat_hi - grid.lat1) / grid.dlat);
  return c;
}

// Indices on any other grid: the bracket is made of the grid's own nodes.
CellIndices indices_by_nodes(const Grid& grid, double lat, double lon, CellBounds& b) {
  std::int64_t k = 0;
  std::int64_t m = 0;
  const bool lat_ok = bracket_by_nodes(lat, grid.lat1, grid.dlat, b.lat_lo, b.lat_hi, k);
  const bool lon_ok = bracket_by_nodes(lon, grid.lon1, grid.dlon, b.lon_lo, b.lon_hi, m);
  if (!lat_ok || !lon_ok) return {};
  return CellIndices{grid.nrow - k - 1, grid.nrow - k, m + 1, m + 2};
}

}  // namespace

// Only a grid whose nodes lie on multiples of positive spacings is bracketed
// by multiples: there the multiples are the grid's own nodes, and results
// stored from such grids stay bit for bit. On any other grid the multiples
// lie beside the nodes (lat1 = 50.3 with dlat = 0.5 puts them at 50.5 and
// 51.0, the rows at 50.3 and 50.8), and weighing the rows as if they lay
// there would give a plainly wrong value; with a negative spacing both
// multiples of the bracket lie on the same side of the point, which would
// be extrapolated. Such grids are interpolated between their own nodes,
// which is what bilinear interpolation means.
bool nodes_on_multiples(const GridHeader& grid) {
  // Positivity first: an empty grid may have zero spacings.
  return !grid.empty() && grid.dlat > 0.0 && grid.dlon > 0.0 &&
         near_integer(grid.lat1 / grid.dlat) && near_integer(grid.lon1 / grid.dlon);
}

CellLookup::CellLookup(const Grid& grid) : grid_(grid), aligned_(nodes_on_multiples(grid)) {}

CellCorners CellLookup::find_cell_corners(double lat, double lon, CellBounds& bounds) const {
  if (grid_.empty()) {
    bounds = CellBounds{NOT_A_NUMBER, NOT_A_NUMBER, NOT_A_NUMBER, NOT_A_NUMBER};  // never read: every corner is missing
    return {};
  }
  const CellIndices c = aligned_ ? indices_by_multiples(grid_, lat, lon, bounds)
                                 : indices_by_nodes(grid_, lat, lon, bounds);
  // Row-major: NW and NE are neighbours in memory, and so are SW and SE.
  return CellCorners{corner_value(grid_, c.i_n, c.j_w), corner_value(grid_, c.i_s, c.j_w),
                     corner_value(grid_, c.i_n, c.j_e), corner_value(grid_, c.i_s, c.j_e)};
}

double wrap_longitude(double lon, double lon1) {
  // A longitude already within the turn is used as given: the formula could
  // round one just below lon1 + 360 up to it.
  if (lon >= lon1 && lon < lon1 + 360.0) return lon;
  if (!std::isfinite(lon)) return lon;
  // The product and the difference rounded one after the other, never fused.
  const double turns = std::floor((lon - lon1) / 360.0);
  const double wrapped = lon - 360.0 * turns;
  // Rounding may leave it just outside the turn, on either side.
  return wrapped < lon1 || wrapped >= lon1 + 360.0 ? lon1 : wrapped;
}

double interpolate_bilinear(double lat, double lon, const CellBounds& bounds,
                            const CellCorners& corners) {
  if (has_missing_corner(corners)) return MISSING_VALUE;
  // Each weight is its own quotient, never 1 minus another, and none is
  // clamped. Written as differences, the weights stay right when lo lies
  // above hi (a negative spacing): w_n is 1 at lat_hi and 0 at lat_lo.
  const BilinearWeights w{(bounds.lon_hi - lon) / (bounds.lon_hi - bounds.lon_lo),
                          (lon - bounds.lon_lo) / (bounds.lon_hi - bounds.lon_lo),
                          (bounds.lat_hi - lat) / (bounds.lat_hi - bounds.lat_lo),
                          (lat - bounds.lat_lo) / (bounds.lat_hi - bounds.lat_lo)};
  return weighed_corners(w, corners);
}

}  // namespace quilmeran
