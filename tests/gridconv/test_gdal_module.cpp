// The executable without GDAL and its module: which models it samples
// alone, and what a missing module gives.
#include <gtest/gtest.h>

#include <filesystem>

#include "grid_files.hpp"
#include "gridconv/text_grid.hpp"

namespace quilmeran::testing {
namespace {

using namespace quilmeran::gridconv;

namespace fs = std::filesystem;

// Rows that carry a text write their own file in the loop; grid.txt, grid.gtx, grid.tif, the
// folder and empty.txt are made outside the table, and missing.txt stays absent on purpose. A
// folder and an absent file must give false, not an exception. The nul.txt row passes its length,
// 23, because a string made from the bare literal would end before the NUL.
TEST(GdalModule, TextGridsAreToldByTheirFirstBytes) {
  TempFolder folder;
  folder.write("grid.txt", NODE_TEXT);
  write_gtx(folder.path() / "grid.gtx", 50.0, 10.0, 0.5, 0.5, NODE_VALUES, ROWS, COLS);
  ASSERT_TRUE(write_raster(folder.path() / "grid.tif", RasterLayout{}));
  fs::create_directory(folder.path() / "folder");
  const struct {
    std::string name;
    std::string text;  // written unless empty
    bool text_grid;
  } cases[] = {
      {"grid.txt", "", true},
      {"split-header.txt", "50 51 10\n11.5 0.5 0.5\n1 2 3 4\n", true},  // as the loader reads it
      {"crlf.txt", "50 51 10 11.5 0.5 0.5\r\n1 2\r\n", true},
      {"grid.gtx", "", false},
      {"grid.tif", "", false},
      {"ascii-raster.asc", "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n3 4\n",
       false},
      {"five-numbers.txt", "50 51 10 11.5 0.5\n", false},
      {"nul.txt", std::string("50 51 10 11.5 0.5 0.5\n\0", 23), false},
      {"empty.txt", "", false},
      {"folder", "", false},
      {"missing.txt", "", false},
  };
  // The loop writes no file for a row with an empty text, so without this line the empty.txt row
  // would test an absent file, just as missing.txt does.
  folder.write("empty.txt", "");
  for (const auto& c : cases) {
    if (!c.text.empty()) folder.write(c.name, c.text);
    EXPECT_EQ(is_text_grid((folder.path() / c.name).string()), c.text_grid) << c.name;
  }
}

// The executable links no GDAL; copied alone, without its module, it
// samples a text grid, and gives one line and status 1 for what needs GDAL.
TEST(GdalModule, TheExecutableAloneSamplesTextGridsAndNamesAMissingModule) {
  TempFolder folder;
  // Where readelf is absent only this look at the dynamic section is left out; the runs of the
  // lone copy below still take place.
  if (have_program("readelf")) {
    const CommandResult needed =
        run_command("readelf -d " + shell_quoted(QUILMERAN_GRID_EXE), folder.path());
    ASSERT_EQ(needed.exit_status, 0) << needed.err;
    EXPECT_EQ(needed.out.find("gdal"), std::string::npos) << needed.out;
  }
  // Only the executable is copied, so a module that it looks for beside itself is not there.
  fs::copy_file(QUILMERAN_GRID_EXE, folder.path() / "quilmeran-grid");
  folder.write("grid.txt", NODE_TEXT);
  folder.write("points.txt", "10 51\n10.25 50.75\n");
  write_gtx(folder.path() / "grid.gtx", 50.0, 10.0, 0.5, 0.5, NODE_VALUES, ROWS, COLS);
  const std::string alone = shell_quoted((folder.path() / "quilmeran-grid").string());
  const CommandResult text = run_command(alone + " sample grid.txt points.txt", folder.path());
  EXPECT_EQ(text.exit_status, 0) << text.err;
  // The expected text comes from the executable in its usual place, run on the same files: this
  // shows that the two agree, not that the values are right.
  EXPECT_EQ(text.out, run_grid_tool(folder.path(), {"sample", "grid.txt", "points.txt"}).out);
  // The need for GDAL depends on the command as well as the file: sample fails here on a GTX
  // though it read the text grid above, and info fails even on a text grid.
  for (const std::string args : {"sample grid.gtx points.txt", "info grid.txt",
                                 "to-text grid.gtx out.txt", "from-text grid.txt out.tif"}) {
    const CommandResult r = run_command(alone + " " + args, folder.path());
    EXPECT_EQ(r.exit_status, 1) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(r.err.rfind("quilmeran-grid: error: the GDAL part of quilmeran-grid cannot be "
                          "loaded (", 0),
              0u)
        << args << ": " << r.err;
    // The first line break must also be the last character, which holds only if the report is
    // exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
  EXPECT_FALSE(folder.exists("out.txt"));
  EXPECT_FALSE(folder.exists("out.tif"));
}

}  // namespace
}  // namespace quilmeran::testing
