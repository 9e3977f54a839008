#include "report/grid_outline.hpp"

#include <algorithm>
#include <cmath>

#include "app/unit_numbers.hpp"
#include "grid/grid.hpp"
#include "io/free_format.hpp"
#include "io/unit.hpp"
#include "report/line_limit.hpp"

namespace quilmeran::report {

bool read_grid_outline(const std::string& path, GridOutline& outline, std::string& failure) {
  auto [file, status] = open_unit(GRID_UNIT, path, OpenStatus::Old, StatusMode::ReturnStatus);
  GridHeader grid;
  if (status == IO_OK) {
    limit_records(file, MAX_LINE);
    FreeFormatReader reader(file, StatusMode::ReturnStatus);
    status = read_grid_header(reader, grid);
  }
  if (status != IO_OK) {
    failure = path + ": the grid header cannot be read: " +
              unit_error_text(reported_error(status), file);
    close_unit(file, StatusMode::ReturnStatus);
    return false;
  }
  close_unit(file, StatusMode::ReturnStatus);
  outline.rows = grid.nrow;
  outline.columns = grid.ncol;
  if (grid.empty()) {
    failure = path + ": the grid header gives no node";
    return false;
  }
  // The first row and the last column, each placed as the program places its nodes.
  const double lat_far = grid.node_lat(1);
  const double lon_far = grid.node_lon(grid.ncol);
  outline.lat_low = std::min(grid.lat1, lat_far);
  outline.lat_high = std::max(grid.lat1, lat_far);
  outline.lon_low = std::min(grid.lon1, lon_far);
  outline.lon_high = std::max(grid.lon1, lon_far);
  if (!std::isfinite(outline.lat_low + outline.lat_high + outline.lon_low + outline.lon_high)) {
    failure = path + ": the grid header gives no finite extent";
    return false;
  }
  return true;
}

}  // namespace quilmeran::report
