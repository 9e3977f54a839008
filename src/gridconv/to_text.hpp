// `quilmeran-grid to-text`: a raster GDAL reads, written as a text grid.
#pragma once

#include <string>

namespace quilmeran::gridconv {

struct ToTextOptions {
  int decimals = -1;  // -1: the shortest text whose double is the source value
  bool wrap = false;  // add the column at lon1 + 360 to a globe-spanning grid
  int band = 1;
  bool assume_geographic = false;  // a raster without a coordinate system in degrees
  bool force = false;  // write even where the text would exceed the free space
};

// Writes the nodes of the raster at `in` to the text grid `out` in one pass,
// a block of rows at a time; returns a note for the user, or "". Throws
// CommandFailure for a raster that is not a regular latitude/longitude
// grid, a source value that would read as -999.99, --wrap on a grid that
// does not span the globe, an output that is the raster or that would not
// fit in the free space of its file system (unless forced), or a failed
// write; `out` is then left as it was.
std::string convert_to_text(const std::string& in, const std::string& out,
                            const ToTextOptions& options);

}  // namespace quilmeran::gridconv
