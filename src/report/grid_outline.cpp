/*
 * Reads the header of a grid file through a numbered unit and turns it into the grid's extent and
 * node counts. Opening and reading share one status, so a failure of either ends in the same
 * error, which starts with the path. Each throw written here comes after the unit is closed.
 */
#include "report/grid_outline.hpp"

#include <algorithm>
#include <cmath>

#include "app/unit_numbers.hpp"
#include "grid/grid.hpp"
#include "io/free_format.hpp"
#include "io/unit.hpp"
#include "report/line_limit.hpp"
#include "runtime/command_failure.hpp"

namespace quilmeran::report {

GridOutline read_grid_outline(UnitTable& units, const std::string& path) {
  auto [file, status] = units.try_open(GRID_UNIT, path, OpenStatus::Old);
  GridHeader grid;
  if (status == IO_OK) {
    file.limit_records(MAX_LINE);
    FreeFormatReader reader(file);
    status = try_read_grid_header(reader, grid);
  }
  // A refused close of a file only read loses nothing: the header stands.
  if (status != IO_OK) {
    // The reason is worded from the file, so it is taken before the close.
    const std::string reason = unit_error_text(reported_error(status), file);
    static_cast<void>(file.try_close());
    throw CommandFailure(path + ": the grid header cannot be read: " + reason);
  }
  static_cast<void>(file.try_close());
  if (grid.empty()) throw CommandFailure(path + ": the grid header gives no node");
  GridOutline outline;
  outline.rows = grid.nrow;
  outline.columns = grid.ncol;
  // The first row and the last column, each placed as the program places its nodes.
  const double lat_far = grid.node_lat(1);
  const double lon_far = grid.node_lon(grid.ncol);
  // Minimum and maximum put the edges in order whichever way the rows and columns run.
  outline.lat_low = std::min(grid.lat1, lat_far);
  outline.lat_high = std::max(grid.lat1, lat_far);
  outline.lon_low = std::min(grid.lon1, lon_far);
  outline.lon_high = std::max(grid.lon1, lon_far);
  if (!std::isfinite(outline.lat_low + outline.lat_high + outline.lon_low + outline.lon_high))
    throw CommandFailure(path + ": the grid header gives no finite extent");
  return outline;
}

}  // namespace quilmeran::report
