// Accuracy and cost of the interpolation methods, the tables of
// doc/interpolation.md.
//
// Accuracy on a real model: a global text grid at 15' (what
// `quilmeran-grid to-text` makes of the EGM96 15' model) is decimated to 30'
// by keeping every other row and column from the south-west node; the 30'
// grid is then sampled at the nodes it lost, whose 15' values are the truth:
// on dropped rows (between two kept nodes of a column), on dropped columns
// (between two of a row, the seam's column included) and at cell centres.
// Once more with one node in 100 of the 30' grid removed (-999.99), for the
// share of points that keep a value. And on a smooth field in closed form
// (a few spherical harmonics) sampled at the 30' nodes, at 100,000 random
// points uniform on the sphere.
//
// Cost: points a second on this thread through the sampler, at 1,000,000
// random points in the grid, each method beside the floor measured in the
// same run, the classic cell lookup and bilinear interpolation that the
// program's default makes for every point.
//
// Writes the 30' grid and the random points as a grid and a point file into
// OUT_DIR when asked, for the timing of the program itself
// (bench/interpolation.sh).
//
// Usage: bench_interpolation GRID_15.txt [OUT_DIR]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "grid/grid.hpp"
#include "grid/interpolation.hpp"
#include "io/unit.hpp"

namespace {

using namespace quilmeran;
using Clock = std::chrono::steady_clock;

constexpr int TIMING_RUNS = 9;            // rounds; the best of each is reported
constexpr int TIMED_POINTS = 1000000;
constexpr int SMOOTH_POINTS = 100000;
constexpr double REMOVED_SHARE = 0.01;    // of the 30' nodes, in the second table

struct Method {
  const char* name;
  InterpolationSettings settings;
};
const Method METHODS[] = {
    {"nearest", {Interpolation::nearest, MissingNodes::none}},
    {"bilinear", {Interpolation::bilinear, MissingNodes::none}},
    {"bilinear, renormalise", {Interpolation::bilinear, MissingNodes::renormalise}},
    {"biquadratic", {Interpolation::biquadratic, MissingNodes::none}},
    {"bicubic", {Interpolation::bicubic, MissingNodes::none}},
};

Grid load(const char* path) {
  UnitTable units;
  const auto [file, status] = units.try_open(12, path, OpenStatus::Old);
  if (status != IO_OK) {
    std::fprintf(stderr, "%s: cannot be opened\n", path);
    std::exit(1);
  }
  Grid grid;
  load_grid(grid, file);
  file.close();
  return grid;
}

// Node (j, k) of a grid: column j from the west, row k from the south.
double node(const Grid& g, std::int32_t j, std::int32_t k) { return g.value(g.nrow - k, j + 1); }

// The grid of every other row and column from the south-west node on.
Grid decimate(const Grid& fine) {
  Grid g;
  g.lat1 = fine.lat1;
  g.lon1 = fine.lon1;
  g.dlat = 2.0 * fine.dlat;
  g.dlon = 2.0 * fine.dlon;
  g.nrow = (fine.nrow + 1) / 2;
  g.ncol = (fine.ncol + 1) / 2;
  g.lat2 = g.node_lat(1);
  g.lon2 = g.node_lon(g.ncol);
  g.values = allocate_grid_values(static_cast<std::size_t>(g.nrow) * g.ncol);
  for (std::int32_t k = 0; k < g.nrow; ++k)
    for (std::int32_t j = 0; j < g.ncol; ++j)
      g.values[static_cast<std::size_t>(g.nrow - 1 - k) * g.ncol + j] = node(fine, 2 * j, 2 * k);
  return g;
}

struct Point {
  double lat, lon, truth;
};

struct Errors {
  std::size_t points = 0;
  std::size_t valued = 0;
  double max = 0.0, rms = 0.0, p99 = 0.0;
};

Errors errors_of(const GridSampler& sampler, const std::vector<Point>& points) {
  std::vector<double> e;
  e.reserve(points.size());
  double sum2 = 0.0;
  for (const Point& p : points) {
    const double v = sampler.sample(p.lat, p.lon);
    if (std::isnan(v)) continue;
    const double d = std::fabs(v - p.truth);
    e.push_back(d);
    sum2 += d * d;
  }
  Errors r;
  r.points = points.size();
  r.valued = e.size();
  if (e.empty()) return r;
  std::sort(e.begin(), e.end());
  r.max = e.back();
  r.rms = std::sqrt(sum2 / static_cast<double>(e.size()));
  r.p99 = e[static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(e.size()))) - 1];
  return r;
}

// The fine grid's nodes that the coarse grid lost: odd rows on even
// columns, even rows on odd columns, odd on odd.
void dropped_nodes(const Grid& fine, std::vector<Point> (&sets)[3]) {
  for (std::int32_t k = 0; k < fine.nrow; ++k)
    for (std::int32_t j = 0; j < fine.ncol; ++j) {
      const int set = k % 2 == 1 && j % 2 == 0 ? 0 : k % 2 == 0 && j % 2 == 1 ? 1
                                                 : k % 2 == 1 ? 2 : -1;
      if (set < 0) continue;
      sets[set].push_back({fine.node_lat(fine.nrow - k), fine.node_lon(j + 1), node(fine, j, k)});
    }
}

// A smooth field of a few spherical harmonics (unnormalised), of degrees 2
// to 90, in metres.
double smooth_field(double lat, double lon) {
  const double phi = lat * M_PI / 180.0;
  const double lam = lon * M_PI / 180.0;
  const double s = std::sin(phi);
  const double c = std::cos(phi);
  return 30.0 * (1.5 * s * s - 0.5) + 20.0 * c * c * std::cos(2.0 * lam) +
         8.0 * std::pow(c, 8) * std::sin(8.0 * lam) +
         3.0 * s * std::pow(c, 30) * std::cos(30.0 * lam) +
         1.0 * std::pow(c, 90) * std::cos(90.0 * lam + 0.3);
}

void print_errors(const char* title, const std::vector<Point> (&sets)[3], const Grid& g) {
  std::printf("\n%s\n\n", title);
  std::printf("| method | dropped rows: max, rms, p99 (m) | dropped columns | cell centres |\n");
  std::printf("|---|---|---|---|\n");
  for (const Method& m : METHODS) {
    const GridSampler sampler(g, m.settings);
    std::printf("| %s |", m.name);
    for (const auto& set : sets) {
      const Errors e = errors_of(sampler, set);
      std::printf(" %.4f, %.4f, %.4f |", e.max, e.rms, e.p99);
    }
    std::printf("\n");
  }
}

// One pass over the points; keeps the best time of the passes so far.
void time_pass(const std::vector<Point>& points, const auto& per_point, double& best) {
  double sink = 0.0;
  const auto start = Clock::now();
  for (const Point& p : points) sink += per_point(p.lat, p.lon);
  best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  if (sink == 1.0) std::puts("");  // keeps the loop
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_interpolation GRID_15.txt [OUT_DIR]\n");
    return 2;
  }
  const Grid fine = load(argv[1]);
  const Grid coarse = decimate(fine);
  std::printf("Grid %s: %d x %d at %g x %g; decimated: %d x %d at %g x %g (%s)\n", argv[1],
              fine.nrow, fine.ncol, fine.dlat, fine.dlon, coarse.nrow, coarse.ncol, coarse.dlat,
              coarse.dlon, covers_all_longitudes(coarse) ? "round the earth" : "not periodic");

  std::vector<Point> sets[3];
  dropped_nodes(fine, sets);
  std::printf("Dropped nodes: %zu on dropped rows, %zu on dropped columns, %zu at cell centres\n",
              sets[0].size(), sets[1].size(), sets[2].size());
  print_errors("Errors at the dropped nodes (max |error|, rms, 99th percentile, metres):", sets,
               coarse);

  // One node in 100 removed; the share of points that keep a value.
  Grid holed = decimate(fine);
  std::mt19937_64 rng(96);
  std::bernoulli_distribution removed(REMOVED_SHARE);
  std::size_t holes = 0;
  for (std::size_t n = 0; n < static_cast<std::size_t>(holed.nrow) * holed.ncol; ++n)
    if (removed(rng)) holed.values[n] = MISSING_VALUE, ++holes;
  std::vector<Point> all;
  for (const auto& set : sets) all.insert(all.end(), set.begin(), set.end());
  std::printf("\nWith %zu of the %d nodes of the 30' grid at -999.99, all dropped nodes:\n\n",
              holes, holed.nrow * holed.ncol);
  std::printf("| method | with a value | max, rms, p99 (m) |\n|---|---|---|\n");
  for (const Method& m : METHODS) {
    const Errors e = errors_of(GridSampler(holed, m.settings), all);
    std::printf("| %s | %.2f %% | %.4f, %.4f, %.4f |\n", m.name,
                100.0 * static_cast<double>(e.valued) / static_cast<double>(e.points), e.max,
                e.rms, e.p99);
  }

  // The smooth field on the same nodes, at random points on the sphere.
  Grid smooth = decimate(fine);
  for (std::int32_t k = 0; k < smooth.nrow; ++k)
    for (std::int32_t j = 0; j < smooth.ncol; ++j)
      smooth.values[static_cast<std::size_t>(smooth.nrow - 1 - k) * smooth.ncol + j] =
          smooth_field(smooth.node_lat(smooth.nrow - k), smooth.node_lon(j + 1));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Point> random_points;
  for (int n = 0; n < SMOOTH_POINTS; ++n) {
    const double lat = std::asin(2.0 * unit(rng) - 1.0) * 180.0 / M_PI;
    const double lon = -180.0 + 360.0 * unit(rng);
    random_points.push_back({lat, lon, smooth_field(lat, lon)});
  }
  std::printf("\nSmooth field (spherical harmonics of degrees 2 to 90) on the 30' nodes, at "
              "%d random points on the sphere:\n\n| method | max, rms, p99 (m) |\n|---|---|\n",
              SMOOTH_POINTS);
  for (const Method& m : METHODS) {
    const Errors e = errors_of(GridSampler(smooth, m.settings), random_points);
    std::printf("| %s | %.2e, %.2e, %.2e |\n", m.name, e.max, e.rms, e.p99);
  }

  // Cost on this thread, over points inside the grid.
  std::vector<Point> timed;
  std::uniform_real_distribution<double> lat(-89.9, 89.9);
  std::uniform_real_distribution<double> lon(-179.9, 179.4);
  for (int n = 0; n < TIMED_POINTS; ++n) timed.push_back({lat(rng), lon(rng), 0.0});
  // Round after round, the floor and then each method, so that a change of
  // the machine's load between them touches every figure alike.
  const CellLookup lookup(coarse);
  constexpr std::size_t METHOD_COUNT = std::size(METHODS);
  double floor = 1e300;
  double best[METHOD_COUNT];
  std::fill(best, best + METHOD_COUNT, 1e300);
  for (int run = 0; run < TIMING_RUNS; ++run) {
    time_pass(timed, [&](double p_lat, double p_lon) {
      CellBounds b;
      const CellCorners c = lookup.find_cell_corners(p_lat, p_lon, b);
      return interpolate_bilinear(p_lat, p_lon, b, c);
    }, floor);
    for (std::size_t m = 0; m < METHOD_COUNT; ++m) {
      const GridSampler sampler(coarse, METHODS[m].settings);
      time_pass(timed, [&](double p_lat, double p_lon) { return sampler.sample(p_lat, p_lon); },
                best[m]);
    }
  }
  std::printf("\nCost on one thread, %d points, best of %d rounds; floor: the classic lookup "
              "and bilinear, %.0f points/s\n\n| method | points/s | time / floor |\n|---|---|---|\n",
              TIMED_POINTS, TIMING_RUNS, TIMED_POINTS / floor);
  for (std::size_t m = 0; m < METHOD_COUNT; ++m)
    std::printf("| %s | %.0f | %.2f |\n", METHODS[m].name, TIMED_POINTS / best[m], best[m] / floor);

  if (argc > 2) {
    const std::string dir = argv[2];
    std::FILE* g = std::fopen((dir + "/grid-30.txt").c_str(), "wb");
    std::FILE* f = std::fopen((dir + "/points.txt").c_str(), "wb");
    if (g == nullptr || f == nullptr) {
      std::perror(argv[2]);
      return 1;
    }
    std::fprintf(g, "%.17g %.17g %.17g %.17g %.17g %.17g\n", coarse.lat1, coarse.lat2, coarse.lon1,
                 coarse.lon2, coarse.dlat, coarse.dlon);
    for (std::int32_t i = 1; i <= coarse.nrow; ++i)
      for (std::int32_t j = 1; j <= coarse.ncol; ++j)
        std::fprintf(g, j % 10 == 0 || j == coarse.ncol ? "%.17g\n" : "%.17g ", coarse.value(i, j));
    // Identifiers of at most six digits, the width of their field.
    for (std::size_t n = 0; n < timed.size(); ++n)
      std::fprintf(f, "%zu %.8f %.8f 0.0 %.3f\n", n % 999999 + 1, timed[n].lat, timed[n].lon,
                   smooth_field(timed[n].lat, timed[n].lon));
    std::fclose(g);
    std::fclose(f);
  }
  return 0;
}
