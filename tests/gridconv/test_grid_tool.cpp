// The command line, info and the manual page of quilmeran-grid.
#include <gtest/gtest.h>

#include "grid_files.hpp"

namespace quilmeran::testing {
namespace {

// Both kinds of input must end with this same text, so it is kept once and each test puts its own
// opening lines before it. The counts follow from the header: (51 - 50) / 0.5 + 1 = 3 rows and
// (11.5 - 10) / 0.5 + 1 = 4 columns. A change to the shared sample grid has to be carried over
// here.
const std::string NODE_SUMMARY =
    "header: 50 51 10 11.5 0.5 0.5\n"
    "rows x columns: 3 x 4 = 12 nodes\n"
    "southern row: 50, northern row: 51\n"
    "western column: 10, eastern column: 11.5\n"
    "values: -10.01 to 12.75\n"
    "missing nodes: 1\n"
    "aligned to its spacing: yes\n"
    "global in longitude: no\n";

TEST(Info, RasterAndTextGridTellTheSame) {
  TempFolder folder;
  ASSERT_TRUE(write_raster(folder.path() / "grid.tif", RasterLayout{}));
  folder.write("grid.txt", NODE_TEXT);
  CommandResult r = run_grid_tool(folder.path(), {"info", "grid.tif"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "file: grid.tif\n"
                   "format: GTiff (GeoTIFF), band 1 of 1, Float32, nodata -32768\n"
                   "nodes: the centres of the pixels of GDAL's geotransform\n" +
                       NODE_SUMMARY);
  r = run_grid_tool(folder.path(), {"info", "grid.txt"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "file: grid.txt\nformat: text grid\n" + NODE_SUMMARY);
}

// Four columns of 90 degrees cover 360, with centres at -180, -90, 0 and 90, so the grid is global
// but lacks the column at 180. The first value is -999.99 in a raster whose nodata is another
// number, so it counts as a value and not as a missing node; info reports it and still ends with
// status 0.
TEST(Info, TellsTheGlobeAndValuesThatToTextRefuses) {
  TempFolder folder;
  RasterLayout layout;
  layout.rows = 1;
  layout.cols = 4;
  layout.values = {-999.99f, 1.0f, 2.0f, 3.0f};
  const double gt[6] = {-225.0, 90.0, 0.0, 45.0, 0.0, -90.0};  // columns -180 to 90
  std::copy(gt, gt + 6, layout.gt);
  ASSERT_TRUE(write_raster(folder.path() / "globe.tif", layout));
  const CommandResult r = run_grid_tool(folder.path(), {"info", "globe.tif"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("values of -999.99 (to-text refuses them): 1\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("global in longitude: yes; to-text --wrap adds the column at 180\n"),
            std::string::npos)
      << r.out;
}

// Status 2 is for a wrong command line, against 1 for a run that fails. The files a and b are
// never made, so these messages also show that the arguments are checked before a file is opened.
TEST(CommandLine, WrongArgumentsGiveOneLineAndStatus2) {
  TempFolder folder;
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{}, "a command is needed: to-text, from-text, info or sample"},
      {{"convert", "a", "b"}, "unknown command 'convert'"},
      {{"to-text", "a"}, "to-text needs two files, not 1"},
      {{"info", "a", "b"}, "info needs one file, not 2"},
      {{"to-text", "a", "b", "--decimals", "18"}, "--decimals needs a number from 0 to 17, not '18'"},
      {{"to-text", "a", "b", "--band"}, "option '--band' needs a value"},
      {{"from-text", "a", "b", "--wrap"}, "from-text has no option '--wrap'"},
      // Options anywhere, checked against the subcommand in their order.
      {{"--wrap", "from-text", "a", "b"}, "from-text has no option '--wrap'"},
      {{"info", "--band=0", "--format", "GTX", "a"}, "--band needs a number from 1 to 1073741824, not '0'"},
      {{"--band", "2", "--format=GTX", "info", "a"}, "info has no option '--format'"},
      {{"--", "to-text", "--wrap"}, "to-text needs two files, not 1"},
  };
  // The whole of standard error is compared, so only the first fault may be reported: with
  // --band=0 before --format GTX, info names the band and says nothing of the option it lacks.
  // After "--" the word --wrap is a file name, which leaves to-text with one file.
  for (const auto& c : cases) {
    const CommandResult r = run_grid_tool(folder.path(), c.args);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, "quilmeran-grid: " + c.err + "; see 'quilmeran-grid --help'\n");
  }
}

TEST(ManualPage, RendersWithoutWarningsAndNamesEachFormatsNodes) {
  if (!have_program("groff")) GTEST_SKIP() << "groff is not installed";
  TempFolder scratch;
  const std::string page = shell_quoted(std::string(QUILMERAN_SOURCE_DIR) + "/doc/quilmeran-grid.1");
  // With -z groff formats the page but prints nothing, and -ww turns on its warnings, so any text
  // on standard error is a complaint about the page.
  CommandResult r = run_command("groff -ww -man -z " + page, scratch.path());
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  // The very long line keeps groff from breaking a phrase over two lines, and the options after -P
  // turn off colour and overstriking; either would hide a phrase from the plain search below.
  r = run_command("groff -man -Tascii -P-cbou -rLL=20000n " + page, scratch.path());
  for (const char* text : {"GeoTIFF, area pixels", "GeoTIFF, point pixels", "GTX", "ISG",
                           "netCDF and GMT grids", "quilmeran-grid: error: ",
                           "quilmeran-grid: GDAL warning: ", "holds the whole grid in memory",
                           "-h, --help", "-V, --version"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
  // The version is looked for in the first line of the page's source, in quotes, so the page must
  // be changed together with QUILMERAN_VERSION.
  const std::string source = slurp(std::string(QUILMERAN_SOURCE_DIR) + "/doc/quilmeran-grid.1");
  EXPECT_NE(source.substr(0, source.find('\n')).find("\"quilmeran " QUILMERAN_VERSION "\""),
            std::string::npos);
}

}  // namespace
}  // namespace quilmeran::testing
