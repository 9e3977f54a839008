#include "app/result_record.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <new>

#include "grid/interpolate.hpp"
#include "io/unit.hpp"

namespace quilmeran {

namespace {

// The interpolated value's field as MISSING_VALUE prints in it: -999.990.
std::string_view missing_field() {
  static const std::array<char, VALUE_FIELD.width> field = [] {
    std::array<char, VALUE_FIELD.width> f{};
    format_fixed(MISSING_VALUE, VALUE_FIELD.width, VALUE_FIELD.decimals, f.data());
    return f;
  }();
  return {field.data(), field.size()};
}

}  // namespace

void format_result_record(const ResultRecord& r, char* out) {
  // The fields one by one, as write_formatted makes them under the layout,
  // without its walk over the items: this is the work of every point.
  static_assert(ID_FIELD.width + POSITION_FIELDS.repeat * POSITION_FIELDS.width +
                    HEIGHT_FIELD.width + VALUE_FIELDS * VALUE_FIELD.width ==
                RESULT_RECORD_CHARS);
  char* p = out;
  format_integer(r.id, ID_FIELD.width, p);
  p += ID_FIELD.width;
  for (double v : {r.lat, r.lon}) {
    format_fixed(v, POSITION_FIELDS.width, POSITION_FIELDS.decimals, p);
    p += POSITION_FIELDS.width;
  }
  format_fixed(r.height, HEIGHT_FIELD.width, HEIGHT_FIELD.decimals, p);
  p += HEIGHT_FIELD.width;
  for (double v : {r.difference, r.observed, r.interpolated}) {
    format_fixed(v, VALUE_FIELD.width, VALUE_FIELD.decimals, p);
    p += VALUE_FIELD.width;
  }
  p[0] = '\r';
  p[1] = '\n';
}

void write_result_record(Unit& u, const ResultRecord& r) {
  char record[RESULT_RECORD_BYTES];
  format_result_record(r, record);
  write_record(u, std::string_view(record, sizeof record), StatusMode::Fatal);
}

bool convert_difference(std::string_view record, double& difference) {
  std::int32_t id = 0;
  double lat = 0.0, lon = 0.0, height = 0.0;
  return convert_record(record, RESULT_READ_BACK, {id, lat, lon, height, difference});
}

double read_back_difference(Unit& u, std::string_view record) {
  double difference = 0.0;
  if (!convert_difference(record, difference)) report_fatal(u, ERR_INPUT_CONVERSION, 0);
  return difference;
}

bool prints_as_missing(double interpolated) {
  // Only values within a unit of the last decimal can round to it; the field
  // itself decides, with the rounding of every record.
  if (!(interpolated > MISSING_VALUE - 0.001 && interpolated < MISSING_VALUE + 0.001)) return false;
  char field[VALUE_FIELD.width];
  format_fixed(interpolated, VALUE_FIELD.width, VALUE_FIELD.decimals, field);
  return std::string_view(field, sizeof field) == missing_field();
}

bool has_no_grid_value(std::string_view record) {
  const std::string_view missing = missing_field();
  return record.size() >= INTERPOLATED_COLUMN + missing.size() &&
         record.substr(INTERPOLATED_COLUMN, missing.size()) == missing;
}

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

bool enters_statistics(std::string_view record, std::int32_t record_number,
                       const MissingLookalikes& lookalikes) {
  // A point without a grid value (outside the grid, or a corner of -999.99)
  // is written like any other, but its difference is the observed value plus
  // 999.99: no difference between the grid and the observation at all, and
  // a few such points would outweigh every real difference in the mean, the
  // deviation and the root mean square. So the statistics are those of the
  // points that the grid covers, and the report says how many were left out.
  // The record tells such a point by the printed -999.990, unless the point
  // loop noted that the value behind it is a real one.
  return !has_no_grid_value(record) || lookalikes.contains(record_number);
}

}  // namespace quilmeran
