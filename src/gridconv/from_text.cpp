#include "gridconv/from_text.hpp"

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "grid/interpolate.hpp"
#include "runtime/command_failure.hpp"
#include "gridconv/gdal_setup.hpp"
#include "gridconv/node_text.hpp"
#include "gridconv/row_progress.hpp"
#include "gridconv/text_grid.hpp"
#include "io/output_file.hpp"

namespace quilmeran::gridconv {

namespace {

bool lists_word(const char* list, std::string_view word) {
  if (list == nullptr) return false;
  std::string_view rest(list);
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find(' '), rest.size());
    if (rest.substr(0, end) == word) return true;
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return false;
}

bool writes_rasters(GDALDriver* driver) {
  return driver->GetMetadataItem(GDAL_DCAP_RASTER) != nullptr &&
         (driver->GetMetadataItem(GDAL_DCAP_CREATE) != nullptr ||
          driver->GetMetadataItem(GDAL_DCAP_CREATECOPY) != nullptr);
}

// The driver named `format`, or the first raster driver that writes files
// with the extension of `out`.
GDALDriver* output_driver(const std::string& format, const std::string& out) {
  GDALDriverManager* drivers = GetGDALDriverManager();
  if (!format.empty()) {
    GDALDriver* driver = drivers->GetDriverByName(format.c_str());
    if (driver == nullptr) throw CommandFailure("GDAL has no format named " + format);
    if (!writes_rasters(driver))
      throw CommandFailure("GDAL cannot write rasters in the format " + format);
    return driver;
  }
  std::string extension = std::filesystem::path(out).extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (int i = 0; !extension.empty() && i < drivers->GetDriverCount(); ++i) {
    GDALDriver* driver = drivers->GetDriver(i);
    if (writes_rasters(driver) &&
        lists_word(driver->GetMetadataItem(GDAL_DMD_EXTENSIONS), extension))
      return driver;
  }
  throw CommandFailure(out + ": no raster format is known by its extension; name one with "
                        "--format (GTiff, GTX, netCDF, ...)");
}

// Values written at a time.
constexpr int ROWS_VALUES = 1 << 20;

// GTX has a nodata value of its own, which PROJ and others take as such
// without GDAL's side files.
constexpr double GTX_NODATA = -88.8888;

double nodata_for(const std::string& format) {
  return format == "GTX" ? GTX_NODATA : MISSING_VALUE;
}

// Whether every value comes back from its 32-bit float in the float's own
// shortest text: then a Float32 raster keeps the grid's values to the
// digits written.
bool floats_keep_values(const Grid& grid, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    const double v = grid.values[k];
    if (v == MISSING_VALUE) continue;
    std::string text;
    append_node_value(text, v, ValueStyle{true, -1});
    double back = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    if (back != v) return false;
  }
  return true;
}

// Georeferencing and nodata of the new raster: pixels centred on the nodes.
void describe(GDALDataset& dataset, const Grid& grid, double nodata) {
  const double north = grid.node_lat(1);
  double gt[6] = {grid.lon1 - 0.5 * grid.dlon, grid.dlon, 0.0,
                  north + 0.5 * grid.dlat,     0.0,       -grid.dlat};
  OGRSpatialReference srs;
  srs.importFromEPSG(4326);
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  if (dataset.SetGeoTransform(gt) != CE_None || dataset.SetSpatialRef(&srs) != CE_None)
    throw CommandFailure(with_gdal_reason(std::string(dataset.GetDescription()) +
                                           ": cannot hold the georeferencing"));
  GDALRasterBand* band = dataset.GetRasterBand(1);
  if (band->SetNoDataValue(nodata) != CE_None)
    throw CommandFailure(with_gdal_reason(std::string(dataset.GetDescription()) + ": cannot hold "
                                           "the nodata value " + shortest_text(nodata)));
}

// Closes a new raster, which writes what the driver still holds; a failure
// there is told only by GDAL's error message.
void close_whole(DatasetPtr& dataset, const std::string& path) {
  take_gdal_error();
  GDALClose(GDALDataset::ToHandle(dataset.release()));
  const std::string reason = take_gdal_error();
  if (!reason.empty()) throw CommandFailure(path + ": cannot be written: " + reason);
}

// Writes the grid as a raster of `type` at `path`; failures name the output `out`.
void write_raster(GDALDriver& driver, const std::string& path, const std::string& out,
                  const Grid& grid, GDALDataType type) {
  // A GeoTIFF says that its values are at points, the nodes.
  const std::string format = driver.GetDescription();
  const bool geotiff = format == "GTiff" || format == "COG";
  if (driver.GetMetadataItem(GDAL_DCAP_CREATE) != nullptr) {
    DatasetPtr dataset(driver.Create(path.c_str(), grid.ncol, grid.nrow, 1, type, nullptr),
                       close_dataset);
    if (!dataset) throw CommandFailure(with_gdal_reason(out + ": cannot be created"));
    if (geotiff) dataset->SetMetadataItem(GDALMD_AREA_OR_POINT, GDALMD_AOP_POINT);
    const double nodata = nodata_for(format);
    describe(*dataset, grid, nodata);
    // A block of rows at a time, missing nodes given the format's nodata value.
    const std::size_t cols = static_cast<std::size_t>(grid.ncol);
    const int step = std::max(1, ROWS_VALUES / grid.ncol);
    std::vector<double> rows(static_cast<std::size_t>(std::min(step, grid.nrow)) * cols);
    RowProgress progress("from-text", grid.nrow);
    for (int first = 0; first < grid.nrow; first += step) {
      const int n = std::min(step, grid.nrow - first);
      const double* from = grid.values.get() + static_cast<std::size_t>(first) * cols;
      std::transform(from, from + static_cast<std::size_t>(n) * cols, rows.begin(),
                     [nodata](double v) { return v == MISSING_VALUE ? nodata : v; });
      if (dataset->GetRasterBand(1)->RasterIO(GF_Write, 0, first, grid.ncol, n, rows.data(),
                                              grid.ncol, n, GDT_Float64, 0, 0,
                                              nullptr) != CE_None)
        throw CommandFailure(with_gdal_reason(out + ": cannot be written"));
      progress.update(first + n);
    }
    close_whole(dataset, out);
    return;
  }
  // A format written only whole: copied from a raster in memory that
  // wraps the grid's values.
  GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
  DatasetPtr source(memory->Create("", grid.ncol, grid.nrow, 0, GDT_Float64, nullptr),
                    close_dataset);
  char pointer[64];
  std::snprintf(pointer, sizeof pointer, "DATAPOINTER=%p", static_cast<void*>(grid.values.get()));
  char* band_options[] = {pointer, nullptr};
  if (!source || source->AddBand(GDT_Float64, band_options) != CE_None)
    throw CommandFailure(with_gdal_reason("no memory for a copy of the grid"));
  if (geotiff) source->SetMetadataItem(GDALMD_AREA_OR_POINT, GDALMD_AOP_POINT);
  describe(*source, grid, MISSING_VALUE);
  DatasetPtr copy(driver.CreateCopy(path.c_str(), source.get(), FALSE, nullptr, nullptr, nullptr),
                  close_dataset);
  if (!copy) throw CommandFailure(with_gdal_reason(out + ": cannot be written"));
  close_whole(copy, out);
}

}  // namespace

void convert_from_text(UnitTable& units, const std::string& in, const std::string& out,
                       std::string format) {
  prepare_gdal();
  take_gdal_error();
  // The format first: a wrong name is told before a large grid is read.
  GDALDriver* driver = output_driver(format, out);
  format = driver->GetDescription();
  const char* types = driver->GetMetadataItem(GDAL_DMD_CREATIONDATATYPES);
  if (!lists_word(types, "Float32") && !lists_word(types, "Float64"))
    throw CommandFailure(format + " holds no floating-point values (only " +
                          (types != nullptr ? types : "types it does not name") +
                          "): the grid's values would not come back; choose GTiff, GTX, "
                          "netCDF, ...");
  if (same_file(in, out)) throw CommandFailure(out + ": the raster would replace the text grid");

  Grid grid;
  load_text_grid(units, in, grid);
  if (!(grid.dlat > 0.0) || !(grid.dlon > 0.0))
    throw CommandFailure(in + ": a negative spacing: a raster holds its rows from north to "
                          "south and its columns from west to east");
  const std::size_t count =
      static_cast<std::size_t>(grid.nrow) * static_cast<std::size_t>(grid.ncol);
  // A value equal to the format's own nodata value would be a missing node.
  const float reserved = static_cast<float>(nodata_for(format));
  if (reserved != static_cast<float>(MISSING_VALUE)) {
    for (std::size_t k = 0; k < count; ++k)
      if (static_cast<float>(grid.values[k]) == reserved)
        throw CommandFailure(in + ": the value at row " + std::to_string(k / grid.ncol + 1) +
                              ", column " + std::to_string(k % grid.ncol + 1) + " is " +
                              shortest_text(grid.values[k]) + ", which " + format +
                              " keeps for missing nodes");
  }
  // 32-bit floats where they keep every value, else 64-bit ones, which
  // hold every double.
  GDALDataType type = floats_keep_values(grid, count) ? GDT_Float32 : GDT_Float64;
  if (type == GDT_Float32 && !lists_word(types, "Float32")) type = GDT_Float64;
  if (type == GDT_Float64 && !lists_word(types, "Float64"))
    throw CommandFailure(in + ": its values need 64-bit floats, which " + format +
                          " cannot hold");

  // Written in a private folder, with every side file of the format, and
  // moved into place once whole: a failure leaves `out` as it was.
  const char* extension = driver->GetMetadataItem(GDAL_DMD_EXTENSION);
  OutputFolder output(out, extension != nullptr ? extension : "");
  // A device or FIFO takes one file: without the side file of what the
  // format does not hold itself (.aux.xml), which no reader needs.
  if (output.in_place()) CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", "NO");
  write_raster(*driver, output.scratch_path(), out, grid, type);
  // A side file of the format (ENVI's header, .aux.xml) is output too.
  for (const std::string& file : output.files())
    if (same_file(in, file))
      throw CommandFailure(file + ": the raster's side file would replace the text grid");
  output.commit();
}

}  // namespace quilmeran::gridconv
