// GDAL as the converter uses it.
#pragma once

#include <memory>
#include <string>

class GDALDataset;

namespace quilmeran::gridconv {

// Registers GDAL's drivers once, keeps PixelIsPoint GeoTIFFs on their nodes
// whatever the environment says, and collects GDAL's error messages for the
// reports of the converter instead of printing them.
void prepare_gdal();

// GDAL's last error message since the last call, or "" when there was none.
std::string take_gdal_error();

// The text, followed by GDAL's last error message when there is one.
std::string with_gdal_reason(const std::string& text);

// Whether the file is read as a raster: not when it is a text grid by its
// first bytes (is_text_grid), else when GDAL opens it. GDAL's XYZ driver
// would take some text grids for ungridded points, so a file only it opens
// is a text grid too.
bool is_raster(const std::string& path);

// Closes a dataset, if there is one.
void close_dataset(GDALDataset* dataset);
using DatasetPtr = std::unique_ptr<GDALDataset, void (*)(GDALDataset*)>;

}  // namespace quilmeran::gridconv
