// The result record: its layout, its writing, its reading back for the
// statistics, and how a record without a grid value is told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "io/edit_format.hpp"

namespace quilmeran {

// One record of the result file.
struct ResultRecord {
  std::int32_t id = 0;
  double lat = 0.0;
  double lon = 0.0;
  double height = 0.0;
  double difference = 0.0;  // observed - interpolated
  double observed = 0.0;
  double interpolated = 0.0;  // MISSING_VALUE without a grid value
};

// The fields in the order of the record.
inline constexpr EditItem ID_FIELD = integer_field(6);
inline constexpr EditItem POSITION_FIELDS = fixed_field(13, 8, 2);  // lat, lon
inline constexpr EditItem HEIGHT_FIELD = fixed_field(11, 5);
inline constexpr EditItem VALUE_FIELD = fixed_field(8, 3);  // difference, observed, interpolated
inline constexpr int VALUE_FIELDS = 3;

// I6, 2F13.8, F11.5, 3F8.3.
inline constexpr EditItem RESULT_RECORD[] = {
    ID_FIELD, POSITION_FIELDS, HEIGHT_FIELD,
    fixed_field(VALUE_FIELD.width, VALUE_FIELD.decimals, VALUE_FIELDS)};
// I6, 2F13.8, F11.5, F8.3: up to the difference, which the statistics read back.
inline constexpr EditItem RESULT_READ_BACK[] = {ID_FIELD, POSITION_FIELDS, HEIGHT_FIELD,
                                                VALUE_FIELD};

// The column (from 0) where the field with index `field` (from 0, repeats
// counted) of a layout of fields begins.
constexpr std::size_t field_column(EditFormat layout, int field) {
  std::size_t column = 0;
  for (const EditItem& item : layout)
    for (int r = 0; r < item.repeat; ++r, --field) {
      if (field == 0) return column;
      column += static_cast<std::size_t>(item.width);
    }
  return column;
}

// The item of the field with index `field` of a layout of fields.
constexpr EditItem field_item(EditFormat layout, int field) {
  for (const EditItem& item : layout) {
    if (field < item.repeat) return item;
    field -= item.repeat;
  }
  return {};
}
constexpr std::size_t field_width(EditFormat layout, int field) {
  return static_cast<std::size_t>(field_item(layout, field).width);
}

inline constexpr int DIFFERENCE_FIELD = 4;
inline constexpr int INTERPOLATED_FIELD = 6;
inline constexpr int RESULT_FIELD_COUNT = 7;
// 67 characters, and the line end.
inline constexpr std::size_t RESULT_RECORD_CHARS = field_column(RESULT_RECORD, RESULT_FIELD_COUNT);
inline constexpr std::size_t RESULT_RECORD_BYTES = RESULT_RECORD_CHARS + 2;
inline constexpr std::size_t INTERPOLATED_COLUMN = field_column(RESULT_RECORD, INTERPOLATED_FIELD);

// Writes the record's 67 characters and its line end to `out`, which has
// room for RESULT_RECORD_BYTES.
void format_result_record(const ResultRecord& r, char* out);
// Converts the fields of a record as the statistics read them back, in
// order: returns how many were converted before the first that cannot be,
// RESULT_FIELD_COUNT when all were. Any thread may.
int convert_result_record(std::string_view record, ResultRecord& r);
// The text of one field of a record, without the blanks before it.
std::string_view result_field_text(std::string_view record, int field);
// The difference as the record printed it, or false when one of its first
// five fields cannot be read. Any thread may.
bool convert_difference(std::string_view record, double& difference);
// The difference as the record printed it; a record whose first five fields
// cannot be read ends the run with error 64 for the unit.
double read_back_difference(Unit& u, std::string_view record);

// True when the interpolated value prints as the field of MISSING_VALUE,
// the mark of a point without a grid value.
bool prints_as_missing(double interpolated);
// Whether a result record shows the mark of a point without a grid value
// (-999.990 as its interpolated value), whose difference stays out of the
// statistics; a record that the point loop noted as a lookalike holds a
// value behind the mark, which a reader of the file alone cannot tell.
bool has_no_grid_value(std::string_view record);

// The records whose interpolated value prints as -999.990, the mark of a
// point without a grid value, although they hold a value (a node of
// -999.9899, say). They are rare, so their numbers are kept, as runs of
// consecutive records, when the records are made: the statistics tell them
// from the points that have no grid value without any memory per point.
// Added to by one thread, the writer's, in the order of the records; read
// once the point loop is over.
class MissingLookalikes {
 public:
  // Records in increasing order, counted from 1.
  void add(std::int32_t record);
  bool contains(std::int32_t record) const;

 private:
  struct Run {
    std::int32_t first;
    std::int32_t last;
  };
  std::vector<Run> runs_;
};

// True when the record's difference enters the statistics: only a point
// with a grid value has a difference to speak of. `record_number` counts
// from 1.
bool enters_statistics(std::string_view record, std::int32_t record_number,
                       const MissingLookalikes& lookalikes);

}  // namespace quilmeran
