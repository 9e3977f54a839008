// The grid cell around a point and bilinear interpolation inside it.
#pragma once

#include "grid/grid.hpp"

namespace quilmeran {

// A grid corner outside the grid, a node without data, and an interpolation
// with any such corner. Printed with three decimals it shows as -999.990.
inline constexpr double MISSING_VALUE = -999.99;

// The latitudes and longitudes that bracket a point.
struct CellBounds {
  double lat_lo = 0.0;
  double lat_hi = 0.0;
  double lon_lo = 0.0;
  double lon_hi = 0.0;
};

// The grid values at the four corners of a cell, in this order.
struct CellCorners {
  double NW = MISSING_VALUE;
  double SW = MISSING_VALUE;
  double NE = MISSING_VALUE;
  double SE = MISSING_VALUE;
};

// Returns whether a grid's nodes lie on multiples of its spacings, both
// positive: then cells are bracketed by those multiples, counted from zero;
// any other grid is interpolated between its own nodes. Reads the header only.
bool nodes_on_multiples(const GridHeader& grid);

// Finds the cells of one loaded grid; set up once, then one call per point.
class CellLookup {
 public:
  explicit CellLookup(const Grid& grid);

  // Returns the corners of the cell around (lat, lon) and stores its bounds.
  // Never fails: a point anywhere, or NaN, gives missing corners.
  CellCorners find_cell_corners(double lat, double lon, CellBounds& bounds) const;

  // Whether cells are bracketed by multiples of the spacings.
  bool aligned() const { return aligned_; }

 private:
  const Grid& grid_;
  bool aligned_;  // nodes on multiples of positive spacings
};

// The longitude at which a point is looked up in a grid whose longitudes
// begin at lon1 when longitudes are taken modulo 360: a longitude within
// [lon1, lon1 + 360) as it is, any other moved by whole turns into it, in
// double (lon1 where rounding leaves it outside); a longitude that is not
// finite stays as it is.
double wrap_longitude(double lon, double lon1);

// True when any corner is exactly -999.99: the point has no grid value.
// Exact equality: -999.98 and -999.991 are data, and a NaN corner is not
// missing. Inline: every point asks.
inline bool has_missing_corner(const CellCorners& corners) {
  return corners.SE == MISSING_VALUE || corners.SW == MISSING_VALUE ||
         corners.NW == MISSING_VALUE || corners.NE == MISSING_VALUE;
}

// The weights of a cell's west and east columns and its south and north
// rows at a point, and the corners weighed: the classic formula, rounded
// in this order, inline for the callers that have their weights already.
struct BilinearWeights {
  double w_w;
  double w_e;
  double w_s;
  double w_n;
};

inline double weighed_corners(const BilinearWeights& w, const CellCorners& c) {
  const double north = w.w_w * c.NW + w.w_e * c.NE;
  const double south = w.w_w * c.SW + w.w_e * c.SE;
  return w.w_n * north + w.w_s * south;
}

// Returns the bilinear value at (lat, lon) from a cell's bounds and corners,
// or MISSING_VALUE when any corner is exactly -999.99.
double interpolate_bilinear(double lat, double lon, const CellBounds& bounds,
                            const CellCorners& corners);

}  // namespace quilmeran
