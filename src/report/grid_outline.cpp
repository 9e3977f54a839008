#include "report/grid_outline.hpp"

#include <algorithm>
#include <cmath>

#include "grid/grid.hpp"
#include "io/free_format.hpp"
#include "io/unit.hpp"

namespace quilmeran::report {

bool read_grid_outline(const std::string& path, GridOutline& outline, std::string& failure) {
  IoStatus status = open_unit(GRID_UNIT, path, OpenStatus::Old, StatusMode::ReturnStatus);
  Grid grid;
  if (status == IO_OK) {
    FreeFormatReader reader(unit(GRID_UNIT), StatusMode::ReturnStatus);
    status = reader.begin_read();
    for (double* header : {&grid.lat1, &grid.lat2, &grid.lon1, &grid.lon2, &grid.dlat, &grid.dlon})
      if (status == IO_OK) status = reader.read_real(*header);
  }
  if (status != IO_OK) {
    const std::int32_t error = status == IO_END_OF_FILE ? ERR_END_OF_FILE : status;
    failure = path + ": the grid header cannot be read: " + unit_error_text(error, unit(GRID_UNIT));
    close_unit(GRID_UNIT, StatusMode::ReturnStatus);
    return false;
  }
  close_unit(GRID_UNIT, StatusMode::ReturnStatus);
  outline.rows = dimension_count(grid.lat1, grid.lat2, grid.dlat);
  outline.columns = dimension_count(grid.lon1, grid.lon2, grid.dlon);
  if (outline.rows <= 0 || outline.columns <= 0) {
    failure = path + ": the grid header gives no node";
    return false;
  }
  // Row nrow lies at lat1, row 1 (nrow - 1) spacings from it; likewise the columns.
  const double lat_far = grid.lat1 + (outline.rows - 1) * grid.dlat;
  const double lon_far = grid.lon1 + (outline.columns - 1) * grid.dlon;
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
