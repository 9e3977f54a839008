// A grid as the loader leaves it, built in place for the interpolation tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "grid/grid.hpp"

namespace quilmeran::testing {

// Values row by row, row 1 (the first of the file) first.
inline Grid make_grid(double lat1, double lon1, double dlat, double dlon, std::int32_t nrow,
                      std::int32_t ncol, const std::vector<double>& values) {
  Grid g;
  g.lat1 = lat1;
  g.lon1 = lon1;
  g.dlat = dlat;
  g.dlon = dlon;
  g.lat2 = lat1 + (nrow - 1) * dlat;
  g.lon2 = lon1 + (ncol - 1) * dlon;
  g.nrow = nrow;
  g.ncol = ncol;
  if (!values.empty()) {
    g.values = allocate_grid_values(values.size());
    for (std::size_t n = 0; n < values.size(); ++n) g.values[n] = values[n];
  }
  return g;
}

}  // namespace quilmeran::testing
