// The interpolation methods through the sampler and the program's rule, on
// small grids built in place. The hand references are exact: positions and
// weights are binary fractions of few bits and the nodes small integers, so
// every operation is exact and each value is the formula's own (worked out
// in rational arithmetic).
#include "grid/interpolation.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "grid/stencils.hpp"
#include "grid_in_place.hpp"

namespace quilmeran {
namespace {

using testing::make_grid;

constexpr double M = MISSING_VALUE;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

constexpr Interpolation kMethods[] = {Interpolation::nearest, Interpolation::bilinear,
                                      Interpolation::biquadratic, Interpolation::bicubic};

std::string name(Interpolation m) { return std::string(interpolation_name(m)); }

// Rows at 51.5 (first of the file) down to 50, columns at 10 to 12 by 0.5:
// x = (lon - 10) / 0.5 and y = (lat - 50) / 0.5 are whole at the nodes.
Grid small_grid() {
  return make_grid(50.0, 10.0, 0.5, 0.5, 4, 5,
                   {7, 2, 9, 4, 6,  //
                    1, 8, 3, 5, 2,  //
                    6, 0, 4, 9, 7,  //
                    3, 5, 1, 2, 8});
}

// Round the earth: columns at 0, 90, 180, 270 and rows at 45, 0, -45.
Grid turn_grid() {
  return make_grid(-45.0, 0.0, 45.0, 90.0, 3, 4,
                   {5, 1, 7, 3,  //
                    2, 8, 4, 6,  //
                    9, 3, 0, 5});
}

// The same with a last column at 360 that repeats the first.
Grid repeated_turn_grid() {
  return make_grid(-45.0, 0.0, 45.0, 90.0, 3, 5,
                   {5, 1, 7, 3, 5,  //
                    2, 8, 4, 6, 2,  //
                    9, 3, 0, 5, 9});
}

struct Reference {
  double lat, lon;
  double nearest, bilinear, biquadratic, bicubic;  // NaN: no value
  const char* where;
};

// Each method's value at (lat, lon), in kMethods' order; NaN: no value.
void expect_methods(const Grid& grid, double lat, double lon, const double (&expected)[4]) {
  for (int m = 0; m < 4; ++m) {
    SCOPED_TRACE(name(kMethods[m]));
    const double v = GridSampler(grid, {kMethods[m], MissingNodes::none}).sample(lat, lon);
    if (std::isnan(expected[m]))
      EXPECT_TRUE(std::isnan(v)) << v;
    else
      EXPECT_EQ(v, expected[m]);
  }
}

void check_references(const Grid& grid, const std::vector<Reference>& refs) {
  for (const Reference& r : refs) {
    SCOPED_TRACE(r.where);
    expect_methods(grid, r.lat, r.lon, {r.nearest, r.bilinear, r.biquadratic, r.bicubic});
  }
}

TEST(GridSampler, HandReferencesInsideAndAtTheEdges) {
  check_references(small_grid(), {
      {50.625, 11.125, 4.0, 4.8125, 5.205078125, 5.08953857421875, "inside (x 2.25, y 1.25)"},
      // Halves round away from zero: node (2, 2), and biquadratic centred there.
      {50.75, 10.75, 3.0, 3.75, 3.296875, 3.47265625, "halves (1.5, 1.5)"},
      {51.5, 11.375, 4.0, 5.25, 4.59375, 5.0390625, "last row, the cell before"},
      {50.375, 12.0, 7.0, 7.25, 7.625, 7.5546875, "last column, the cell before"},
      // Bicubic's column -1 and row -1 are the edge's own nodes.
      {50.0, 10.125, 3.0, 3.5, 4.0625, 3.5, "first row near the first column"},
      {51.5, 12.0, 6.0, 6.0, 6.0, 6.0, "north-east corner node"},
      {51.375, 11.875, 6.0, 4.8125, 3.822265625, 4.78961181640625,
       "next to the north-east corner: constant extension"},
      {50.25, 12.125, kNaN, kNaN, kNaN, kNaN, "east of the grid"},
      {49.875, 11.0, kNaN, kNaN, kNaN, kNaN, "south of the grid"},
      {kNaN, 11.0, kNaN, kNaN, kNaN, kNaN, "latitude NaN"},
      {50.5, kNaN, kNaN, kNaN, kNaN, kNaN, "longitude NaN"},
      // 370.75 is 10.75 a turn east: brought back, it is the halves' point.
      {50.75, 370.75, 3.0, 3.75, 3.296875, 3.47265625, "a turn east"},
  });
}

TEST(GridSampler, HandReferencesAcrossTheSeam) {
  const std::vector<Reference> refs = {
      {22.5, 315.0, 5.0, 4.0, 2.8125, 3.62890625, "between 270 and 360"},
      {0.0, -45.0, 2.0, 4.0, 2.75, 3.75, "west of 0, a turn back"},
      {-22.5, 337.5, 2.0, 5.5, 4.265625, 5.435546875, "nearer 360"},
      {22.5, 360.0, 5.0, 3.5, 2.25, 3.0625, "on 360, the first meridian"},
      // Bicubic's column -1 is the one at 270.
      {11.25, 22.5, 2.0, 3.625, 2.32421875, 2.90740966796875, "east of 0"},
      {45.0, 270.0, 3.0, 3.0, 3.0, 3.0, "last node of the first row"},
      {90.25, 0.0, kNaN, kNaN, kNaN, kNaN, "beyond the pole"},
      {45.25, 0.0, kNaN, kNaN, kNaN, kNaN, "north of the grid"},
  };
  for (const Grid& g : {turn_grid(), repeated_turn_grid()}) {
    SCOPED_TRACE(std::to_string(g.ncol) + " columns");
    EXPECT_TRUE(GridSampler(g, {}).periodic());
    check_references(g, refs);
  }
}

TEST(GridSampler, WhichGridsGoRoundTheEarth) {
  struct Case {
    double lon1, dlon;
    std::int32_t ncol;
    bool periodic;
  } cases[] = {
      {0.0, 90.0, 4, true},          {0.0, 90.0, 5, true},
      {-180.0, 0.25, 1440, true},    {-180.0, 0.25, 1441, true},
      {0.0, 0.1, 3600, true},        {0.0, 0.1, 3601, true},  // decimal spacing
      {0.0, 90.0, 3, false},         {0.0, 90.0, 6, false},
      {0.0, 1.0000001, 360, false},  {0.0, -90.0, 4, false},  // west-going columns
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ncol) + " x " + std::to_string(c.dlon));
    const Grid g = make_grid(0.0, c.lon1, 1.0, c.dlon, 2, c.ncol, {});
    EXPECT_EQ(covers_all_longitudes(g), c.periodic);
  }
}

// The grid of small_grid, 6 x 6, with one node at a time without data: the
// point's value goes exactly when that node is in the method's stencil.
TEST(GridSampler, MissingNodeInEachStencilPosition) {
  // x = 2.75, y = 2.25: cell (2, 2); nearest node (3, 2); biquadratic's
  // centre (3, 2); bicubic's cell (2, 2).
  const double lat = 51.125;
  const double lon = 11.375;
  struct Stencil {
    Interpolation method;
    int j_first, j_last, k_first, k_last;
  } stencils[] = {
      {Interpolation::nearest, 3, 3, 2, 2},
      {Interpolation::bilinear, 2, 3, 2, 3},
      {Interpolation::biquadratic, 2, 4, 1, 3},
      {Interpolation::bicubic, 1, 4, 1, 4},
  };
  for (const Stencil& s : stencils) {
    for (int k = 0; k < 6; ++k) {
      for (int j = 0; j < 6; ++j) {
        SCOPED_TRACE(name(s.method) + " node " + std::to_string(j) + ", " + std::to_string(k));
        std::vector<double> values(36);
        for (int n = 0; n < 36; ++n) values[n] = n % 7;
        values[(5 - k) * 6 + j] = M;
        const Grid g = make_grid(50.0, 10.0, 0.5, 0.5, 6, 6, values);
        const GridSampler sampler(g, {s.method, MissingNodes::none});
        const bool in = j >= s.j_first && j <= s.j_last && k >= s.k_first && k <= s.k_last;
        EXPECT_EQ(std::isnan(sampler.sample(lat, lon)), in);
        // The program's rule: the classic cell's corners are in the grid.
        CellBounds b;
        const CellCorners c = CellLookup(g).find_cell_corners(lat, lon, b);
        double v = 0.0;
        EXPECT_EQ(sampler.value_in_cell(lat, lon, b, c, v), !in);
      }
    }
  }
}

// Near the seam the stencils wrap: a missing node at 270 takes bicubic's
// value east of 0, but not nearest's or bilinear's.
TEST(GridSampler, MissingNodeAcrossTheSeam) {
  Grid g = turn_grid();
  g.values[4 + 3] = M;  // row 2 (latitude 0), column at 270
  expect_methods(g, 11.25, 22.5, {2.0, 3.625, kNaN, kNaN});
}

// The sampler's bilinear is the classic one bit for bit wherever the
// classic gives a value, on decimal spacings too, whose weights are not
// binary fractions.
TEST(GridSampler, BilinearIsTheClassicBitForBit) {
  std::vector<double> values;
  for (int n = 0; n < 11 * 14; ++n) values.push_back(30.0 + 0.37 * (n % 13) - 0.11 * (n % 5));
  values[40] = M;
  const Grid grids[] = {make_grid(47.0, 5.0, 0.1, 0.1, 11, 14, values),
                        make_grid(50.25, 10.25, 0.5, 0.5, 11, 14, values)};
  std::mt19937_64 rng(32);
  for (const Grid& g : grids) {
    const CellLookup lookup(g);
    for (const MissingNodes missing : {MissingNodes::none, MissingNodes::renormalise}) {
      const GridSampler sampler(g, {Interpolation::bilinear, missing});
      std::uniform_real_distribution<double> lat(g.lat1, g.lat1 + 10 * g.dlat);
      std::uniform_real_distribution<double> lon(g.lon1, g.lon1 + 13 * g.dlon);
      int compared = 0;
      for (int n = 0; n < 3000; ++n) {
        const double p_lat = lat(rng);
        const double p_lon = lon(rng);
        CellBounds b;
        const CellCorners c = lookup.find_cell_corners(p_lat, p_lon, b);
        const double classic = interpolate_bilinear(p_lat, p_lon, b, c);
        if (classic == M) continue;
        ++compared;
        ASSERT_EQ(sampler.sample(p_lat, p_lon), classic) << p_lat << ", " << p_lon;
        double v = 0.0;
        ASSERT_TRUE(sampler.value_in_cell(p_lat, p_lon, b, c, v));
        ASSERT_EQ(v, classic);
      }
      EXPECT_GT(compared, 2000);
    }
  }
}

// The program's rule: a value only where the four classic corners lie in
// the grid, then the method's own stencil decides.
TEST(GridSampler, ProgramRuleNeedsTheClassicCell) {
  Grid g = small_grid();
  g.values[5 + 1] = M;  // node (1, 2), at 51.0, 10.5
  struct Case {
    double lat, lon;
    Interpolation method;
    bool value;
    const char* why;
  } cases[] = {
      {51.5, 11.125, Interpolation::nearest, false, "last row: its corners lie beyond"},
      {50.5, 12.0, Interpolation::bicubic, false, "last column"},
      // Cell (0, 1) holds the missing node as its north-east corner.
      {50.75, 10.125, Interpolation::nearest, true, "nearest's node (0, 2) is present"},
      {50.75, 10.125, Interpolation::bilinear, false, "bilinear's corner is missing"},
      // Cell (2, 1) does not hold it; bicubic's 4 x 4 from column 1 does.
      {50.75, 11.125, Interpolation::bilinear, true, "the cell is complete"},
      {50.75, 11.125, Interpolation::bicubic, false, "bicubic's stencil meets it"},
      {50.75, 11.875, Interpolation::bicubic, true, "bicubic's stencil from column 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const GridSampler sampler(g, {c.method, MissingNodes::none});
    CellBounds b;
    const CellCorners k = CellLookup(g).find_cell_corners(c.lat, c.lon, b);
    double v = 0.0;
    EXPECT_EQ(sampler.value_in_cell(c.lat, c.lon, b, k, v), c.value);
    if (c.value) {
      EXPECT_EQ(v, sampler.sample(c.lat, c.lon));
    }
  }
}

// Renormalise weighs the present corners again when their weights sum to
// 0.5 or more. Cell 50..50.5 x 10..10.5, corners NW 8, SW 4, NE 2, SE 6.
TEST(GridSampler, RenormaliseAndItsThreshold) {
  struct Case {
    double lat, lon;
    bool nw, sw, ne, se;  // present
    double expected;      // NaN: no value
    const char* why;
  } cases[] = {
      // Weights SW, SE, NW, NE all 0.25.
      {50.25, 10.25, true, true, true, true, 5.0, "all present: the classic"},
      {50.25, 10.25, false, true, true, true, 4.0, "three present: (1 + 1.5 + 0.5) / 0.75"},
      {50.25, 10.25, false, true, false, true, 5.0, "exactly 0.5: SW and SE"},
      // w_s 0.5, w_w 0.75, w_e 0.25: SW 0.375, SE 0.125.
      {50.25, 10.125, false, true, false, true, 4.5, "exactly 0.5, unequal: (1.5 + 0.75) / 0.5"},
      // w_s 0.4375 < 0.5.
      {50.28125, 10.25, false, true, false, true, kNaN, "just below 0.5"},
      {50.125, 10.125, false, true, false, false, 4.0, "one corner of weight 0.5625"},
      {50.125, 10.375, false, true, false, false, kNaN, "one corner of weight 0.1875"},
      {50.25, 10.25, false, false, false, false, kNaN, "none present"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Grid g = make_grid(50.0, 10.0, 0.5, 0.5, 2, 2,
                             {c.nw ? 8.0 : M, c.ne ? 2.0 : M, c.sw ? 4.0 : M, c.se ? 6.0 : M});
    const GridSampler sampler(g, {Interpolation::bilinear, MissingNodes::renormalise});
    const double v = sampler.sample(c.lat, c.lon);
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(v)) << v;
    else
      EXPECT_EQ(v, c.expected);
    const bool complete = c.nw && c.sw && c.ne && c.se;
    EXPECT_EQ(std::isnan(GridSampler(g, {}).sample(c.lat, c.lon)), !complete);
  }
  // The example's point: the classic value to the last bit.
  const Grid ex = make_grid(50.0, 10.0, 0.5, 0.5, 2, 2, {30.8, 31.0, 30.1, 30.6});
  EXPECT_EQ(GridSampler(ex, {Interpolation::bilinear, MissingNodes::renormalise}).sample(50.3, 10.2),
            30.647999999999996);
}

// Every method gives a node's value at the node, edges and corners
// included, and on a grid round the earth.
TEST(GridSampler, NodeValuesAtNodes) {
  std::vector<double> values;
  for (int n = 0; n < 5 * 7; ++n) values.push_back(std::sin(n * 1.7) * 40.0);
  // Round the earth with a last column at 180 that repeats the one at -180.
  std::vector<double> repeated = values;
  for (int i = 0; i < 5; ++i) repeated[i * 7 + 6] = repeated[i * 7];
  const Grid grids[] = {make_grid(-10.0, 20.0, 0.5, 0.25, 5, 7, values),
                        make_grid(-30.0, 0.0, 15.0, 60.0, 5, 6, {values.begin(), values.end() - 5}),
                        make_grid(-30.0, -180.0, 15.0, 60.0, 5, 7, repeated)};
  for (const Grid& g : grids) {
    for (const Interpolation m : kMethods) {
      const GridSampler sampler(g, {m, MissingNodes::none});
      for (std::int32_t i = 1; i <= g.nrow; ++i)
        for (std::int32_t j = 1; j <= g.ncol; ++j) {
          SCOPED_TRACE(name(m) + " node " + std::to_string(i) + ", " + std::to_string(j));
          EXPECT_EQ(sampler.sample(g.node_lat(i), g.node_lon(j)), g.value(i, j));
        }
    }
  }
}

// A field sampled at the nodes, and its values at random points.
struct Field {
  const char* what;
  std::function<double(double, double)> f;  // of (lat, lon)
  std::set<Interpolation> reproduce;
};

// Planes and quadratic surfaces come back up to rounding: bilinear a plane,
// biquadratic and bicubic a quadratic surface too; bicubic only where its
// 4 x 4 stencil lies in the grid (the constant extension bends it at the
// edges), or wraps round the earth.
TEST(GridSampler, PlanesAndQuadraticSurfaces) {
  const Field fields[] = {
      {"plane", [](double lat, double lon) { return 3.0 + 0.75 * lat - 1.25 * lon; },
       {Interpolation::bilinear, Interpolation::biquadratic, Interpolation::bicubic}},
      {"quadratic",
       [](double lat, double lon) {
         return 2.0 - 0.5 * lat + lon + 0.125 * lat * lat - 0.25 * lat * lon + 0.0625 * lon * lon;
       },
       {Interpolation::biquadratic, Interpolation::bicubic}},
  };
  constexpr std::int32_t nrow = 9;
  constexpr std::int32_t ncol = 11;
  const double lat1 = 40.0, lon1 = 5.0, d = 0.5;
  std::mt19937_64 rng(2);
  for (const Field& field : fields) {
    std::vector<double> values;
    for (std::int32_t i = 1; i <= nrow; ++i)
      for (std::int32_t j = 1; j <= ncol; ++j)
        values.push_back(field.f(lat1 + (nrow - i) * d, lon1 + (j - 1) * d));
    const Grid g = make_grid(lat1, lon1, d, d, nrow, ncol, values);
    for (const Interpolation m : field.reproduce) {
      const GridSampler sampler(g, {m, MissingNodes::none});
      // Bicubic: from the second node to the last but one.
      const double margin = m == Interpolation::bicubic ? d : 0.0;
      std::uniform_real_distribution<double> lat(lat1 + margin, lat1 + (nrow - 1) * d - margin);
      std::uniform_real_distribution<double> lon(lon1 + margin, lon1 + (ncol - 1) * d - margin);
      for (int n = 0; n < 500; ++n) {
        const double p_lat = lat(rng);
        const double p_lon = lon(rng);
        SCOPED_TRACE(std::string(field.what) + " " + name(m) + " at " + std::to_string(p_lat) +
                     ", " + std::to_string(p_lon));
        EXPECT_NEAR(sampler.sample(p_lat, p_lon), field.f(p_lat, p_lon), 1e-11);
      }
    }
  }
  // Bicubic bends a quadratic near the edge: the stencil repeats the edge.
  const Field& quadratic = fields[1];
  std::vector<double> values;
  for (std::int32_t i = 1; i <= nrow; ++i)
    for (std::int32_t j = 1; j <= ncol; ++j)
      values.push_back(quadratic.f(lat1 + (nrow - i) * d, lon1 + (j - 1) * d));
  const Grid g = make_grid(lat1, lon1, d, d, nrow, ncol, values);
  const double near_edge =
      GridSampler(g, {Interpolation::bicubic, MissingNodes::none}).sample(lat1 + 0.25, 7.0);
  EXPECT_GT(std::fabs(near_edge - quadratic.f(lat1 + 0.25, 7.0)), 1e-3);
}

// Round the earth, a field quadratic in latitude alone comes back across
// the seam, bicubic's stencil wrapping.
TEST(GridSampler, QuadraticInLatitudeAcrossTheSeam) {
  const auto f = [](double lat) { return 1.0 + 0.02 * lat - 0.001 * lat * lat; };
  std::vector<double> values;
  constexpr std::int32_t nrow = 7;
  for (std::int32_t i = 1; i <= nrow; ++i)
    for (std::int32_t j = 1; j <= 8; ++j) values.push_back(f(-45.0 + (nrow - i) * 15.0));
  const Grid g = make_grid(-45.0, 0.0, 15.0, 45.0, nrow, 8, values);
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> lat(-30.0, 30.0);
  std::uniform_real_distribution<double> lon(300.0, 420.0);  // across 360
  for (const Interpolation m : {Interpolation::biquadratic, Interpolation::bicubic}) {
    const GridSampler sampler(g, {m, MissingNodes::none});
    ASSERT_TRUE(sampler.periodic());
    for (int n = 0; n < 300; ++n) {
      const double p_lat = lat(rng);
      EXPECT_NEAR(sampler.sample(p_lat, lon(rng)), f(p_lat), 1e-12) << name(m);
    }
  }
}

TEST(GridSampler, SmallGrids) {
  // One row: nearest and bicubic weigh the row alone (x 1.5: node 2, and
  // -0.0625 * 1 + 0.5625 * 3 + 0.5625 * 7 - 0.0625 * 7); bilinear needs two
  // rows, biquadratic three.
  const Grid row = make_grid(50.0, 10.0, 0.5, 0.5, 1, 3, {1.0, 3.0, 7.0});
  expect_methods(row, 50.0, 10.75, {7.0, kNaN, kNaN, 5.125});
  const Grid empty;
  for (const Interpolation m : kMethods)
    EXPECT_TRUE(std::isnan(GridSampler(empty, {m, MissingNodes::none}).sample(0.0, 0.0)));
}

// The many-point call gives each point's own double, bit for bit (the sign
// of a zero and NaN included), on grids that take each of its ways: by
// multiples of the spacings (two points an operation) or not, round the
// earth or not, a missing node, points on nodes and edges, across the
// seam, to be wrapped, beyond the poles, far away and not finite, in
// counts that end a group and a lane set anywhere; with lanes of two and
// of four (four where the processor has them).
TEST(GridSampler, ManyPointsAreEachPointsOwnBitForBit) {
  std::vector<double> values;
  for (int n = 0; n < 13 * 25; ++n) values.push_back(20.0 + 0.37 * (n % 13) - 0.11 * (n % 7));
  values[57] = M;
  const std::vector<double> few(values.begin(), values.begin() + 9 * 24);
  const Grid grids[] = {
      make_grid(47.0, 5.0, 0.1, 0.1, 13, 25, values),       // by multiples
      make_grid(50.3, 10.3, 0.5, 0.5, 13, 25, values),      // nodes beside the multiples
      make_grid(-60.0, -180.0, 15.0, 15.0, 9, 24, few),     // round the earth
      make_grid(-60.0, -180.0, 15.0, 15.0, 13, 25, values),  // with a repeated meridian
      make_grid(-90.0, 0.0, 15.0, 15.0, 13, 25, values),    // pole to pole
      make_grid(50.0, 10.0, 0.5, 0.5, 1, 25, {values.begin(), values.begin() + 25}),
      // -0 nodes: a zero value keeps the sign the weights give it.
      make_grid(-1.0, -1.0, 1.0, 1.0, 3, 3, std::vector<double>(9, -0.0)),
      Grid{}};
  std::mt19937_64 rng(35);
  const double inf = std::numeric_limits<double>::infinity();
  for (const Grid& g : grids) {
    const double lat_span = g.empty() ? 1.0 : (g.nrow - 1) * g.dlat;
    const double lon_span = g.empty() ? 1.0 : (g.ncol - 1) * g.dlon;
    std::vector<double> lats = {g.lat1, g.lat1 + lat_span, 90.0, -90.0, 90.5, -0.0, kNaN,
                                inf,    1e300,             g.lat1 + 0.5 * g.dlat};
    std::vector<double> lons = {g.lon1, g.lon1 + lon_span, 180.0, -180.0, 0.0,
                                -0.0,   g.lon1 + 360.0,    -540.25, kNaN, -inf};
    std::uniform_real_distribution<double> lat(g.lat1 - g.dlat, g.lat1 + lat_span + g.dlat);
    std::uniform_real_distribution<double> lon(g.lon1 - g.dlon, g.lon1 + lon_span + g.dlon);
    for (int n = 0; n < 500; ++n) {
      lats.push_back(n % 5 == 0 ? g.lat1 + (n % 13) * g.dlat : lat(rng));
      lons.push_back(n % 7 == 0 ? g.lon1 + (n % 25) * g.dlon : lon(rng) + (n % 11 == 0 ? 720.0 : 0.0));
    }
    // Every special latitude with every special longitude, then the random ones.
    std::vector<double> p_lat, p_lon;
    for (std::size_t a = 0; a < 10; ++a)
      for (std::size_t b = 0; b < 10; ++b) {
        p_lat.push_back(lats[a]);
        p_lon.push_back(lons[b]);
      }
    p_lat.insert(p_lat.end(), lats.begin() + 10, lats.end());
    p_lon.insert(p_lon.end(), lons.begin() + 10, lons.end());
    for (const InterpolationSettings settings :
         {InterpolationSettings{Interpolation::bilinear, MissingNodes::none},
          InterpolationSettings{Interpolation::bilinear, MissingNodes::renormalise},
          InterpolationSettings{Interpolation::bicubic, MissingNodes::none}}) {
      const GridSampler sampler(g, settings);
      for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{33},
                                      std::size_t{65}, p_lat.size()}) {
        SCOPED_TRACE(name(settings.method) + ", " + std::to_string(g.lat1) + ", " +
                     std::to_string(count) + " points");
        for (const LaneWidth width : {LaneWidth::two, LaneWidth::four}) {
          std::vector<double> got(count + 1, 12345.0);
          sampler.sample_points(p_lat.data(), p_lon.data(), got.data(), count, width);
          for (std::size_t k = 0; k < count; ++k) {
            const double one = sampler.sample(p_lat[k], p_lon[k]);
            ASSERT_EQ(std::bit_cast<std::uint64_t>(got[k]), std::bit_cast<std::uint64_t>(one))
                << p_lat[k] << ", " << p_lon[k] << ": " << got[k] << " against " << one;
          }
          EXPECT_EQ(got[count], 12345.0);  // nothing written beyond
        }
      }
    }
  }
}

TEST(Interpolation, NamesAndSettings) {
  const std::pair<const char*, Interpolation> methods[] = {
      {"nearest", Interpolation::nearest},
      {"bilinear", Interpolation::bilinear},
      {"biquadratic", Interpolation::biquadratic},
      {"bicubic", Interpolation::bicubic},
  };
  for (const auto& [text, method] : methods) {
    Interpolation m = Interpolation::nearest;
    EXPECT_TRUE(parse_interpolation(text, m)) << text;
    EXPECT_EQ(m, method);
    EXPECT_EQ(interpolation_name(method), text);
  }
  for (const char* wrong : {"", "Bilinear", "cubic", "bilinear ", "near"}) {
    Interpolation m = Interpolation::bicubic;
    EXPECT_FALSE(parse_interpolation(wrong, m)) << wrong;
    EXPECT_EQ(m, Interpolation::bicubic);
  }
  MissingNodes n = MissingNodes::none;
  EXPECT_TRUE(parse_missing_nodes("renormalise", n));
  EXPECT_EQ(n, MissingNodes::renormalise);
  EXPECT_TRUE(parse_missing_nodes("none", n));
  EXPECT_EQ(n, MissingNodes::none);
  EXPECT_FALSE(parse_missing_nodes("renormalize", n));
  EXPECT_EQ(n, MissingNodes::none);

  const Grid g = small_grid();
  for (const Interpolation m : kMethods) {
    const InterpolationSettings s{m, MissingNodes::renormalise};
    EXPECT_EQ(interpolation_supported(s), m == Interpolation::bilinear) << name(m);
    if (m != Interpolation::bilinear) {
      EXPECT_THROW(GridSampler(g, s), std::invalid_argument);
    }
  }
}

// The weights as written: cubic convolution's kernel at its knots and
// between, and the three Lagrange weights.
TEST(Interpolation, Weights) {
  const std::pair<double, double> kernel[] = {
      {0.0, 1.0},        {0.25, 0.8671875},  {-0.25, 0.8671875}, {0.75, 0.2265625},
      {1.0, 0.0},        {1.25, -0.0703125}, {1.75, -0.0234375}, {-1.75, -0.0234375},
      {2.0, 0.0},        {2.5, 0.0},         {0.5, 0.5625},      {1.5, -0.0625},
  };
  for (const auto& [s, w] : kernel) EXPECT_EQ(cubic_convolution(s), w) << s;
  double w[3];
  quadratic_weights(0.25, w);
  EXPECT_EQ(w[0], -0.09375);
  EXPECT_EQ(w[1], 0.9375);
  EXPECT_EQ(w[2], 0.15625);
  quadratic_weights(-0.5, w);
  EXPECT_EQ(w[0], 0.375);
  EXPECT_EQ(w[1], 0.75);
  EXPECT_EQ(w[2], -0.125);
}

}  // namespace
}  // namespace quilmeran
