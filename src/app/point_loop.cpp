#include "app/point_loop.hpp"

#include <string>

#include "grid/interpolate.hpp"
#include "textio/free_format.hpp"
#include "textio/unit.hpp"

namespace quilmeran {

namespace {

// Reads the next point; every status is looked at as soon as it comes back.
IoStatus read_point(FreeFormatReader& reader, PointRecord& point) {
  IoStatus status = reader.begin_read();
  if (status == IO_OK) status = reader.read_int32(point.id);
  if (status == IO_OK) status = reader.read_real(point.lat);
  if (status == IO_OK) status = reader.read_real(point.lon);
  if (status == IO_OK) status = reader.read_real(point.height);
  if (status == IO_OK) status = reader.read_real(point.observed);
  if (status == IO_OK) status = reader.end_read();
  return status;
}

// A point that could not be read ends the loop; unless the file simply
// ended, the user is told where, so that a broken file is not taken for a
// short one.
void warn_unread_point(const FreeFormatReader& reader, const Unit& points, IoStatus status) {
  if (!reader.met_text()) return;
  const std::int32_t error = status == IO_END_OF_FILE ? ERR_END_OF_FILE : status;
  std::string text = "warning (" + std::to_string(error) + "): " + unit_error_text(error, points);
  text += "; points from line " + std::to_string(reader.first_text_line()) + " on are not processed";
  write_report_line(text);
}

void write_result(Unit& results, const ResultRecord& r) {
  write_formatted(results, RESULT_RECORD,
                  {r.id, r.lat, r.lon, r.height, r.difference, r.observed, r.interpolated});
}

}  // namespace

std::int32_t process_points(const Grid& grid, ProgressLine& progress) {
  Unit& points = unit(POINT_UNIT);
  Unit& results = unit(RESULT_UNIT);
  FreeFormatReader reader(points, StatusMode::ReturnStatus);
  const CellLookup lookup(grid);
  // Members that a read leaves unchanged keep the previous point's values.
  PointRecord point;
  std::int32_t n = 0;
  for (;;) {
    const IoStatus status = read_point(reader, point);
    if (status != IO_OK) {
      warn_unread_point(reader, points, status);
      break;
    }
    ++n;
    if (progress.due(n)) [[unlikely]] progress.update(n);
    CellBounds bounds;
    const CellCorners corners = lookup.find_cell_corners(point.lat, point.lon, bounds);
    ResultRecord result;
    result.id = point.id;
    result.lat = point.lat;
    result.lon = point.lon;
    result.height = point.height;
    result.observed = point.observed;
    result.interpolated = interpolate_bilinear(point.lat, point.lon, bounds, corners);
    result.difference = point.observed - result.interpolated;
    write_result(results, result);
  }
  return n;
}

}  // namespace quilmeran
