// Cell lookup and bilinear interpolation on small grids built in place.
#include "grid/interpolate.hpp"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "grid_in_place.hpp"

namespace quilmeran {
namespace {

constexpr double M = MISSING_VALUE;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using testing::make_grid;

// Rows at 51, 50.5, 50; columns at 10, 10.5, 11, 11.5; one node without data.
Grid example_grid() {
  return make_grid(50.0, 10.0, 0.5, 0.5, 3, 4,
                   {31.2, 31.4, 31.9, 32.3,  //
                    30.8, 31.0, 31.5, -999.99,  //
                    30.1, 30.6, 31.1, 31.7});
}

// Nodes at cell centres: rows at 51.25, 50.75, 50.25; columns at 10.25, 10.75, 11.25.
Grid centre_grid() {
  return make_grid(50.25, 10.25, 0.5, 0.5, 3, 3,
                   {4.0, 6.0, 8.0,  //
                    2.0, 3.0, 5.0,  //
                    1.0, 2.0, 4.0});
}

// Negative dlat: row 5 at 51, row 1 at 49; columns at 10, 10.5, 11. Values
// not linear in latitude, so that an extrapolation from the wrong pair of
// rows shows.
Grid negative_lat_grid() {
  return make_grid(51.0, 10.0, -0.5, 0.5, 5, 3,
                   {0.0, 2.0, 6.0,     // 49.0
                    1.0, 3.0, 7.0,     // 49.5
                    4.0, 6.0, 10.0,    // 50.0
                    9.0, 11.0, 15.0,   // 50.5
                    16.0, 18.0, 22.0});  // 51.0
}

// Negative dlon: columns at 11, 10.5, 10; rows at 50.5, 50.
Grid negative_lon_grid() {
  return make_grid(50.0, 11.0, 0.5, -0.5, 2, 3,
                   {7.0, 3.0, 1.0,  //
                    6.0, 2.0, 0.0});
}

struct LookupCase {
  double lat, lon;
  CellBounds bounds;
  CellCorners corners;
  double value;  // interpolated
  const char* why;
};

void check_cases(const Grid& grid, const std::vector<LookupCase>& cases) {
  const CellLookup lookup(grid);
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(std::string(c.why) + " at " + std::to_string(c.lat) + ", " +
                 std::to_string(c.lon));
    CellBounds b;
    const CellCorners k = lookup.find_cell_corners(c.lat, c.lon, b);
    EXPECT_EQ(b.lat_lo, c.bounds.lat_lo);
    EXPECT_EQ(b.lat_hi, c.bounds.lat_hi);
    EXPECT_EQ(b.lon_lo, c.bounds.lon_lo);
    EXPECT_EQ(b.lon_hi, c.bounds.lon_hi);
    EXPECT_EQ(k.NW, c.corners.NW);
    EXPECT_EQ(k.SW, c.corners.SW);
    EXPECT_EQ(k.NE, c.corners.NE);
    EXPECT_EQ(k.SE, c.corners.SE);
    EXPECT_EQ(interpolate_bilinear(c.lat, c.lon, b, k), c.value);
  }
}

// Longitudes within [lon1, lon1 + 360) as given, any other moved by whole
// turns into it, in double.
TEST(WrapLongitude, WholeTurnsFromTheWesternLongitude) {
  struct Case {
    double lon, lon1, wrapped;
  } cases[] = {
      {270.0, -180.0, -90.0},
      {-180.0, -180.0, -180.0},
      {180.0, -180.0, -180.0},
      {-450.0, -180.0, -90.0},
      {10.2, 0.0, 10.2},           // in the turn already: unchanged, bit for bit
      {370.2, 10.0, 370.2 - 360.0},
      {359.5, 0.0, 359.5},
      {720.0, 0.0, 0.0},
      // Just west of lon1: a turn east rounds to lon1 + 360, which is lon1.
      {-1e-17, 0.0, 0.0},
      // Far enough west to stay below the turn's end.
      {-180.00000000000003, -180.0, 179.99999999999997},
      // Just below the turn's end: used as given, though lon - lon1 rounds
      // to 360 (the formula would move it a turn west, out of the grid).
      {179.99999999999997, -180.0, 179.99999999999997},
      {std::nextafter(370.0, 0.0), 10.0, std::nextafter(370.0, 0.0)},
      {kInf, 0.0, kInf},
      {-kInf, 0.0, -kInf},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wrap_longitude(c.lon, c.lon1), c.wrapped) << c.lon << " from " << c.lon1;
  EXPECT_TRUE(std::isnan(wrap_longitude(kNaN, 0.0)));
}

TEST(CellLookup, ExampleGridCellsAndEdges) {
  check_cases(example_grid(), {
      // The worked examples.
      {50.3, 10.2, {50.0, 50.5, 10.0, 10.5}, {30.8, 30.1, 31.0, 30.6}, 30.647999999999996,
       "inside"},
      {50.0, 10.0, {50.0, 50.5, 10.0, 10.5}, {30.8, 30.1, 31.0, 30.6}, 30.1,
       "south-west grid corner takes the cell north-east of it"},
      {50.7, 11.3, {50.5, 51.0, 11.0, 11.5}, {31.9, 31.5, 32.3, -999.99}, M,
       "cell with a node without data"},
      {51.0, 10.2, {51.0, 51.5, 10.0, 10.5}, {M, 31.2, M, 31.4}, M, "northern edge"},
      {50.2, 11.5, {50.0, 50.5, 11.5, 12.0}, {-999.99, 31.7, M, M}, M, "eastern edge"},
      {49.9, 10.2, {49.5, 50.0, 10.0, 10.5}, {30.1, M, 30.6, M}, M, "south of the grid"},
      // The other edges and sides.
      {50.0, 10.75, {50.0, 50.5, 10.5, 11.0}, {31.0, 30.6, 31.5, 31.1}, 30.85,
       "southern edge is inside"},
      {50.25, 10.0, {50.0, 50.5, 10.0, 10.5}, {30.8, 30.1, 31.0, 30.6}, 30.450000000000003,
       "western edge is inside"},
      {50.5, 11.0, {50.5, 51.0, 11.0, 11.5}, {31.9, 31.5, 32.3, -999.99}, M,
       "node without data at weight 0 still makes the cell missing"},
      {51.0, 11.5, {51.0, 51.5, 11.5, 12.0}, {M, 32.3, M, M}, M, "north-east grid corner"},
      {51.6, 10.2, {51.5, 52.0, 10.0, 10.5}, {M, M, M, M}, M, "north of the grid"},
      {50.3, 9.8, {50.0, 50.5, 9.5, 10.0}, {M, M, 30.8, 30.1}, M, "west of the grid"},
      {50.3, 11.7, {50.0, 50.5, 11.5, 12.0}, {-999.99, 31.7, M, M}, M, "east of the grid"},
      {50.3, 12.2, {50.0, 50.5, 12.0, 12.5}, {M, M, M, M}, M, "further east"},
  });
}

// The weights and edge values of the example point 50.3, 10.2, each read out
// through corners of 1 and 0 at a latitude or longitude where the other axis
// has the weights 1 and 0.
TEST(InterpolateBilinear, ExampleWeightsToTheLastBit) {
  const CellBounds b{50.0, 50.5, 10.0, 10.5};
  struct Case {
    double lat, lon;
    CellCorners corners;
    double expected;
    const char* what;
  };
  const Case cases[] = {
      {50.5, 10.2, {1.0, 0.0, 0.0, 0.0}, 0.6000000000000014, "w_w"},
      {50.5, 10.2, {0.0, 0.0, 1.0, 0.0}, 0.3999999999999986, "w_e"},
      {50.3, 10.0, {0.0, 1.0, 0.0, 0.0}, 0.4000000000000057, "w_s"},
      {50.3, 10.0, {1.0, 0.0, 0.0, 0.0}, 0.5999999999999943, "w_n"},
      {50.5, 10.2, {30.8, 30.1, 31.0, 30.6}, 30.88, "N"},
      {50.0, 10.2, {30.8, 30.1, 31.0, 30.6}, 30.300000000000004, "S"},
      {50.3, 10.2, {30.8, 30.1, 31.0, 30.6}, 30.647999999999996, "result"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(interpolate_bilinear(c.lat, c.lon, b, c.corners), c.expected);
  }
}

TEST(InterpolateBilinear, OnlyExactMinus999_99IsMissing) {
  const CellBounds b{0.0, 1.0, 0.0, 1.0};
  struct Case {
    double lat, lon;
    CellCorners corners;
    double expected;
    const char* why;
  };
  const Case cases[] = {
      {0.0, 0.0, {1.0, 2.0, 3.0, -999.99}, M, "SE missing at weight 0"},
      {1.0, 1.0, {1.0, -999.99, 3.0, 4.0}, M, "SW missing at weight 0"},
      {0.0, 0.0, {-999.99, 2.0, 3.0, 4.0}, M, "NW missing at weight 0"},
      {0.0, 0.0, {1.0, 2.0, -999.99, 4.0}, M, "NE missing at weight 0"},
      {0.5, 0.5, {-999.98, -999.98, -999.98, -999.98}, -999.98, "-999.98 is data"},
      {0.5, 0.5, {-999.991, -999.991, -999.991, -999.991}, -999.991, "-999.991 is data"},
      {0.0, 0.0, {-999.991, 2.0, -999.98, 4.0}, 2.0, "near -999.99 at weight 0"},
      // w_w = 0.25, w_e = 0.75, w_s = 0.75, w_n = 0.25: N = 1 + 6, S = 0 + 1.5.
      {0.25, 0.75, {4.0, 0.0, 8.0, 2.0}, 2.875, "weights inside 0 to 1"},
      // w_w = 1.5, w_e = -0.5, w_s = -0.5, w_n = 1.5: N = 6 - 4, S = 0 - 1.
      {1.5, -0.5, {4.0, 0.0, 8.0, 2.0}, 3.5, "weights outside 0 to 1 are not clamped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(interpolate_bilinear(c.lat, c.lon, b, c.corners), c.expected);
  }
  // A NaN corner is not equal to -999.99, so the result is NaN, not missing.
  EXPECT_TRUE(std::isnan(interpolate_bilinear(0.5, 0.5, b, {kNaN, 1.0, 1.0, 1.0})));
}

// Hand computations: every coordinate and weight is a binary fraction, so
// each operation is exact and the expected value is the true bilinear one.
TEST(CellLookup, NodesAtCellCentres) {
  check_cases(centre_grid(), {
      // Rows 3 and 2, columns 1 and 2, weights 1/2: (2 + 3) / 2 and (1 + 2) / 2 averaged.
      {50.5, 10.5, {50.25, 50.75, 10.25, 10.75}, {2.0, 1.0, 3.0, 2.0}, 2.0, "cell centre"},
      // w_n = 0.0625 / 0.5 = 0.125, w_s = 0.875; on column 1: 0.125 * 2 + 0.875 * 1.
      {50.3125, 10.25, {50.25, 50.75, 10.25, 10.75}, {2.0, 1.0, 3.0, 2.0}, 1.125,
       "regression: near the first row was missing, bracketed by 50.0 and 50.5"},
      // w_n = 0.75, w_e = 0.25: N = 1.5 + 0.75, S = 0.75 + 0.5, 0.75 * 2.25 + 0.25 * 1.25.
      {50.625, 10.375, {50.25, 50.75, 10.25, 10.75}, {2.0, 1.0, 3.0, 2.0}, 2.0,
       "regression: weighed rows 2 and 1 as if at 50.5 and 51.0"},
      // Rows 2 and 1, columns 2 and 3: N = (6 + 8) / 2, S = (3 + 5) / 2, (7 + 4) / 2.
      {51.0, 11.0, {50.75, 51.25, 10.75, 11.25}, {6.0, 3.0, 8.0, 5.0}, 5.5, "last cell"},
      {50.75, 10.75, {50.75, 51.25, 10.75, 11.25}, {6.0, 3.0, 8.0, 5.0}, 3.0,
       "interior node takes the cell of increasing index"},
      {50.25, 10.25, {50.25, 50.75, 10.25, 10.75}, {2.0, 1.0, 3.0, 2.0}, 1.0, "first node"},
      {51.25, 10.5, {51.25, 51.75, 10.25, 10.75}, {M, 4.0, M, 6.0}, M, "last row"},
      {50.5, 11.25, {50.25, 50.75, 11.25, 11.75}, {5.0, 4.0, M, M}, M, "last column"},
      {50.0, 10.5, {49.75, 50.25, 10.25, 10.75}, {1.0, M, 2.0, M}, M, "before the first row"},
      {50.5, 10.0, {50.25, 50.75, 9.75, 10.25}, {M, M, 2.0, 1.0}, M,
       "before the first column"},
  });
}

TEST(CellLookup, NegativeSpacings) {
  check_cases(negative_lat_grid(), {
      // lat_lo = 51 - 0.5 (row 4), lat_hi = 51 - 1.0 (row 3), above and below the
      // point. At lon 10.25 row 3 holds 5 and row 4 holds 10; 50.375 lies 0.75 of
      // the way from 50.0 to 50.5: 5 + 0.75 * 5 = 0.25 * 5 + 0.75 * 10.
      {50.375, 10.25, {50.5, 50.0, 10.0, 10.5}, {4.0, 9.0, 6.0, 11.0}, 8.75,
       "regression: extrapolated from rows 5 and 4 (8.25)"},
      // Midway between 50.0 (row 3: 5 at lon 10.25) and 49.5 (row 2: 2).
      {49.75, 10.25, {50.0, 49.5, 10.0, 10.5}, {1.0, 4.0, 3.0, 6.0}, 3.5, "rows 3 and 2"},
      {51.0, 10.25, {51.0, 50.5, 10.0, 10.5}, {9.0, 16.0, 11.0, 18.0}, 17.0,
       "row 5 at lat1 is inside"},
      {50.5, 10.0, {50.5, 50.0, 10.0, 10.5}, {4.0, 9.0, 6.0, 11.0}, 9.0,
       "interior node takes the cell of increasing index"},
      {49.0, 10.25, {49.0, 48.5, 10.0, 10.5}, {M, 0.0, M, 2.0}, M, "row 1 is the last row"},
      {51.25, 10.25, {51.5, 51.0, 10.0, 10.5}, {16.0, M, 18.0, M}, M, "beyond lat1"},
  });
  check_cases(negative_lon_grid(), {
      // lon_lo = 11 - 0.5 (column 2), lon_hi = 11 - 1.0 (column 3); at lat 50 the
      // value falls from 2 to 0 between 10.5 and 10, so 1.5 at 10.375, 2.5 at 50.5.
      {50.25, 10.375, {50.0, 50.5, 10.5, 10.0}, {3.0, 2.0, 1.0, 0.0}, 2.0, "columns 2 and 3"},
      {50.0, 11.0, {50.0, 50.5, 11.0, 10.5}, {7.0, 6.0, 3.0, 2.0}, 6.0, "column 1 at lon1"},
      {50.25, 10.0, {50.0, 50.5, 10.0, 9.5}, {1.0, 0.0, M, M}, M, "column 3 is the last"},
      {50.25, 11.25, {50.0, 50.5, 11.5, 11.0}, {M, M, 7.0, 6.0}, M, "beyond lon1"},
  });
}

// Which bracket a grid gets: by multiples of the spacing when lat1 / dlat and
// lon1 / dlon lie within 1e-9 of integers and both spacings are positive, by
// its own nodes otherwise. The bounds of the point 50.3, 10.2 tell them apart.
TEST(CellLookup, AlignmentDecidesTheBracket) {
  struct Case {
    double lat1, lon1, dlat, dlon;
    double lat_lo, lon_lo;
    const char* why;
  };
  const Case cases[] = {
      {50.0, 10.0, 0.5, 0.5, 50.0, 10.0, "on multiples"},
      {50.0 + 4e-10, 10.0, 0.5, 0.5, 50.0, 10.0, "lat1 / dlat 8e-10 off"},
      {50.0 + 1e-8, 10.0, 0.5, 0.5, 50.0 + 1e-8, 10.0, "lat1 / dlat 2e-8 off"},
      {50.0, 10.0 + 4e-10, 0.5, 0.5, 50.0, 10.0, "lon1 / dlon 8e-10 off"},
      {50.0, 10.0 + 1e-8, 0.5, 0.5, 50.0, 10.0 + 1e-8, "lon1 / dlon 2e-8 off"},
      {50.25, 10.0, 0.5, 0.5, 50.25, 10.0, "rows at cell centres"},
      {50.0, 10.0, 0.5, -0.5, 50.0, 10.5, "negative dlon: columns at 10, 9.5, ..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Grid g = make_grid(c.lat1, c.lon1, c.dlat, c.dlon, 3, 4, std::vector<double>(12, 1.0));
    CellBounds b;
    CellLookup(g).find_cell_corners(50.3, 10.2, b);
    EXPECT_EQ(b.lat_lo, c.lat_lo);
    EXPECT_EQ(b.lon_lo, c.lon_lo);
  }
}

// On a decimal spacing the bracket is k * 0.1, which differs in the last bits
// from lat1 + k * 0.1; the printed digits follow the former. The weights are
// not dyadic here, so 1 - w or a regrouped sum would change the last bits.
TEST(CellLookup, DecimalSpacingKeepsMultiplesBits) {
  std::vector<double> values(44, 2.0);  // rows 47.0 to 48.0, columns 5.0 to 5.3
  values[26] = 31.2;                    // (7, 3): 47.4, 5.2
  values[27] = 31.4;                    // (7, 4): 47.4, 5.3
  values[30] = 30.8;                    // (8, 3): 47.3, 5.2
  values[31] = 31.0;                    // (8, 4): 47.3, 5.3
  check_cases(make_grid(47.0, 5.0, 0.1, 0.1, 11, 4, values), {
      {47.35, 5.25, {47.300000000000004, 47.400000000000006, 5.2000000000000011,
                     5.3000000000000007},
       {31.2, 30.8, 31.4, 31.0}, 31.099999999999984,
       "regression: bracketed by nodes (47.299999999999997)"},
      {47.323, 5.254, {47.300000000000004, 47.400000000000006, 5.2000000000000011,
                       5.3000000000000007},
       {31.2, 30.8, 31.4, 31.0}, 30.999999999999975, "weights of decimal fractions"},
  });
}

// Every node gives its own value exactly, except where its cell, which lies on
// the side of increasing index, reaches past the last row or column or holds
// a node without data.
TEST(CellLookup, PointOnEachNode) {
  const Grid grids[] = {example_grid(), centre_grid(), negative_lat_grid(),
                        negative_lon_grid()};
  for (const Grid& g : grids) {
    const CellLookup lookup(g);
    for (std::int32_t i = 1; i <= g.nrow; ++i) {
      for (std::int32_t j = 1; j <= g.ncol; ++j) {
        SCOPED_TRACE("lat1 " + std::to_string(g.lat1) + " node " + std::to_string(i) + ", " +
                     std::to_string(j));
        const double lat = g.lat1 + (g.nrow - i) * g.dlat;
        const double lon = g.lon1 + (j - 1) * g.dlon;
        const bool inside = i > 1 && j < g.ncol;
        const bool data = inside && g.value(i, j) != M && g.value(i, j + 1) != M &&
                          g.value(i - 1, j) != M && g.value(i - 1, j + 1) != M;
        CellBounds b;
        const CellCorners k = lookup.find_cell_corners(lat, lon, b);
        EXPECT_EQ(k.SW, g.value(i, j));
        EXPECT_EQ(k.NW, i > 1 ? g.value(i - 1, j) : M);
        EXPECT_EQ(k.SE, j < g.ncol ? g.value(i, j + 1) : M);
        EXPECT_EQ(k.NE, inside ? g.value(i - 1, j + 1) : M);
        EXPECT_EQ(interpolate_bilinear(lat, lon, b, k), data ? g.value(i, j) : M);
      }
    }
  }
}

bool all_missing(const CellCorners& k) {
  return k.NW == M && k.SW == M && k.NE == M && k.SE == M;
}

TEST(CellLookup, NaNAndFarPointsAreMissing) {
  const double far_lat = 1.5e9;  // / 0.5 is 3e9, beyond 2^31
  const double points[][2] = {
      {kNaN, 10.2},     {50.3, kNaN},     {kNaN, kNaN},     {far_lat, 10.2},
      {-far_lat, 10.2}, {50.3, far_lat},  {50.3, -far_lat}, {1e300, 10.2},
      {-1e300, 10.2},   {50.3, 1e300},    {kInf, 10.2},     {-kInf, 10.2},
      {50.3, kInf},     {50.3, -kInf},    {1e6, 10.2},      {50.3, -1e6},
  };
  const Grid grids[] = {example_grid(), centre_grid(), negative_lat_grid(),
                        negative_lon_grid()};
  for (const Grid& g : grids) {
    const CellLookup lookup(g);
    for (const auto& p : points) {
      SCOPED_TRACE("lat1 " + std::to_string(g.lat1) + " point " + std::to_string(p[0]) + ", " +
                   std::to_string(p[1]));
      CellBounds b;
      const CellCorners k = lookup.find_cell_corners(p[0], p[1], b);
      EXPECT_TRUE(all_missing(k));
      EXPECT_EQ(interpolate_bilinear(p[0], p[1], b, k), M);
    }
  }
}

// nearest_int gives -2^31 for NaN and far points; taken as an index, that
// multiple of the spacing is a row of a grid that lies there.
TEST(CellLookup, RegressionFailureValueOfRoundingIsNoNode) {
  const double lat1 = -1073741824.0;  // -2^31 * 0.5
  const Grid g = make_grid(lat1, 10.0, 0.5, 0.5, 2, 2, {1.0, 2.0, 3.0, 4.0});
  const CellLookup lookup(g);
  const double points[][2] = {{kNaN, 10.25}, {1e300, 10.25}, {3e9, 10.25}, {-kInf, 10.25}};
  for (const auto& p : points) {
    SCOPED_TRACE(p[0]);
    CellBounds b;
    const CellCorners k = lookup.find_cell_corners(p[0], p[1], b);
    EXPECT_TRUE(all_missing(k));
    EXPECT_EQ(interpolate_bilinear(p[0], p[1], b, k), M);
  }
  // A row offset beyond 32 bits from a bracket that is not: rows stay outside.
  const Grid low = make_grid(-1e9, 10.0, 0.5, 0.5, 2, 2, {1.0, 2.0, 3.0, 4.0});
  CellBounds b;
  EXPECT_TRUE(all_missing(CellLookup(low).find_cell_corners(1e9, 10.25, b)));
  // A point whose offset rounds to -2^31 in earnest: N = 1.5, S = 3.5.
  check_cases(g, {{lat1 + 0.25, 10.25, {lat1, lat1 + 0.5, 10.0, 10.5}, {1.0, 3.0, 2.0, 4.0},
                   2.5, "offset -2^31 + 0.5"}});
}

TEST(CellLookup, EmptyGridDividesByNothing) {
  struct Case {
    double dlat, dlon;
    std::int32_t nrow, ncol;
    const char* why;
  };
  const Case cases[] = {
      {0.0, 0.0, 0, 0, "no grid file"},
      {0.5, 0.0, 3, 0, "zero dlon: rows without columns"},
      {0.0, 0.5, 0, 4, "zero dlat"},
      {0.5, 0.5, -1, 4, "lat2 below lat1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Grid g;  // all header values 0, no values
    g.dlat = c.dlat;
    g.dlon = c.dlon;
    g.nrow = c.nrow;
    g.ncol = c.ncol;
    std::feclearexcept(FE_ALL_EXCEPT);
    const CellLookup lookup(g);
    for (const double lat : {0.0, 50.3, kNaN}) {
      CellBounds b;
      const CellCorners k = lookup.find_cell_corners(lat, 0.0, b);
      EXPECT_TRUE(all_missing(k));
      EXPECT_EQ(interpolate_bilinear(lat, 0.0, b, k), M);
    }
    EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO));
  }
}

TEST(CellLookup, SingleRowOrColumnIsAlwaysMissing) {
  const Grid grids[] = {
      make_grid(50.0, 10.0, 0.5, 0.5, 1, 4, {1.0, 2.0, 3.0, 4.0}),
      make_grid(50.25, 10.0, 0.5, 0.5, 1, 4, {1.0, 2.0, 3.0, 4.0}),
      make_grid(50.0, 10.0, 0.5, 0.5, 4, 1, {1.0, 2.0, 3.0, 4.0}),
  };
  for (const Grid& g : grids) {
    const CellLookup lookup(g);
    for (const double dlat : {-0.25, 0.0, 0.25, 0.75}) {
      for (const double dlon : {-0.25, 0.0, 0.25, 0.75}) {
        const double lat = g.lat1 + dlat;
        const double lon = g.lon1 + dlon;
        SCOPED_TRACE(std::to_string(lat) + ", " + std::to_string(lon));
        CellBounds b;
        const CellCorners k = lookup.find_cell_corners(lat, lon, b);
        EXPECT_EQ(interpolate_bilinear(lat, lon, b, k), M);
      }
    }
  }
}

// Property: on any grid, a point a little off the node lines gets as corners
// the nodes that a scan of all rows and columns finds around it, and the
// interpolation of values linear in the row and column index reproduces the
// fractional index. Values are 1000 i + j, so a corner names its node.
TEST(CellLookup, PropertyAgreesWithScanOfAllNodes) {
  struct Layout {
    double lat1, lon1, dlat, dlon;
  };
  const Layout layouts[] = {
      {47.0, 5.0, 0.1, 0.1},    {-10.0, 20.0, 0.25, 0.5},  {50.25, 10.25, 0.5, 0.5},
      {51.0, 10.0, -0.5, 0.5},  {12.345, 7.89, 0.07, -0.13}, {-3.3, -170.0, -0.2, -1.0 / 3},
  };
  constexpr std::int32_t nrow = 7;
  constexpr std::int32_t ncol = 9;
  std::mt19937_64 rng(20240611);
  for (const Layout& l : layouts) {
    std::vector<double> values;
    for (std::int32_t i = 1; i <= nrow; ++i) {
      for (std::int32_t j = 1; j <= ncol; ++j) values.push_back(1000.0 * i + j);
    }
    const Grid g = make_grid(l.lat1, l.lon1, l.dlat, l.dlon, nrow, ncol, values);
    const CellLookup lookup(g);
    // Offsets in steps from the first node, from 2 steps before to 2 after the grid.
    std::uniform_real_distribution<double> row_steps(-2.0, nrow + 1.0);
    std::uniform_real_distribution<double> col_steps(-2.0, ncol + 1.0);
    for (int n = 0; n < 2000; ++n) {
      const double t = row_steps(rng);
      const double u = col_steps(rng);
      if (std::fabs(t - std::round(t)) < 1e-6 || std::fabs(u - std::round(u)) < 1e-6) continue;
      const double lat = l.lat1 + t * l.dlat;
      const double lon = l.lon1 + u * l.dlon;
      // The scan: the pair of neighbouring node lines that lies around the point.
      std::int32_t k = -100;
      for (std::int32_t r = -5; r < nrow + 5; ++r) {
        const long double a = l.lat1 + static_cast<long double>(r) * l.dlat;
        const long double b = a + l.dlat;
        if ((a < lat && lat < b) || (b < lat && lat < a)) k = r;
      }
      std::int32_t m = -100;
      for (std::int32_t r = -5; r < ncol + 5; ++r) {
        const long double a = l.lon1 + static_cast<long double>(r) * l.dlon;
        const long double b = a + l.dlon;
        if ((a < lon && lon < b) || (b < lon && lon < a)) m = r;
      }
      ASSERT_NE(k, -100);
      ASSERT_NE(m, -100);
      const auto node = [&](std::int32_t i, std::int32_t j) {
        return i >= 1 && i <= nrow && j >= 1 && j <= ncol ? 1000.0 * i + j : M;
      };
      SCOPED_TRACE("lat1 " + std::to_string(l.lat1) + " t " + std::to_string(t) + " u " +
                   std::to_string(u));
      CellBounds b;
      const CellCorners c = lookup.find_cell_corners(lat, lon, b);
      EXPECT_EQ(c.NW, node(nrow - k - 1, m + 1));
      EXPECT_EQ(c.SW, node(nrow - k, m + 1));
      EXPECT_EQ(c.NE, node(nrow - k - 1, m + 2));
      EXPECT_EQ(c.SE, node(nrow - k, m + 2));
      const double v = interpolate_bilinear(lat, lon, b, c);
      if (c.NW == M || c.SW == M || c.NE == M || c.SE == M) {
        EXPECT_EQ(v, M);
      } else {
        EXPECT_NEAR(v, 1000.0 * (nrow - t) + (u + 1.0), 1e-8);
      }
    }
  }
}

}  // namespace
}  // namespace quilmeran
