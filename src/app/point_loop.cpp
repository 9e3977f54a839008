#include "app/point_loop.hpp"

#include <algorithm>
#include <iterator>
#include <new>
#include <string>
#include <string_view>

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

// A point that could not be read ends the loop. The file simply ended:
// nothing to say. Any other end is told, so that a broken file is not taken
// for a short one: a text that is no point gives a warning with the line
// where it begins, and the run goes on with the points before it; a read
// that failed (refused by the file system, or no memory for the record) is
// the fatal report of that failure, since the rest of the file was never seen.
// The text that is no point is a warning and not a fatal report: every point
// before it was read whole, so its records and statistics stand and the run
// ends normally; the warning and its line tell that the rest was not read.
void end_points(const FreeFormatReader& reader, Unit& points, IoStatus status) {
  if (status == IO_END_OF_FILE && !reader.met_text()) return;
  if (status != IO_END_OF_FILE && status != ERR_SYNTAX && status != ERR_INPUT_CONVERSION)
    fail_io(points, status, 0, StatusMode::Fatal);  // the platform code kept on the unit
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

void MissingLookalikes::add(std::int32_t record) {
  if (!runs_.empty() && runs_.back().last + 1 == record) {
    runs_.back().last = record;
    return;
  }
  try {
    runs_.push_back(Run{record, record});
  } catch (const std::bad_alloc&) {
    report_error(ERR_NO_MEMORY);
  }
}

bool MissingLookalikes::contains(std::int32_t record) const {
  const auto after = std::upper_bound(runs_.begin(), runs_.end(), record,
                                      [](std::int32_t r, const Run& run) { return r < run.first; });
  return after != runs_.begin() && record <= std::prev(after)->last;
}

bool prints_as_missing(double interpolated) {
  // Only values within a unit of the last decimal can round to it; the field
  // itself decides, with the rounding of every record.
  if (!(interpolated > MISSING_VALUE - 0.001 && interpolated < MISSING_VALUE + 0.001)) return false;
  char field[MISSING_FIELD.size()];
  format_fixed(interpolated, static_cast<int>(MISSING_FIELD.size()), 3, field);
  return std::string_view(field, MISSING_FIELD.size()) == MISSING_FIELD;
}

std::int32_t process_points(const Grid& grid, MissingLookalikes& lookalikes,
                            ProgressLine& progress) {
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
      end_points(reader, points, status);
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
    if (!has_missing_corner(corners) && prints_as_missing(result.interpolated)) lookalikes.add(n);
    write_result(results, result);
  }
  return n;
}

}  // namespace quilmeran
