// The model that `sample` reads: where it is, and how it is loaded.
#pragma once

#include <string>

#include "grid/grid.hpp"

namespace quilmeran {
class UnitTable;
}  // namespace quilmeran

namespace quilmeran::gridconv {

struct ModelSource {
  std::string path;
  int band = 1;
  bool assume_geographic = false;  // a raster without a coordinate system is in degrees
};

// Loads the model at `source.path` into `grid`, a text grid through a unit
// of `units`, or throws.
using ModelLoader = void (*)(UnitTable& units, const ModelSource& source, Grid& grid);

// The loader of a text grid alone (see load_text_grid): it needs no GDAL.
void load_text_model(UnitTable& units, const ModelSource& source, Grid& grid);

}  // namespace quilmeran::gridconv
