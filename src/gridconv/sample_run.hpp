// `quilmeran-grid sample`: a model's value at each line of point files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gridconv/sample_lines.hpp"
#include "gridconv/sample_model.hpp"
#include "grid/interpolation.hpp"

namespace quilmeran::gridconv {

struct SampleSettings {
  ModelSource model;
  std::vector<std::string> points;  // read one after the other; none or "-": standard input
  std::string out;                  // "": standard output
  LineRules rules;
  std::string name = "value";       // appended to a header line
  InterpolationSettings interpolation;
  std::size_t block_bytes = 0;      // the point text's blocks; 0: the usual size
};

// Blocks of the point text are read, sampled and formatted on every core
// and written in order; memory is the grid and a window of blocks, a few
// for each thread, whatever the number of points. Returns the number of
// lines whose columns were not numbers (each reported on standard error as
// it is written, the first ten of a file with their text). Throws
// CommandFailure for a file that cannot be read or
// written; an output named by `out` is then left as it was.
// The model is loaded by `load` (load_text_model where GDAL is not loaded).
std::int64_t run_sample(UnitTable& units, const SampleSettings& settings, ModelLoader load);

}  // namespace quilmeran::gridconv
