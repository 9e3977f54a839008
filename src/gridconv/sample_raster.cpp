/*
 * Fills a grid from a model of either kind: a raster's header is copied first, since its row and
 * column counts size the block of values that the rows are then read into, and any other path goes
 * to the text loader.
 */
#include "gridconv/sample_raster.hpp"

#include <algorithm>
#include <cstdint>
#include <new>

#include "grid/interpolate.hpp"
#include "runtime/command_failure.hpp"
#include "gridconv/gdal_setup.hpp"
#include "gridconv/raster_grid.hpp"
#include "gridconv/text_grid.hpp"
#include "runtime/run_environment.hpp"

namespace quilmeran::gridconv {

namespace {

void load_raster(const ModelSource& source, Grid& grid) {
  const RasterGrid raster(source.path, source.band, source.assume_geographic);
  static_cast<GridHeader&>(grid) = raster.header();
  const std::uint64_t count =
      static_cast<std::uint64_t>(grid.nrow) * static_cast<std::uint64_t>(grid.ncol);
  // Dividing the memory, not multiplying the count, keeps the byte size from wrapping round in
  // this test.
  if (count > machine_memory_bytes() / sizeof(double)) throw std::bad_alloc();
  grid.values = allocate_grid_values(static_cast<std::size_t>(count));
  if (!grid.values) throw std::bad_alloc();
  double* const values = grid.values.get();
  const std::size_t ncol = static_cast<std::size_t>(grid.ncol);
  raster.read_rows([&](const RowBlock& block) {
    // A block lands by its own first row: with 360 columns, row 10 starts at value 3600.
    double* to = values + static_cast<std::size_t>(block.first_row) * ncol;
    for (std::size_t k = 0; k < block.values.size(); ++k)
      to[k] = block.missing[k] ? MISSING_VALUE : block.values[k];
  });
}

}  // namespace

void load_model(UnitTable& units, const ModelSource& source, Grid& grid) {
  if (is_raster(source.path))
    load_raster(source, grid);
  else
    load_text_grid(units, source.path, grid);
}

}  // namespace quilmeran::gridconv
