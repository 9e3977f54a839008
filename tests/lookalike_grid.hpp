// A small grid for the point loop's tests and fuzz target: 0..2 by 1 in both
// directions, one node of which (-999.9899) only looks missing when printed.
#pragma once

#include "grid/grid.hpp"

namespace quilmeran::testing {

inline Grid lookalike_grid() {
  Grid g;
  g.lat1 = 0, g.lat2 = 2, g.lon1 = 0, g.lon2 = 2, g.dlat = 1, g.dlon = 1, g.nrow = 3, g.ncol = 3;
  g.values = allocate_grid_values(9);
  const double nodes[] = {10.5, 11.25, 12.0, 13.5, -999.9899, 14.0, 15.0, 16.5, 17.25};
  for (int k = 0; k < 9; ++k) g.values[k] = nodes[k];
  return g;
}

}  // namespace quilmeran::testing
