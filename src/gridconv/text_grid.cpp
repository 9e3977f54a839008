#include "gridconv/text_grid.hpp"

#include "app/unit_numbers.hpp"
#include "runtime/command_failure.hpp"
#include "gridconv/node_text.hpp"
#include "io/unit.hpp"

namespace quilmeran::gridconv {

void load_text_grid(UnitTable& units, const std::string& path, Grid& grid) {
  // As the program answers a failed open that ends its run: the report
  // names the file, and there is nothing to convert.
  Unit& file = units.open(GRID_UNIT, path, OpenStatus::Old);
  load_grid(grid, file);
  file.close();
  if (grid.empty())
    throw CommandFailure(path + ": the grid has no nodes (" + std::to_string(grid.nrow) + " x " +
                          std::to_string(grid.ncol) + ")");
}

std::string header_line(const GridHeader& h) {
  return shortest_text(h.lat1) + ' ' + shortest_text(h.lat2) + ' ' + shortest_text(h.lon1) +
         ' ' + shortest_text(h.lon2) + ' ' + shortest_text(h.dlat) + ' ' +
         shortest_text(h.dlon) + '\n';
}

}  // namespace quilmeran::gridconv
