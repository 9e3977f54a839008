// The text grid on the converter's side: read through the program's own
// loader, and the header line as the loader reads it back.
#pragma once

#include <string>

#include "grid/grid.hpp"

namespace quilmeran {
class UnitTable;
}  // namespace quilmeran

namespace quilmeran::gridconv {

// Loads the text grid at `path` exactly as the program does, with the
// program's values and failures: a grid that cannot be read throws the
// program's FatalFailure. A grid without a node, which the program takes
// (its points are all left without a value), is refused here with a
// CommandFailure: there is nothing to convert or describe. The whole grid
// is held in memory.
void load_text_grid(UnitTable& units, const std::string& path, Grid& grid);

// Whether the file is a text grid by its first bytes, without GDAL: a
// regular file whose first TEXT_GRID_PROBE_BYTES hold no NUL and whose
// header the loader reads (its six numbers). A raster that GDAL reads
// fails one or the other; every other file is for GDAL to tell.
bool is_text_grid(const std::string& path);
inline constexpr std::size_t TEXT_GRID_PROBE_BYTES = 4096;

// The header line `lat1 lat2 lon1 lon2 dlat dlon`, each in its shortest
// round-trip form, with its line end.
std::string header_line(const GridHeader& header);

// Values written on one line of a row.
inline constexpr int VALUES_PER_LINE = 10;

}  // namespace quilmeran::gridconv
