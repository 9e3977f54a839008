// The model that `sample` reads: where it is, and how it is loaded.
#pragma once

#include <string>

#include "grid/grid.hpp"

namespace quilmeran {

struct ModelSource {
  std::string path;
  int band = 1;
  bool assume_geographic = false;  // a raster without a coordinate system is in degrees
};

// Loads the model at `source.path` into `grid`, or throws.
using ModelLoader = void (*)(const ModelSource& source, Grid& grid);

// The loader of a text grid alone (see load_text_grid): it needs no GDAL.
void load_text_model(const ModelSource& source, Grid& grid);

}  // namespace quilmeran
