// `quilmeran-grid from-text`: a text grid written in a format GDAL writes.
#pragma once

#include <string>

namespace quilmeran {
class UnitTable;
}  // namespace quilmeran

namespace quilmeran::gridconv {

// Loads the text grid `in` through the program's loader (its failures end
// the process with the program's report) and writes it to `out` in the
// GDAL format `format` ("" : the format whose extension `out` has), with
// -999.99 as nodata and EPSG:4326 as coordinate system. The values are
// 32-bit floats where that keeps every value's text, else 64-bit ones.
// Throws CommandFailure for a grid the raster formats cannot hold (no
// nodes, a negative spacing), a format GDAL cannot write, or a failed write.
void convert_from_text(UnitTable& units, const std::string& in, const std::string& out,
                       std::string format);

}  // namespace quilmeran::gridconv
