// The program with --interpolation and --missing-nodes, end to end: each
// method's records are the library's own values for the point's classic
// cell, formatted as every record is; bilinear given is the classic run,
// byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/result_record.hpp"
#include "grid/interpolation.hpp"
#include "grid_in_place.hpp"
#include "run_program.hpp"

namespace quilmeran::testing {
namespace {

// Round the earth every 30 degrees, rows from -60 to 60; one node without
// data at 0, 90.
const std::string GRID_TEXT =
    "-60 60 0 330 30 30\n"
    "1 2 3 4 5 6 7 8 9 10 11 12\n"
    "3 1 4 1 5 9 2 6 5 3 5 8\n"
    "9 7 9 3 2 3 8 4 6 2 6 4\n"
    "3 3 8 -999.99 2 7 9 5 0 2 8 8\n"
    "4 1 9 7 1 6 9 3 9 9 3 7\n";

// The same five rows of twelve values as GRID_TEXT, built in memory. The program reads the text
// and the expected records come from this grid, so a value changed in one must be changed in the
// other. The shape follows from the text's header: -60 to 60 by 30 gives 5 rows, 0 to 330 by 30
// gives 12 columns.
Grid grid_of_text() {
  return make_grid(-60, 0, 30, 30, 5, 12,
                   {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,  //
                    3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8,      //
                    9, 7, 9, 3, 2, 3, 8, 4, 6, 2, 6, 4,      //
                    3, 3, 8, -999.99, 2, 7, 9, 5, 0, 2, 8, 8,  //
                    4, 1, 9, 7, 1, 6, 9, 3, 9, 9, 3, 7});
}

struct Point {
  std::int32_t id;
  // In degrees. The longitude may lie outside the grid's 0 to 330, as 345 and -300 do.
  double lat, lon;
};

// Inside, next to the missing node, next to the first and last meridians,
// on the northern edge, beyond the last meridian (no value without
// --wrap-longitudes), and a turn west.
const Point POINTS[] = {
    {1, 10.5, 100.25}, {2, -20.0, 80.0},  {3, -35.0, 50.0},  {4, 5.0, 10.0},
    {5, 40.0, 320.0},  {6, 60.0, 100.0},  {7, 15.0, 345.0},  {8, 15.0, -300.0},
    {9, -59.0, 1.0},   {10, 44.0, 299.0},
};

std::string points_text() {
  std::string text;
  // std::to_string writes six decimals, so the first line is "1 10.500000 100.250000 12.5 5.25".
  // The last two numbers are the height and the observed value that expected_records sets again by
  // hand; the two places must agree.
  for (const Point& p : POINTS)
    text += std::to_string(p.id) + " " + std::to_string(p.lat) + " " + std::to_string(p.lon) +
            " 12.5 5.25\n";
  return text;
}

// The records the library gives for the points.
std::string expected_records(const InterpolationSettings& settings, bool wrap) {
  const Grid grid = grid_of_text();
  const CellLookup lookup(grid);
  const GridSampler sampler(grid, settings);
  std::string records;
  // The records are joined in the order of POINTS, so the comparison also holds the program to the
  // order of its input.
  for (const Point& p : POINTS) {
    // The points as the file holds them, six decimals.
    const double lat = std::stod(std::to_string(p.lat));
    // Kept apart from the longitude used for the lookup: with wrapping, the cell is sought at the
    // wrapped longitude, but the record still shows the one given.
    const double lon_given = std::stod(std::to_string(p.lon));
    const double lon = wrap ? wrap_longitude(lon_given, grid.lon1) : lon_given;
    CellBounds b;
    // The lookup has to come before the sampler, which takes both the bounds and the corners of
    // the cell.
    const CellCorners c = lookup.find_cell_corners(lat, lon, b);
    double v = 0.0;
    ResultRecord r;
    r.id = p.id;
    r.lat = lat;
    r.lon = lon_given;
    r.height = 12.5;
    r.observed = 5.25;
    // A point without a value still gets its record, with MISSING_VALUE in place of the
    // interpolated value.
    r.interpolated = sampler.value_in_cell(lat, lon, b, c, v) ? v : MISSING_VALUE;
    r.difference = r.observed - r.interpolated;
    char out[RESULT_RECORD_BYTES];
    format_result_record(r, out);
    // Appended by its fixed length, so the buffer needs no terminating null.
    records.append(out, RESULT_RECORD_BYTES);
  }
  return records;
}

// The options go before the file names. Each run in a folder writes the same out.txt, so a caller
// must read it before the next run.
ProgramRun run_with(const TempFolder& dir, std::vector<std::string> args) {
  RunOptions options;
  args.insert(args.end(), {"-q", "grid.txt", "pts.txt", "out.txt"});
  options.args = args;
  return run_program(dir.path(), "", options);
}

TEST(InterpolationRun, EachMethodWritesTheLibrarysValues) {
  TempFolder dir;
  dir.write("grid.txt", GRID_TEXT);
  dir.write("pts.txt", points_text());
  const ProgramRun classic = run_with(dir, {});
  // Fatal, because the classic run is what the cases below are measured against.
  ASSERT_EQ(classic.exit_status, 0) << classic.err;
  const std::string classic_records = dir.read("out.txt");
  ASSERT_EQ(classic_records, expected_records({}, false));

  // The settings and the wrap flag are what the arguments should come to. In the last row
  // --interpolation is given twice, and the later value, biquadratic, is expected to win.
  struct Case {
    std::vector<std::string> args;
    InterpolationSettings settings;
    bool wrap;
  } cases[] = {
      {{"--interpolation", "bilinear"}, {}, false},
      {{"--interpolation", "bilinear", "--missing-nodes", "none"}, {}, false},
      {{"--interpolation", "nearest"}, {Interpolation::nearest, MissingNodes::none}, false},
      {{"--interpolation", "biquadratic"}, {Interpolation::biquadratic, MissingNodes::none}, false},
      {{"--interpolation", "bicubic"}, {Interpolation::bicubic, MissingNodes::none}, false},
      {{"--missing-nodes", "renormalise"}, {Interpolation::bilinear, MissingNodes::renormalise},
       false},
      {{"--wrap-longitudes", "--interpolation", "bicubic"},
       {Interpolation::bicubic, MissingNodes::none}, true},
      {{"--interpolation", "nearest", "--interpolation", "biquadratic", "--wrap-longitudes"},
       {Interpolation::biquadratic, MissingNodes::none}, true},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const ProgramRun run = run_with(dir, c.args);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    const std::string records = dir.read("out.txt");
    EXPECT_EQ(records, expected_records(c.settings, c.wrap));
    // Bilinear given, in any spelling, is the classic run.
    if (c.settings.method == Interpolation::bilinear &&
        c.settings.missing_nodes == MissingNodes::none) {
      EXPECT_EQ(records, classic_records);
      EXPECT_EQ(run.out, classic.out);
      EXPECT_EQ(run.err, classic.err);
    } else {
      // Shows that the option has an effect. If the library ignored its settings, the program and
      // expected_records would still agree with each other, and only this line would fail. POINTS
      // must therefore hold at least one point that tells each method from the classic run.
      EXPECT_NE(records, classic_records);
    }
  }
}

// Both input files are in place, so the refusal can come only from the options.
TEST(InterpolationRun, WrongValuesAreWrongCommandLines) {
  TempFolder dir;
  dir.write("grid.txt", GRID_TEXT);
  dir.write("pts.txt", points_text());
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--interpolation", "cubic"},
       "quilmeran: option '--interpolation' takes nearest, bilinear, biquadratic or bicubic, not "
       "'cubic'; see 'quilmeran --help'\n"},
      {{"--missing-nodes", "renormalize"},
       "quilmeran: option '--missing-nodes' takes none or renormalise, not 'renormalize'; see "
       "'quilmeran --help'\n"},
      {{"--interpolation", "nearest", "--missing-nodes", "renormalise"},
       "quilmeran: --missing-nodes renormalise goes with --interpolation bilinear only, not with "
       "nearest; see 'quilmeran --help'\n"},
      {{"--missing-nodes", "renormalise", "--interpolation", "bicubic"},
       "quilmeran: --missing-nodes renormalise goes with --interpolation bilinear only, not with "
       "bicubic; see 'quilmeran --help'\n"},
      {{"--interpolation"}, "quilmeran: option '--interpolation' needs a value; see 'quilmeran "
                            "--help'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    RunOptions options;
    options.args = c.args;
    // The case with the option alone gets no file names: "grid.txt" would otherwise stand where
    // the option's value belongs, and the message would no longer be the one about a needed value.
    if (c.args.size() > 1) options.args.insert(options.args.end(), {"grid.txt", "pts.txt", "o.txt"});
    const ProgramRun run = run_program(dir.path(), "", options);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
    // The command line must be refused before an output file is made.
    EXPECT_FALSE(dir.exists("o.txt"));
  }
}

}  // namespace
}  // namespace quilmeran::testing
