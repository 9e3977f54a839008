// The extent of a grid, from its header alone.
#pragma once

#include <string>

namespace quilmeran {
class UnitTable;
}

namespace quilmeran::report {

// The latitudes and longitudes of a grid's outermost nodes.
struct GridOutline {
  double lat_low = 0.0, lat_high = 0.0;
  double lon_low = 0.0, lon_high = 0.0;
  int rows = 0, columns = 0;
};

// Reads the six header numbers of a grid file as the program reads them and
// places the outermost rows and columns as the program places its nodes,
// through a unit of `units`; a CommandFailure, one line for the user, when
// the header cannot be read or gives no node.
GridOutline read_grid_outline(UnitTable& units, const std::string& path);

}  // namespace quilmeran::report
