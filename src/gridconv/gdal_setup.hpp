// GDAL as the converter uses it.
#pragma once

#include <string>

namespace quilmeran {

// Registers GDAL's drivers once, keeps PixelIsPoint GeoTIFFs on their nodes
// whatever the environment says, and collects GDAL's error messages for the
// reports of the converter instead of printing them.
void prepare_gdal();

// GDAL's last error message since the last call, or "" when there was none.
std::string take_gdal_error();

}  // namespace quilmeran
