#include "app/result_record.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <new>

#include "grid/interpolate.hpp"
#include "io/unit.hpp"
#include "numbers/fixed_field.hpp"
#include "runtime/fatal_report.hpp"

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

// Where each field of a record stands, from the layout.
struct FieldSlot {
  std::size_t column = 0;
  std::size_t width = 0;
  int decimals = 0;
};

constexpr std::array<FieldSlot, RESULT_FIELD_COUNT> SLOTS = [] {
  std::array<FieldSlot, RESULT_FIELD_COUNT> slots{};
  for (int f = 0; f < RESULT_FIELD_COUNT; ++f)
    slots[static_cast<std::size_t>(f)] = {field_column(RESULT_RECORD, f), field_width(RESULT_RECORD, f),
                                          field_item(RESULT_RECORD, f).decimals};
  return slots;
}();
static_assert(field_item(RESULT_RECORD, 0).kind == EditItemKind::Integer);
static_assert(field_item(RESULT_RECORD, 1).kind == EditItemKind::Fixed &&
              field_item(RESULT_RECORD, 6).kind == EditItemKind::Fixed);

// Converts the first `count` fields of a record long enough to hold them,
// as convert_record does under the layout but without its walk over the
// items: this is the work of every record read. The id, then reals[f] for
// the others; returns how many were converted.
int convert_fields(std::string_view record, int count, std::int32_t& id, double* const* reals) {
  const char* const text = record.data();
  if (parse_integer_field(text, text + SLOTS[0].width, id).status != ParseStatus::Ok) return 0;
  for (int f = 1; f < count; ++f) {
    const FieldSlot& slot = SLOTS[static_cast<std::size_t>(f)];
    const char* const first = text + slot.column;
    if (parse_fixed_field(first, first + slot.width, slot.decimals, *reals[f]).status != ParseStatus::Ok)
      return f;
  }
  return count;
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

int convert_result_record(std::string_view record, ResultRecord& r) {
  // A short record reads as if filled with blanks, as under the layout.
  if (record.size() < RESULT_RECORD_CHARS)
    return static_cast<int>(convert_record(
        record, RESULT_RECORD, {r.id, r.lat, r.lon, r.height, r.difference, r.observed, r.interpolated}));
  double* const reals[] = {nullptr, &r.lat, &r.lon, &r.height, &r.difference, &r.observed, &r.interpolated};
  return convert_fields(record, RESULT_FIELD_COUNT, r.id, reals);
}

std::string_view result_field_text(std::string_view record, int field) {
  std::string_view text = record.substr(field_column(RESULT_RECORD, field), field_width(RESULT_RECORD, field));
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

bool convert_difference(std::string_view record, double& difference) {
  std::int32_t id = 0;
  double lat = 0.0, lon = 0.0, height = 0.0;
  constexpr int FIELDS = DIFFERENCE_FIELD + 1;
  if (record.size() < field_column(RESULT_RECORD, FIELDS))
    return convert_record(record, RESULT_READ_BACK, {id, lat, lon, height, difference}) == FIELDS;
  double* const reals[] = {nullptr, &lat, &lon, &height, &difference};
  return convert_fields(record, FIELDS, id, reals) == FIELDS;
}

double read_back_difference(Unit& u, std::string_view record) {
  double difference = 0.0;
  if (!convert_difference(record, difference)) u.throw_failure(ERR_INPUT_CONVERSION, 0);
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
    throw_failure(ERR_NO_MEMORY);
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
