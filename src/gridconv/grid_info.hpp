// `quilmeran-grid info`: what a text grid or a raster holds.
#pragma once

#include <iosfwd>
#include <string>

namespace quilmeran {
class UnitTable;
}  // namespace quilmeran

namespace quilmeran::gridconv {

// Writes the summary of `path` to `out`: a raster GDAL opens (band `band`)
// is read a block of rows at a time, anything else is loaded as a text grid
// by the program's loader, whose failures end the process with its report.
// Throws CommandFailure for a raster that is no latitude/longitude grid
// (`assume_geographic` as for RasterGrid).
void print_grid_info(UnitTable& units, const std::string& path, int band, bool assume_geographic,
                     std::ostream& out);

}  // namespace quilmeran::gridconv
