// Small rasters with known nodes, made for the tests, and runs of the tools.
#pragma once

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "run_program.hpp"
#include "shell_command.hpp"

namespace quilmeran::testing {

// The 3 x 4 grid of every format test: rows at latitudes 51, 50.5 and 50
// (north to south), columns at longitudes 10, 10.5, 11 and 11.5, a
// different value at each corner and a nodata node inside.
inline constexpr int ROWS = 3;
inline constexpr int COLS = 4;
inline constexpr float NODATA = -32768.0f;
inline const std::vector<float> NODE_VALUES = {
    1.5f, 2.25f, -3.125f, 4.0f,      // latitude 51
    5.1f, 6.2f,  NODATA,  8.3f,      // latitude 50.5, nodata at 11
    9.99f, -10.01f, 11.5f, 12.75f};  // latitude 50
inline const std::string NODE_TEXT =
    "50 51 10 11.5 0.5 0.5\n"
    "1.5 2.25 -3.125 4\n"
    "5.1 6.2 -999.99 8.3\n"
    "9.99 -10.01 11.5 12.75\n";
// The text grid that to-text writes of a raster of these 32-bit values:
// each the shortest text of the value widened to a double, which the
// program reads back as exactly that value.
inline const std::string NODE_TEXT_OF_FLOATS =
    "50 51 10 11.5 0.5 0.5\n"
    "1.5 2.25 -3.125 4\n"
    "5.099999904632568 6.199999809265137 -999.99 8.300000190734863\n"
    "9.989999771118164 -10.010000228881836 11.5 12.75\n";

inline void register_gdal() {
  static const bool once = [] {
    GDALAllRegister();
    return true;
  }();
  (void)once;
}

struct RasterLayout {
  std::string driver = "GTiff";
  int rows = ROWS;
  int cols = COLS;
  // North to south, west to east, written into each band.
  std::vector<double> values = std::vector<double>(NODE_VALUES.begin(), NODE_VALUES.end());
  GDALDataType type = GDT_Float32;
  int bands = 1;
  // Corner of the first pixel and the pixel size, as GDAL's geotransform.
  double gt[6] = {9.75, 0.5, 0.0, 51.25, 0.0, -0.5};
  std::optional<double> nodata = NODATA;
  int epsg = 4326;  // 0: no coordinate system
  bool pixel_is_point = false;  // a GeoTIFF whose tie point is the first node
};

// A file name as the name of a case of a test: its letters and digits, '_'
// for every other character.
inline std::string case_name_of(std::string name) {
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// Writes a raster with GDAL; returns false when the driver is not there.
inline bool write_raster(const std::filesystem::path& file, const RasterLayout& layout) {
  register_gdal();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(layout.driver.c_str());
  if (driver == nullptr) return false;
  // Written as it stands: with PixelIsPoint the geotransform's origin is
  // the tie point, the first node itself.
  if (layout.pixel_is_point) CPLSetConfigOption("GTIFF_POINT_GEO_IGNORE", "YES");
  GDALDataset* ds =
      driver->Create(file.c_str(), layout.cols, layout.rows, layout.bands, layout.type, nullptr);
  if (ds == nullptr) return false;
  if (layout.pixel_is_point) ds->SetMetadataItem(GDALMD_AREA_OR_POINT, GDALMD_AOP_POINT);
  double gt[6];
  std::copy(layout.gt, layout.gt + 6, gt);
  ds->SetGeoTransform(gt);
  if (layout.epsg != 0) {
    OGRSpatialReference srs;
    srs.importFromEPSG(layout.epsg);
    ds->SetSpatialRef(&srs);
  }
  bool written = true;
  for (int b = 1; b <= layout.bands; ++b) {
    GDALRasterBand* band = ds->GetRasterBand(b);
    if (layout.nodata) band->SetNoDataValue(*layout.nodata);
    std::vector<double> values = layout.values;
    written = written && band->RasterIO(GF_Write, 0, 0, layout.cols, layout.rows, values.data(),
                                        layout.cols, layout.rows, GDT_Float64, 0, 0,
                                        nullptr) == CE_None;
  }
  GDALClose(GDALDataset::ToHandle(ds));
  if (layout.pixel_is_point) CPLSetConfigOption("GTIFF_POINT_GEO_IGNORE", nullptr);
  return written;
}

// A GTX file as the format defines it, written byte by byte: the first
// node's latitude and longitude, the spacings, the counts, all big-endian,
// then the rows from south to north.
inline void write_gtx(const std::filesystem::path& file, double south, double west,
                      double dlat, double dlon, const std::vector<float>& north_first,
                      int rows, int cols) {
  std::string bytes;
  auto put = [&bytes](const void* p, std::size_t n) {
    const unsigned char* c = static_cast<const unsigned char*>(p);
    for (std::size_t i = n; i > 0; --i) bytes += static_cast<char>(c[i - 1]);
  };
  for (double d : {south, west, dlat, dlon}) put(&d, sizeof d);
  for (std::int32_t n : {rows, cols}) put(&n, sizeof n);
  for (int r = rows - 1; r >= 0; --r)
    for (int c = 0; c < cols; ++c) put(&north_first[static_cast<std::size_t>(r * cols + c)], 4);
  std::ofstream(file, std::ios::binary) << bytes;
}

// Runs quilmeran-grid with these arguments (each quoted) in `folder`.
inline CommandResult run_grid_tool(const std::filesystem::path& folder,
                                   const std::vector<std::string>& args,
                                   const std::string& environment = "") {
  std::string line = environment;
  line.append(" ").append(shell_quoted(QUILMERAN_GRID_EXE));
  for (const std::string& a : args) line.append(" ").append(shell_quoted(a));
  return run_command(line, folder);
}

// Runs the program with a grid and points (identifier, lat, lon, height,
// observed) in `folder`; returns the interpolated field of each record.
inline std::vector<std::string> interpolated_by_program(const TempFolder& folder,
                                                        const std::string& grid,
                                                        const std::string& points) {
  folder.write("points.txt", points);
  const ProgramRun run =
      run_program(folder.path(), grid + "\npoints.txt\nresult.txt\n");
  std::vector<std::string> fields;
  if (run.exit_status != 0) return fields;
  const std::string result = folder.read("result.txt");
  std::size_t start = 0;
  // Records of 67 characters and CR LF; the interpolated value is columns 60 to 67.
  while (start + 67 <= result.size()) {
    fields.push_back(result.substr(start + 59, 8));
    start = result.find('\n', start) + 1;
  }
  return fields;
}

}  // namespace quilmeran::testing
