#include "gridconv/gdal_setup.hpp"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <gdal_priv.h>

#include <mutex>
#include <string>

#include "gridconv/text_grid.hpp"
#include "runtime/error_stream.hpp"

namespace quilmeran::gridconv {

namespace {

// GDAL may call its error handler on any of its threads: the last failure
// is kept and taken under this lock.
std::mutex error_mutex;
std::string last_error;

// Failures are kept for the converter's own report; warnings go to standard
// error as they come, since they may tell why a value looks wrong.
void CPL_STDCALL keep_error(CPLErr level, CPLErrorNum, const char* message) {
  if (level == CE_Warning) {
    write_error_text(std::string("quilmeran-grid: GDAL warning: ") + message + "\n");
    return;
  }
  if (level == CE_Debug || level == CE_None) return;
  std::lock_guard<std::mutex> lock(error_mutex);
  last_error = message;
}

}  // namespace

void prepare_gdal() {
  static std::once_flag once;
  std::call_once(once, [] {
    GDALAllRegister();
    CPLSetErrorHandler(keep_error);
    // A PixelIsPoint GeoTIFF is read with its tie point on a node, so that
    // every raster's nodes are the centres of its geotransform's pixels.
    CPLSetConfigOption("GTIFF_POINT_GEO_IGNORE", "NO");
  });
}

std::string take_gdal_error() {
  std::lock_guard<std::mutex> lock(error_mutex);
  std::string message;
  message.swap(last_error);
  return message;
}

std::string with_gdal_reason(const std::string& text) {
  const std::string reason = take_gdal_error();
  return reason.empty() ? text : text + ": " + reason;
}

bool is_raster(const std::string& path) {
  if (is_text_grid(path)) return false;
  prepare_gdal();
  CPLPushErrorHandler(CPLQuietErrorHandler);
  GDALDatasetH dataset =
      GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
  CPLPopErrorHandler();
  take_gdal_error();
  if (dataset == nullptr) return false;
  const std::string driver = GDALGetDescription(GDALGetDatasetDriver(dataset));
  GDALClose(dataset);
  return driver != "XYZ";
}

void close_dataset(GDALDataset* dataset) {
  if (dataset != nullptr) GDALClose(GDALDataset::ToHandle(dataset));
}

}  // namespace quilmeran::gridconv
