#include "gridconv/text_grid.hpp"

#include "app/unit_numbers.hpp"
#include "gridconv/conversion_error.hpp"
#include "gridconv/node_text.hpp"
#include "io/unit.hpp"

namespace quilmeran::gridconv {

void load_text_grid(const std::string& path, Grid& grid) {
  // As the program answers a failed open of the grid in Fatal mode: the
  // report names the file, and there is nothing to convert.
  Unit& file = open_unit(GRID_UNIT, path, OpenStatus::Old, StatusMode::Fatal).unit;
  load_grid(grid, file);
  close_unit(file, StatusMode::Fatal);
  if (grid.empty())
    throw ConversionError(path + ": the grid has no nodes (" + std::to_string(grid.nrow) + " x " +
                          std::to_string(grid.ncol) + ")");
}

std::string header_line(const GridHeader& h) {
  return shortest_text(h.lat1) + ' ' + shortest_text(h.lat2) + ' ' + shortest_text(h.lon1) +
         ' ' + shortest_text(h.lon2) + ' ' + shortest_text(h.dlat) + ' ' +
         shortest_text(h.dlon) + '\n';
}

}  // namespace quilmeran::gridconv
