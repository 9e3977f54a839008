// A real model: EGM96 15' from proj-data through to-text --wrap and the
// program, against PROJ's own bilinear value at the same points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "grid_files.hpp"

namespace quilmeran::testing {
namespace {

const std::filesystem::path EGM96 = "/usr/share/proj/egm96_15.gtx";

// How far the program's value, printed with 3 decimals, may lie from PROJ's:
// half its last digit, since the text grid holds the model's own values.
constexpr double TOLERANCE = 0.0005 + 1e-9;

struct Point {
  double lat;
  double lon;
};

// Points all over the globe, the same every run, with the seam, the poles
// and the nodes beside them.
std::vector<Point> test_points() {
  std::vector<Point> points;
  std::uint64_t state = 12345;
  auto uniform = [&state](double lo, double hi) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return lo + (hi - lo) * static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (int k = 0; k < 3000; ++k) points.push_back({uniform(-90.0, 90.0), uniform(-180.0, 180.0)});
  for (double lat : {-90.0, -89.9, -89.875, 0.0, 45.3, 89.75, 89.8, 89.99, 89.999999})
    for (double lon : {-180.0, -179.999, -179.875, 0.0, 179.75, 179.8, 179.9, 179.999, 179.999999})
      points.push_back({lat, lon});
  return points;
}

TEST(Egm96, AgreesWithProjAtEveryPoint) {
  if (!std::filesystem::exists(EGM96)) GTEST_SKIP() << EGM96 << " is absent (Debian: proj-data)";
  if (!have_program("cct")) GTEST_SKIP() << "cct is not installed (Debian: proj-bin)";
  TempFolder folder;
  const CommandResult r =
      run_grid_tool(folder.path(), {"to-text", EGM96.string(), "egm96.txt", "--wrap"});
  ASSERT_EQ(r.exit_status, 0) << r.err;

  const std::vector<Point> points = test_points();
  std::string point_file, cct_input;
  char line[128];
  for (std::size_t k = 0; k < points.size(); ++k) {
    std::snprintf(line, sizeof line, "%zu %.9f %.9f 0 0\n", k + 1, points[k].lat, points[k].lon);
    point_file += line;
    std::snprintf(line, sizeof line, "%.9f %.9f 0 0\n", points[k].lon, points[k].lat);
    cct_input += line;
  }
  const std::vector<std::string> ours = interpolated_by_program(folder, "egm96.txt", point_file);
  ASSERT_EQ(ours.size(), points.size());

  folder.write("points.cct", cct_input);
  const CommandResult proj = run_command(
      "PROJ_NETWORK=OFF cct -d 9 +proj=vgridshift +grids=" + EGM96.filename().string() +
          " +multiplier=1 points.cct",
      folder.path());
  ASSERT_EQ(proj.exit_status, 0) << proj.err;
  std::istringstream theirs(proj.out);
  double max_difference = 0.0;
  for (std::size_t k = 0; k < points.size(); ++k) {
    double lon = 0, lat = 0, height = 0, time = 0;
    ASSERT_TRUE(theirs >> lon >> lat >> height >> time) << "cct line " << k + 1;
    const double value = std::stod(ours[k]);
    const double difference = std::fabs(value - height);
    max_difference = std::max(max_difference, difference);
    EXPECT_LE(difference, TOLERANCE) << "at " << points[k].lat << ", " << points[k].lon
                                     << ": program " << ours[k] << ", PROJ " << height;
  }
  std::cout << "[ info ] " << points.size() << " points, largest difference from PROJ "
            << max_difference << " m\n";
}

// `sample` reads the GTX file itself, a 360-degree grid without a repeated
// column: PROJ's value to 1e-9 m wherever both give one, across the seam
// and at both poles too.
TEST(Egm96, SampledDirectlyAgreesWithProjToANanometre) {
  if (!std::filesystem::exists(EGM96)) GTEST_SKIP() << EGM96 << " is absent (Debian: proj-data)";
  if (!have_program("cct")) GTEST_SKIP() << "cct is not installed (Debian: proj-bin)";
  TempFolder folder;
  const std::vector<Point> points = test_points();
  std::string input;
  char line[128];
  for (const Point& p : points) {
    std::snprintf(line, sizeof line, "%.9f %.9f 0 0\n", p.lon, p.lat);
    input += line;
  }
  folder.write("points.txt", input);
  const CommandResult ours =
      run_grid_tool(folder.path(), {"sample", EGM96.string(), "points.txt"});
  ASSERT_EQ(ours.exit_status, 0) << ours.err;
  const CommandResult proj = run_command(
      "PROJ_NETWORK=OFF cct -d 12 +proj=vgridshift +grids=" + EGM96.filename().string() +
          " +multiplier=1 points.txt",
      folder.path());
  ASSERT_EQ(proj.exit_status, 0) << proj.err;
  std::istringstream a(ours.out);
  std::istringstream b(proj.out);
  std::size_t compared = 0;
  for (std::size_t k = 0; k < points.size(); ++k) {
    std::string lon, lat, h, t, value;
    ASSERT_TRUE(a >> lon >> lat >> h >> t >> value) << "line " << k + 1;
    std::string theirs[4];
    ASSERT_TRUE(b >> theirs[0] >> theirs[1] >> theirs[2] >> theirs[3]) << "cct line " << k + 1;
    const double height = std::strtod(theirs[2].c_str(), nullptr);
    if (value == "NaN" || !std::isfinite(height) || std::fabs(height) > 1e6) continue;
    ++compared;
    EXPECT_LE(std::fabs(std::stod(value) - height), 1e-9)
        << "at " << points[k].lat << ", " << points[k].lon << ": " << value << ", PROJ "
        << theirs[2];
  }
  EXPECT_GT(compared, points.size() * 9 / 10);
}

// The grid's northern row and its wrapped eastern column are its edges:
// a point exactly on them has no value in the program, as on every grid.
TEST(Egm96, PointsOnTheNorthPoleAndOnLongitude180AreEdges) {
  if (!std::filesystem::exists(EGM96)) GTEST_SKIP() << EGM96 << " is absent (Debian: proj-data)";
  TempFolder folder;
  const CommandResult r =
      run_grid_tool(folder.path(), {"to-text", EGM96.string(), "egm96.txt", "--wrap"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(interpolated_by_program(folder, "egm96.txt", "1 90 10 0 0\n2 10 180 0 0\n"),
            (std::vector<std::string>{"-999.990", "-999.990"}));
}

}  // namespace
}  // namespace quilmeran::testing
