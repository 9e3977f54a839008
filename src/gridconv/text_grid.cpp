#include "gridconv/text_grid.hpp"

#include "gridconv/node_text.hpp"
#include "io/unit.hpp"

namespace quilmeran {

void load_text_grid(const std::string& path, Grid& grid) {
  // As the program answers a failed open of the grid in Fatal mode: the
  // report names the file, and there is nothing to convert.
  open_unit(GRID_UNIT, path, OpenStatus::Old, StatusMode::Fatal);
  load_grid(grid);
}

std::string header_line(const GridHeader& h) {
  return shortest_text(h.lat1) + ' ' + shortest_text(h.lat2) + ' ' + shortest_text(h.lon1) +
         ' ' + shortest_text(h.lon2) + ' ' + shortest_text(h.dlat) + ' ' +
         shortest_text(h.dlon) + '\n';
}

}  // namespace quilmeran
