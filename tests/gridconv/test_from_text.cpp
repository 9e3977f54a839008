// from-text: a text grid read by the program's loader, written by GDAL with
// its nodes as pixel centres, EPSG:4326 and -999.99 as nodata, and back.
#include <gtest/gtest.h>

#include <cstring>

#include "console_text.hpp"
#include "grid_files.hpp"

namespace quilmeran::testing {
namespace {

struct Target {
  const char* file;
  std::vector<std::string> options;
};

void PrintTo(const Target& t, std::ostream* os) { *os << t.file; }

class FromText : public ::testing::TestWithParam<Target> {};

// A text grid through a raster and back: the values that the raster holds
// (32-bit floats, which keep the digits written), each as its own text.
TEST_P(FromText, RoundTripGivesTheValuesOfTheRaster) {
  TempFolder folder;
  folder.write("grid.txt", NODE_TEXT);
  std::vector<std::string> args = {"from-text", "grid.txt", GetParam().file};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  CommandResult r = run_grid_tool(folder.path(), args);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  r = run_grid_tool(folder.path(), {"to-text", GetParam().file, "back.txt"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(folder.read("back.txt"), NODE_TEXT_OF_FLOATS);
}

INSTANTIATE_TEST_SUITE_P(Formats, FromText,
                         ::testing::Values(Target{"grid.tif", {}}, Target{"grid.gtx", {}},
                                           Target{"grid.nc", {}},
                                           Target{"grid.raster", {"--format", "GTiff"}}),
                         [](const auto& p) { return case_name_of(p.param.file); });

TEST(FromTextGeoTiff, HoldsPointsOnTheNodesInEpsg4326WithNodata) {
  TempFolder folder;
  folder.write("grid.txt", NODE_TEXT);
  const CommandResult r = run_grid_tool(folder.path(), {"from-text", "grid.txt", "grid.tif"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  register_gdal();
  GDALDataset* ds = GDALDataset::FromHandle(
      GDALOpen((folder.path() / "grid.tif").c_str(), GA_ReadOnly));
  ASSERT_NE(ds, nullptr);
  double gt[6];
  ASSERT_EQ(ds->GetGeoTransform(gt), CE_None);
  EXPECT_EQ(std::vector<double>(gt, gt + 6),
            (std::vector<double>{9.75, 0.5, 0.0, 51.25, 0.0, -0.5}));
  EXPECT_STREQ(ds->GetMetadataItem(GDALMD_AREA_OR_POINT), GDALMD_AOP_POINT);
  ASSERT_NE(ds->GetSpatialRef(), nullptr);
  EXPECT_STREQ(ds->GetSpatialRef()->GetAuthorityCode(nullptr), "4326");
  GDALRasterBand* band = ds->GetRasterBand(1);
  int has = 0;
  // A Float32 band holds its nodata value as a 32-bit float.
  EXPECT_EQ(band->GetNoDataValue(&has), static_cast<double>(static_cast<float>(-999.99)));
  EXPECT_TRUE(has);
  EXPECT_EQ(band->GetRasterDataType(), GDT_Float32);
  GDALClose(GDALDataset::ToHandle(ds));
}

// GTX keeps its own nodata value, -88.8888, which readers of the format
// take as missing without GDAL's side files.
TEST(FromTextGtx, WritesMissingNodesAsTheFormatsNodata) {
  TempFolder folder;
  folder.write("grid.txt", NODE_TEXT);
  CommandResult r = run_grid_tool(folder.path(), {"from-text", "grid.txt", "grid.gtx"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // Header of 40 bytes, then big-endian floats from the southern row up:
  // the middle row's third node is the 7th value.
  const std::string bytes = folder.read("grid.gtx");
  ASSERT_EQ(bytes.size(), 40u + 12u * 4u);
  std::uint32_t bits = 0;
  for (int k = 0; k < 4; ++k) bits = bits << 8 | static_cast<unsigned char>(bytes[40 + 6 * 4 + k]);
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  EXPECT_EQ(value, -88.8888f);

  folder.write("reserved.txt", "0 1 0 1 1 1\n1 -88.8888\n3 4\n");
  r = run_grid_tool(folder.path(), {"from-text", "reserved.txt", "reserved.gtx"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "quilmeran-grid: error: reserved.txt: the value at row 1, column 2 is "
                   "-88.8888, which GTX keeps for missing nodes\n");
  EXPECT_FALSE(folder.exists("reserved.gtx"));
}

// Values with more digits than a 32-bit float keeps go into 64-bit floats,
// or are refused by a format that has none.
TEST(FromTextPrecision, KeepsEveryDigitOrRefuses) {
  TempFolder folder;
  const std::string text = "0 1 0 1 1 1\n0.123456789012 2\n3 -4.5e-7\n";
  folder.write("fine.txt", text);
  CommandResult r = run_grid_tool(folder.path(), {"from-text", "fine.txt", "fine.tif"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  r = run_grid_tool(folder.path(), {"to-text", "fine.tif", "back.txt"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(folder.read("back.txt"), "0 1 0 1 1 1\n0.123456789012 2\n3 -4.5e-07\n");

  r = run_grid_tool(folder.path(), {"from-text", "fine.txt", "fine.gtx"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "quilmeran-grid: error: fine.txt: its values need 64-bit floats, which GTX "
                   "cannot hold\n");
  EXPECT_FALSE(folder.exists("fine.gtx"));
}

// A text grid that the loader refuses is the program's own report, under the
// converter's name, with the converter's status for a file it cannot read.
TEST(FromTextLoader, FailsAsTheProgramDoesUnderItsOwnName) {
  TempFolder folder;
  folder.write("short.txt", "50 51 10 11.5 0.5 0.5\n1 2 3 4\n5 6 7 8\n9 10 11\n");
  const CommandResult tool = run_grid_tool(folder.path(), {"from-text", "short.txt", "out.tif"});
  const ProgramRun program = run_program(folder.path(), "short.txt\n");
  EXPECT_EQ(program.exit_status, 24);
  EXPECT_EQ(tool.exit_status, 1);
  const std::string report = before_traceback(program.err);
  ASSERT_TRUE(report.starts_with("quilmeran: severe (24): ")) << program.err;
  EXPECT_EQ(before_traceback(tool.err), "quilmeran-grid" + report.substr(9));
  EXPECT_FALSE(folder.exists("out.tif"));

  for (const char* command : {"from-text", "info"}) {
    std::vector<std::string> args = {command, "none.txt"};
    if (args[0] == "from-text") args.push_back("out.tif");
    const CommandResult missing = run_grid_tool(folder.path(), args);
    EXPECT_EQ(missing.exit_status, 1) << command;
    EXPECT_TRUE(missing.err.starts_with("quilmeran-grid: severe (29): file not found, unit 12, "
                                        "file " + (folder.path() / "none.txt").string() + "\n"
                                        "Image "))
        << missing.err;
    EXPECT_EQ(missing.out, "") << command;
  }
}

// A point file read as a text grid has no node: the program takes it (every
// point is left without a value), the converter refuses to describe it.
TEST(FromTextLoader, InfoRefusesAGridWithNoNode) {
  TempFolder folder;
  folder.write("pts.txt", "101 50.3 10.2 100.0 31.0\n102 50.4 10.3 101.0 32.0\n");
  const CommandResult info = run_grid_tool(folder.path(), {"info", "pts.txt"});
  EXPECT_EQ(info.exit_status, 1);
  EXPECT_EQ(info.out, "");
  EXPECT_EQ(info.err, "quilmeran-grid: error: pts.txt: the grid has no nodes (-1 x 2)\n");
  const ProgramRun program = run_program(folder.path(), "pts.txt\npts.txt\nr.txt\n");
  EXPECT_EQ(program.exit_status, 0) << program.err;
}

TEST(FromTextRefuses, WhatNoRasterHolds) {
  TempFolder folder;
  folder.write("grid.txt", NODE_TEXT);
  folder.write("empty.txt", "51 50 10 11.5 0.5 0.5\n");
  folder.write("south_first.txt", "51 50 10 11 -0.5 1\n1 2\n3 4\n5 6\n");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"from-text", "grid.txt", "grid.unknown"},
       "quilmeran-grid: error: grid.unknown: no raster format is known by its extension; name "
       "one with --format (GTiff, GTX, netCDF, ...)\n"},
      {{"from-text", "grid.txt", "grid.tif", "--format", "NoSuchFormat"},
       "quilmeran-grid: error: GDAL has no format named NoSuchFormat\n"},
      {{"from-text", "empty.txt", "grid.tif"},
       "quilmeran-grid: error: empty.txt: the grid has no nodes (-1 x 4)\n"},
      {{"from-text", "south_first.txt", "grid.tif"},
       "quilmeran-grid: error: south_first.txt: a negative spacing: a raster holds its rows from "
       "north to south and its columns from west to east\n"},
  };
  for (const auto& c : cases) {
    const CommandResult r = run_grid_tool(folder.path(), c.args);
    EXPECT_EQ(r.exit_status, 1) << c.args[2];
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_FALSE(folder.exists("grid.tif"));
}

}  // namespace
}  // namespace quilmeran::testing
