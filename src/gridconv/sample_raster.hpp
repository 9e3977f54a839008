// The model that `sample` reads, when it may be a raster: a text grid
// through the program's own loader, or a raster read directly into the grid.
#pragma once

#include "gridconv/sample_model.hpp"

namespace quilmeran::gridconv {

// Loads the model at `source.path` into `grid`. A raster's values come
// exactly as stored (a 32-bit value widened exactly, scale and offset
// applied), a node without data as -999.99. Throws CommandFailure for a
// raster that is not a regular latitude/longitude grid, and the program's
// FatalFailure for a text grid its loader refuses.
void load_model(UnitTable& units, const ModelSource& source, Grid& grid);

}  // namespace quilmeran::gridconv
