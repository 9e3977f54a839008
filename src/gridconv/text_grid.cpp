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

Grid header_of(const Grid& g) {
  Grid h;
  h.lat1 = g.lat1;
  h.lat2 = g.lat2;
  h.lon1 = g.lon1;
  h.lon2 = g.lon2;
  h.dlat = g.dlat;
  h.dlon = g.dlon;
  h.nrow = g.nrow;
  h.ncol = g.ncol;
  return h;
}

std::string header_line(const Grid& h) {
  return shortest_text(h.lat1) + ' ' + shortest_text(h.lat2) + ' ' + shortest_text(h.lon1) +
         ' ' + shortest_text(h.lon2) + ' ' + shortest_text(h.dlat) + ' ' +
         shortest_text(h.dlon) + '\n';
}

}  // namespace quilmeran
