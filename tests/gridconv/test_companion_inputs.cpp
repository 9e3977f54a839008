// The companions on inputs as users bring them, through the real
// executables: rasters counted from another prime meridian, beyond the
// poles or at them through the rounding of a geotransform, without a
// coordinate system or of several variables; a 32-bit
// value whose shortest text is another double; a colour range beyond what a
// record holds; records beyond a grid's longitudes on the report's map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <regex>
#include <sstream>

#include "grid/grid.hpp"
#include "grid/interpolate.hpp"
#include "grid_files.hpp"
#include "gridconv/text_grid.hpp"
#include "io/unit.hpp"

namespace quilmeran::testing {
namespace {

using namespace quilmeran::gridconv;

namespace fs = std::filesystem;

const std::string GRID_TOOL = QUILMERAN_GRID_EXE;
const std::string PROGRAM = QUILMERAN_EXE;
const std::string REPORT = QUILMERAN_REPORT_EXE;
const fs::path EXAMPLES = fs::path(QUILMERAN_SOURCE_DIR) / "examples";

// A command line of words, each quoted; the first is the executable.
std::string command_line(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& w : words) {
    if (!line.empty()) line += ' ';
    line += shell_quoted(w);
  }
  return line;
}

CommandResult run_in(const TempFolder& folder, const std::vector<std::string>& words) {
  return run_command(command_line(words), folder.path());
}

// A VRT that gives the raster of `source` another coordinate system, as
// gdal_translate -of VRT -a_srs writes one.
void write_vrt(const TempFolder& folder, const std::string& name, const std::string& source,
               const std::string& srs) {
  folder.write(name, "<VRTDataset rasterXSize=\"4\" rasterYSize=\"3\">\n"
                     "  <SRS>" + srs + "</SRS>\n"
                     "  <GeoTransform>9.75, 0.5, 0, 51.25, 0, -0.5</GeoTransform>\n"
                     "  <VRTRasterBand dataType=\"Float32\" band=\"1\">\n"
                     "    <SimpleSource><SourceFilename relativeToVRT=\"1\">" + source +
                     "</SourceFilename><SourceBand>1</SourceBand></SimpleSource>\n"
                     "  </VRTRasterBand>\n</VRTDataset>\n");
}

void write_layout(const TempFolder& folder, const std::string& name,
                  const std::function<void(RasterLayout&)>& change) {
  RasterLayout layout;
  if (name.ends_with(".nc")) layout.driver = "netCDF";
  change(layout);
  ASSERT_TRUE(write_raster(folder.path() / name, layout)) << "GDAL cannot write " << name;
}

// A result file of the program: points of 0 to 360 on a grid of -180 to
// 180, looked up modulo 360.
void write_wrapped_result(const TempFolder& folder) {
  folder.write("globe.txt",
               "-10 10 -180 180 10 60\n"
               "1 2 3 4 5 6 7\n1 2 3 4 5 6 7\n1 2 3 4 5 6 7\n");
  folder.write("points.txt", "1 0 10 0 3\n2 0 200 0 4\n3 5 350 0 8\n");
  const CommandResult r =
      run_in(folder, {PROGRAM, "-q", "--wrap-longitudes", "globe.txt", "points.txt", "r.txt"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
}

void write_example_result(const TempFolder& folder) {
  const CommandResult r = run_in(folder, {PROGRAM, "-q", (EXAMPLES / "grid.txt").string(),
                                          (EXAMPLES / "points.txt").string(), "r.txt"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
}

// A text grid of nodes at latitudes -90 to 90 every 1/6 degree (the
// steps of the benchmark's medium grid), written as a GTX by from-text.
void write_pole_to_pole_gtx(const TempFolder& folder) {
  std::string text = "-90 90 0 1 0.16666666666666666 0.5\n";
  for (int row = 0; row < 1081; ++row) text += "1.5 2.5 3.5\n";
  folder.write("pole.txt", text);
  const CommandResult r = run_in(folder, {GRID_TOOL, "from-text", "pole.txt", "pole.gtx"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
}
const std::string HEADER_OF_POLE_TO_POLE =
    "-89.99999999999997 90.00000000000001 0 1 0.16666666666666666 0.5";

// Every mark of a point on the map lies within the grid's outline.
void expect_marks_on_the_grid(const TempFolder& folder) {
  const std::string page = folder.read("r.html");
  std::smatch outline;
  ASSERT_TRUE(std::regex_search(page, outline,
                                std::regex("<rect x=\"([-0-9.]+)\" y=\"[-0-9.]+\" width=\"([0-9.]+)\""
                                           "[^>]*stroke-dasharray")))
      << "no grid outline";
  const double left = std::stod(outline[1]), right = left + std::stod(outline[2]);
  const std::regex circle("<circle cx=\"([-0-9.]+)\"");
  int marks = 0;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), circle);
       it != std::sregex_iterator(); ++it, ++marks) {
    const double x = std::stod((*it)[1]);
    EXPECT_TRUE(x >= left - 0.05 && x <= right + 0.05) << x << " not in " << left << " to " << right;
  }
  EXPECT_EQ(marks, 3);
  // The tables show the records as they are.
  EXPECT_NE(page.find("200.00000000"), std::string::npos);
  EXPECT_NE(page.find("350.00000000"), std::string::npos);
  EXPECT_NE(page.find("2 points whose longitudes lie outside the grid's are drawn whole turns"),
            std::string::npos);
}

// A 32-bit value whose shortest text (70.8185) reads as another double,
// among nodes of a 3 x 3 GTX, north first.
const std::vector<float> CLOSE_VALUES = {70.81849f, 70.8184967f, 70.818504f,
                                         70.8184967f, 70.8184967f, 70.8185f,
                                         70.81848f, 70.8184967f, 70.818497f};

struct Point {
  double lat, lon;
};
const Point AROUND[] = {{50.5, 10.5},  {50.5, 10.25}, {50.25, 10.5}, {50.7, 10.3},
                        {50.1, 10.9},  {50.5, 10.0},  {50.0, 10.5},  {50.999, 10.001}};

// The program's values at points around the value, against PROJ's: the
// program's interpolation of the text grid that to-text wrote (its own
// loader and interpolation) agrees to 1e-9, and its printed value is PROJ's
// value rounded to three decimals.
void expect_values_of_proj(const TempFolder& folder) {
  if (!have_program("cct")) GTEST_SKIP() << "cct is not installed (Debian: proj-bin)";
  std::string points, cct_input;
  char line[128];
  int id = 0;
  for (const Point& p : AROUND) {
    std::snprintf(line, sizeof line, "%d %.9f %.9f 0 0\n", ++id, p.lat, p.lon);
    points += line;
    std::snprintf(line, sizeof line, "%.9f %.9f 0 0\n", p.lon, p.lat);
    cct_input += line;
  }
  const std::vector<std::string> printed = interpolated_by_program(folder, "close.txt", points);
  ASSERT_EQ(printed.size(), std::size(AROUND));
  folder.write("points.cct", cct_input);
  const CommandResult proj = run_command(
      "PROJ_NETWORK=OFF cct -d 12 +proj=vgridshift " +
          shell_quoted("+grids=" + (folder.path() / "close.gtx").string()) +
          " +multiplier=1 points.cct",
      folder.path());
  ASSERT_EQ(proj.exit_status, 0) << proj.err;

  Grid grid;
  UnitTable units;
  load_text_grid(units, (folder.path() / "close.txt").string(), grid);
  const CellLookup lookup(grid);
  std::istringstream theirs(proj.out);
  for (std::size_t k = 0; k < std::size(AROUND); ++k) {
    SCOPED_TRACE(std::to_string(AROUND[k].lat) + ", " + std::to_string(AROUND[k].lon));
    double lon = 0, lat = 0, height = 0, time = 0;
    ASSERT_TRUE(theirs >> lon >> lat >> height >> time) << proj.out;
    CellBounds bounds;
    const CellCorners corners = lookup.find_cell_corners(AROUND[k].lat, AROUND[k].lon, bounds);
    const double ours = interpolate_bilinear(AROUND[k].lat, AROUND[k].lon, bounds, corners);
    EXPECT_NEAR(ours, height, 1e-9);
    std::snprintf(line, sizeof line, "%8.3f", height);
    EXPECT_EQ(printed[k], line);
  }
}

struct Row {
  const char* name;
  std::function<void(const TempFolder&)> make;
  std::vector<std::string> command;  // the first word: GRID_TOOL or REPORT
  int status;
  const char* err;  // a part of the one line on standard error; "" for none
  std::function<void(const TempFolder&)> check;
};

const Row ROWS_OF_INPUTS[] = {
    // A raster on another prime meridian: every value would land that far off.
    {"ferro_vrt",
     [](const TempFolder& f) {
       write_layout(f, "wgs84.tif", [](RasterLayout&) {});
       write_vrt(f, "ferro.vrt", "wgs84.tif", "EPSG:4805");
     },
     {GRID_TOOL, "to-text", "ferro.vrt", "out.txt"}, 1,
     "ferro.vrt: its longitudes are counted from the prime meridian Ferro, at longitude "
     "-17.666666666666664 from Greenwich",
     nullptr},
    {"jakarta_geotiff",
     [](const TempFolder& f) { write_layout(f, "jakarta.tif", [](RasterLayout& l) { l.epsg = 4813; }); },
     {GRID_TOOL, "info", "jakarta.tif"}, 1,
     "jakarta.tif: its longitudes are counted from the prime meridian Jakarta, at longitude 106.807719",
     nullptr},
    // Nodes at latitudes 93.5 to 94.5.
    {"beyond_the_pole",
     [](const TempFolder& f) {
       write_layout(f, "north.tif", [](RasterLayout& l) { l.gt[3] = 94.75; });
     },
     {GRID_TOOL, "to-text", "north.tif", "out.txt"}, 1,
     "north.tif: its nodes reach latitudes 93.5 to 94.5, beyond 90 degrees", nullptr},
    // A grid from pole to pole in steps of 1/6 degree, made a GTX: its
    // corner and pixel size bring the nodes back a few ulps beyond the poles.
    {"pole_to_pole_gtx", write_pole_to_pole_gtx, {GRID_TOOL, "to-text", "pole.gtx", "out.txt"}, 0,
     "",
     [](const TempFolder& f) {
       const std::string text = f.read("out.txt");
       EXPECT_EQ(text.substr(0, text.find('\n')), HEADER_OF_POLE_TO_POLE);
     }},
    // A netCDF grid as GMT writes it: no coordinate system.
    {"no_crs_names_the_option",
     [](const TempFolder& f) { write_layout(f, "gmt.nc", [](RasterLayout& l) { l.epsg = 0; }); },
     {GRID_TOOL, "to-text", "gmt.nc", "out.txt"}, 1,
     "gmt.nc: has no coordinate reference system, so its nodes have no latitude and longitude; "
     "--assume-geographic takes its coordinates as longitude and latitude in degrees",
     nullptr},
    {"no_crs_assumed_geographic",
     [](const TempFolder& f) { write_layout(f, "gmt.nc", [](RasterLayout& l) { l.epsg = 0; }); },
     {GRID_TOOL, "to-text", "gmt.nc", "out.txt", "--assume-geographic"}, 0, "",
     [](const TempFolder& f) { EXPECT_EQ(f.read("out.txt"), NODE_TEXT_OF_FLOATS); }},
    {"no_crs_sampled_as_geographic",
     [](const TempFolder& f) {
       write_layout(f, "gmt.nc", [](RasterLayout& l) { l.epsg = 0; });
       f.write("points.txt", "10 51\n");
     },
     {GRID_TOOL, "sample", "gmt.nc", "points.txt", "-o", "out.txt", "--assume-geographic"}, 0, "",
     [](const TempFolder& f) { EXPECT_EQ(f.read("out.txt"), "10 51 1.5\n"); }},
    {"no_crs_beyond_degrees",
     [](const TempFolder& f) {
       write_layout(f, "metres.nc", [](RasterLayout& l) {
         l.epsg = 0;
         const double gt[6] = {500000.0, 1000.0, 0.0, 5600000.0, 0.0, -1000.0};
         std::copy(gt, gt + 6, l.gt);
       });
     },
     {GRID_TOOL, "info", "metres.nc", "--assume-geographic"}, 1,
     "metres.nc: has no coordinate reference system, and its nodes (longitudes 500500 to 503500, "
     "latitudes 5597500 to 5599500) are not within longitudes -360 to 360 and latitudes -90 to 90",
     nullptr},
    // A file of several variables: its subdatasets, the first ten named.
    {"subdatasets_named",
     [](const TempFolder& f) { write_layout(f, "two.nc", [](RasterLayout& l) { l.bands = 2; }); },
     {GRID_TOOL, "to-text", "two.nc", "out.txt"}, 1,
     "two.nc: holds no band of its own but subdatasets; give one of them as the file: "
     "NETCDF:\"two.nc\":Band1, NETCDF:\"two.nc\":Band2",
     nullptr},
    {"subdatasets_ten_of_twelve",
     [](const TempFolder& f) { write_layout(f, "many.nc", [](RasterLayout& l) { l.bands = 12; }); },
     {GRID_TOOL, "to-text", "many.nc", "out.txt"}, 1,
     "NETCDF:\"many.nc\":Band9, NETCDF:\"many.nc\":Band10 (and 2 more)", nullptr},
    {"subdataset_given",
     [](const TempFolder& f) { write_layout(f, "many.nc", [](RasterLayout& l) { l.bands = 12; }); },
     {GRID_TOOL, "to-text", "NETCDF:\"many.nc\":Band12", "out.txt"}, 0, "",
     [](const TempFolder& f) { EXPECT_EQ(f.read("out.txt"), NODE_TEXT_OF_FLOATS); }},
    // The text of a 32-bit value is the double it is.
    {"value_of_its_own_double",
     [](const TempFolder& f) {
       write_gtx(f.path() / "close.gtx", 50.0, 10.0, 0.5, 0.5, CLOSE_VALUES, 3, 3);
     },
     {GRID_TOOL, "to-text", "close.gtx", "close.txt"}, 0, "",
     [](const TempFolder& f) {
       EXPECT_NE(f.read("close.txt").find(" 70.81849670410156 "), std::string::npos)
           << f.read("close.txt");
       expect_values_of_proj(f);
     }},
    // The colour range: up to the largest difference a record holds.
    {"range_beyond_a_record", write_example_result, {REPORT, "r.txt", "--range", "1e308"}, 2,
     "option '--range' needs a number of metres from 0.001 to 9999, not '1e308'", nullptr},
    {"range_10000", write_example_result, {REPORT, "r.txt", "--range", "10000"}, 2,
     "needs a number of metres from 0.001 to 9999", nullptr},
    {"range_9999", write_example_result, {REPORT, "r.txt", "--range", "9999"}, 0, "",
     [](const TempFolder& f) {
       EXPECT_NE(f.read("r.html").find("Colours from &#8722;9999"), std::string::npos);
     }},
    // Records of 0 to 360 on a grid of -180 to 180 are drawn where they
    // were looked up.
    {"longitudes_onto_the_grid", write_wrapped_result, {REPORT, "r.txt", "--grid", "globe.txt"}, 0,
     "", expect_marks_on_the_grid},
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class CompanionInputs : public ::testing::TestWithParam<Row> {};

TEST_P(CompanionInputs, AreTakenOrRefusedInOneLine) {
  const Row& row = GetParam();
  TempFolder folder;
  row.make(folder);
  if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
  const CommandResult r = run_in(folder, row.command);
  EXPECT_EQ(r.exit_status, row.status) << r.err;
  if (*row.err == '\0') {
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_NE(r.err.find(row.err), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(folder.exists("out.txt"));
  }
  if (row.check) row.check(folder);
}

INSTANTIATE_TEST_SUITE_P(Rows, CompanionInputs, ::testing::ValuesIn(ROWS_OF_INPUTS),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quilmeran::testing
