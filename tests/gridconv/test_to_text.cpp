// to-text: each kind of source gives the text grid of its own nodes, which
// the program loads with the same values; sources that are no regular
// latitude/longitude grid are refused and leave no output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "grid/grid.hpp"
#include "grid_files.hpp"
#include "gridconv/text_grid.hpp"
#include "io/unit.hpp"

namespace quilmeran::testing {
namespace {

using namespace quilmeran::gridconv;

namespace fs = std::filesystem;

// The ISG header that GDAL reads: lat min to lon max bound the cells, whose
// centres are the nodes.
const std::string ISG_TEXT =
    "begin_of_head ================================================\n"
    "model name     : TEST\n"
    "lat min        :    49.750000\n"
    "lat max        :    51.250000\n"
    "lon min        :     9.750000\n"
    "lon max        :    11.750000\n"
    "delta lat      :     0.500000\n"
    "delta lon      :     0.500000\n"
    "nrows          :          3\n"
    "ncols          :          4\n"
    "nodata         :  -9999.0000\n"
    "ISG format     :        2.0\n"
    "end_of_head ==================================================\n"
    "    1.5000     2.2500    -3.1250     4.0000\n"
    "    5.1000     6.2000 -9999.0000     8.3000\n"
    "    9.9900   -10.0100    11.5000    12.7500\n";

struct Source {
  const char* name;
  const char* file;
  // Writes the 3 x 4 grid of NODE_VALUES in this kind of file.
  std::function<bool(const fs::path&)> make;
};

const Source SOURCES[] = {
    {"GeoTIFF with area pixels: nodes at the pixel centres", "area.tif",
     [](const fs::path& f) { return write_raster(f, RasterLayout{}); }},
    {"GeoTIFF with point pixels: the tie point is the first node", "point.tif",
     [](const fs::path& f) {
       RasterLayout layout;
       const double gt[6] = {10.0, 0.5, 0.0, 51.0, 0.0, -0.5};
       std::copy(gt, gt + 6, layout.gt);
       layout.pixel_is_point = true;
       return write_raster(f, layout);
     }},
    {"GTX: the header's first node", "grid.gtx",
     [](const fs::path& f) {
       std::vector<float> values = NODE_VALUES;
       values[6] = -88.8888f;  // the format's own nodata value
       write_gtx(f, 50.0, 10.0, 0.5, 0.5, values, ROWS, COLS);
       return true;
     }},
    {"ISG: the centres of the cells of its extent", "grid.isg",
     [](const fs::path& f) {
       std::ofstream(f, std::ios::binary) << ISG_TEXT;
       return true;
     }},
    {"netCDF: its coordinate variables", "grid.nc",
     [](const fs::path& f) {
       RasterLayout layout;
       layout.driver = "netCDF";
       return write_raster(f, layout);
     }},
};

void PrintTo(const Source& s, std::ostream* os) { *os << s.name; }

class ToText : public ::testing::TestWithParam<Source> {};

TEST_P(ToText, GivesTheNodesAndTheProgramLoadsTheirValues) {
  TempFolder folder;
  ASSERT_TRUE(GetParam().make(folder.path() / GetParam().file)) << "GDAL cannot write it";
  const CommandResult r = run_grid_tool(folder.path(), {"to-text", GetParam().file, "grid.txt"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(folder.read("grid.txt"), NODE_TEXT_OF_FLOATS);

  // The loader's values are the raster's own, node by node.
  Grid grid;
  UnitTable units;
  load_text_grid(units, (folder.path() / "grid.txt").string(), grid);
  ASSERT_EQ(grid.nrow, ROWS);
  ASSERT_EQ(grid.ncol, COLS);
  for (int i = 1; i <= ROWS; ++i)
    for (int j = 1; j <= COLS; ++j) {
      const float node = NODE_VALUES[static_cast<std::size_t>((i - 1) * COLS + j - 1)];
      EXPECT_EQ(grid.value(i, j), node == NODATA ? -999.99 : static_cast<double>(node)) << i << j;
    }

  // The program at the corners it can reach and beside the nodata node:
  // a point on a node takes that node's value; the northern row and the
  // eastern column are the grid's edges, whose points have no value.
  const std::vector<std::string> values = interpolated_by_program(
      folder, "grid.txt",
      "1 50.0 10.0 0 0\n2 50.25 10.25 0 0\n3 50.5 10.0 0 0\n4 50.5 10.5 0 0\n"
      "5 51.0 10.0 0 0\n6 50.0 11.5 0 0\n");
  EXPECT_EQ(values, (std::vector<std::string>{"   9.990", "   2.820", "   5.100", "-999.990",
                                              "-999.990", "-999.990"}));
}

INSTANTIATE_TEST_SUITE_P(Sources, ToText, ::testing::ValuesIn(SOURCES),
                         [](const auto& p) { return case_name_of(p.param.file); });

// A global grid of 12 columns of 30 degrees: --wrap repeats the first column
// at lon1 + 360, ten values a line, each row on lines of its own.
TEST(ToTextWrap, AddsTheColumnAtLon1Plus360) {
  TempFolder folder;
  RasterLayout layout;
  layout.rows = 2;
  layout.cols = 12;
  layout.values.clear();
  for (int k = 0; k < 24; ++k) layout.values.push_back(static_cast<float>(k) + 0.5f);
  const double gt[6] = {-195.0, 30.0, 0.0, 105.0, 0.0, -30.0};  // nodes -180..150, 90 and 60
  std::copy(gt, gt + 6, layout.gt);
  layout.nodata.reset();
  ASSERT_TRUE(write_raster(folder.path() / "globe.tif", layout));

  CommandResult r = run_grid_tool(folder.path(), {"to-text", "globe.tif", "wrapped.txt", "--wrap"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(folder.read("wrapped.txt"),
            "60 90 -180 180 30 30\n"
            "0.5 1.5 2.5 3.5 4.5 5.5 6.5 7.5 8.5 9.5\n10.5 11.5 0.5\n"
            "12.5 13.5 14.5 15.5 16.5 17.5 18.5 19.5 20.5 21.5\n22.5 23.5 12.5\n");

  // Near the seam on either side the program now has a value.
  const std::vector<std::string> values = interpolated_by_program(
      folder, "wrapped.txt", "1 60.0 165.0 0 0\n2 60.0 -180.0 0 0\n");
  EXPECT_EQ(values, (std::vector<std::string>{"  18.000", "  12.500"}));

  // Without --wrap, no column is added.
  r = run_grid_tool(folder.path(), {"to-text", "globe.tif", "open.txt"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(folder.read("open.txt").substr(0, 21), "60 90 -180 150 30 30\n");

  // --decimals writes fixed decimals instead of the shortest form.
  r = run_grid_tool(folder.path(), {"to-text", "globe.tif", "fixed.txt", "--decimals", "3"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(folder.read("fixed.txt").substr(21, 20), "0.500 1.500 2.500 3.");
}

struct Refusal {
  const char* name;
  std::function<void(RasterLayout&)> change;
  std::vector<std::string> options;
  const char* message;  // a part of the one line on standard error
};

const Refusal REFUSALS[] = {
    {"projected", [](RasterLayout& s) { s.epsg = 32632; }, {},
     "is not in geographic coordinates (WGS 84 / UTM zone 32N)"},
    {"no_coordinate_system", [](RasterLayout& s) { s.epsg = 0; }, {},
     "has no coordinate reference system"},
    {"rotated", [](RasterLayout& s) { s.gt[2] = 0.01; }, {},
     "is not a regular latitude/longitude grid (rotated or sheared pixels)"},
    {"float_of_minus_999_99", [](RasterLayout& s) { s.values[5] = -999.99f; }, {},
     "the value at latitude 50.5, longitude 10.5 (row 2 from the north, column 2) is "
     "-999.989990234375, the 32-bit float of -999.99, the program's missing value, but not the "
     "raster's nodata value"},
    {"real_minus_999_99",
     [](RasterLayout& s) {
       s.type = GDT_Float64;
       s.values[5] = -999.99;
     },
     {},
     "the value at latitude 50.5, longitude 10.5 (row 2 from the north, column 2) is -999.99, "
     "which the program reads as a missing node"},
    {"decimals_round_to_minus_999_99", [](RasterLayout& s) { s.values[0] = -999.991f; },
     {"--decimals", "2"}, "(row 1 from the north, column 1) is -999.99"},
    {"wrap_not_global", [](RasterLayout&) {}, {"--wrap"},
     "--wrap needs a grid that spans the globe in longitude, but its 4 columns of 0.5 degrees "
     "span 2 degrees"},
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class ToTextRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(ToTextRefuses, WithOneLineAndTheOutputAsItWas) {
  TempFolder folder;
  RasterLayout layout;
  GetParam().change(layout);
  ASSERT_TRUE(write_raster(folder.path() / "in.tif", layout));
  folder.write("out.txt", "an older grid\n");
  std::vector<std::string> args = {"to-text", "in.tif", "out.txt"};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  const CommandResult r = run_grid_tool(folder.path(), args);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err.rfind("quilmeran-grid: error: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(folder.read("out.txt"), "an older grid\n");
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder.path())) files += entry.exists();
  EXPECT_EQ(files, 2u) << "a partial file was left";
}

INSTANTIATE_TEST_SUITE_P(Sources, ToTextRefuses, ::testing::ValuesIn(REFUSALS),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quilmeran::testing
