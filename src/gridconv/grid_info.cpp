/*
 * Prints the summary of one grid along one of two paths. A raster is streamed, each block of rows
 * going to a GridSummary and then to the progress line, while a text grid is loaded whole and
 * summed up in one call. Both print the extent before the values.
 */
#include "gridconv/grid_info.hpp"

#include <gdal_priv.h>

#include <ostream>
#include <span>

#include "gridconv/gdal_setup.hpp"
#include "gridconv/grid_summary.hpp"
#include "gridconv/raster_grid.hpp"
#include "gridconv/row_progress.hpp"
#include "gridconv/text_grid.hpp"

namespace quilmeran::gridconv {

void print_grid_info(UnitTable& units, const std::string& path, int band, bool assume_geographic,
                     std::ostream& out) {
  if (is_raster(path)) {
    out << "file: " << path << '\n';
    const RasterGrid raster(path, band, assume_geographic);
    out << "format: " << raster.description() << '\n';
    out << "nodes: the centres of the pixels of GDAL's geotransform\n";
    print_extent(out, raster.header());
    // Flushed so that the extent shows before the pass over the rows, which can be long.
    out.flush();
    GridSummary summary(ValueStyle{raster.single_precision(), -1});
    RowProgress progress("info", raster.header().nrow);
    raster.read_rows([&](const RowBlock& block) {
      summary.add(block.values, block.missing);
      progress.update(block.first_row + block.rows);
    });
    summary.print(out, raster.header());
    return;
  }
  // Loaded first: a text grid that the loader refuses leaves nothing on
  // standard output.
  Grid grid;
  load_text_grid(units, path, grid);
  out << "file: " << path << '\n';
  out << "format: text grid\n";
  print_extent(out, grid);
  // The default style will do, as add_loaded formats no value and the range is printed as doubles.
  GridSummary summary;
  summary.add_loaded(std::span<const double>(
      grid.values.get(),
      static_cast<std::size_t>(grid.nrow) * static_cast<std::size_t>(grid.ncol)));
  summary.print(out, grid);
}

}  // namespace quilmeran::gridconv
