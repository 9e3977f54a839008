#include "io/edit_format.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "numbers/fixed_field.hpp"

namespace quilmeran {

namespace {

constexpr std::string_view LINE_END = "\r\n";

[[maybe_unused]] std::size_t field_count(EditFormat format) {
  std::size_t count = 0;
  for (const EditItem& item : format)
    if (item.kind != EditItemKind::Literal && item.kind != EditItemKind::NoLineEnd)
      count += static_cast<std::size_t>(item.repeat);
  return count;
}

// The width a field takes in the record: a stretching Aw widens to its text.
std::size_t field_width(const EditItem& item, const FieldValue& value) {
  int w = item.width;
  if (item.kind == EditItemKind::Text && item.stretch)
    w = std::max(w, static_cast<int>(value.text.size()));
  return static_cast<std::size_t>(w);
}

// The record's length, without its line end; `line_end` tells whether the
// format gives it one.
std::size_t record_length(EditFormat format, std::initializer_list<FieldValue> values,
                          bool& line_end) {
  assert(values.size() == field_count(format));
  std::size_t length = 0;
  line_end = true;
  const FieldValue* value = values.begin();
  for (const EditItem& item : format) {
    if (item.kind == EditItemKind::Literal)
      length += item.literal.size();
    else if (item.kind == EditItemKind::NoLineEnd)
      line_end = false;
    else
      for (int r = 0; r < item.repeat; ++r, ++value) length += field_width(item, *value);
  }
  return length;
}

// Writes the record's literals and fields, record_length characters, to out.
void build_record(EditFormat format, std::initializer_list<FieldValue> values, char* out) {
  char* p = out;
  const FieldValue* value = values.begin();
  for (const EditItem& item : format) {
    switch (item.kind) {
      case EditItemKind::Literal:
        std::memcpy(p, item.literal.data(), item.literal.size());
        p += item.literal.size();
        break;
      case EditItemKind::NoLineEnd:
        break;
      case EditItemKind::Text:
      case EditItemKind::Integer:
      case EditItemKind::Fixed:
        for (int r = 0; r < item.repeat; ++r, ++value) {
          assert(value->kind == item.kind);
          const std::size_t w = field_width(item, *value);
          if (item.kind == EditItemKind::Text)
            format_text(value->text, static_cast<int>(w), p);
          else if (item.kind == EditItemKind::Integer)
            format_integer(value->integer, static_cast<int>(w), p);
          else
            format_fixed(value->real, static_cast<int>(w), item.decimals, p);
          p += w;
        }
        break;
    }
  }
}

}  // namespace

void write_formatted(Unit& u, EditFormat format, std::initializer_list<FieldValue> values) {
  // The record's length first, so that the buffer is sized once and every
  // field is written straight into its place.
  bool line_end = true;
  std::size_t length = record_length(format, values, line_end);
  if (line_end) length += LINE_END.size();
  // A buffer of each statement's own, so that any thread may write: these
  // are the lines of the dialogue and the statistics, not the records of
  // the points (format_result_record makes those).
  std::string record;
  try {
    record.resize(length);
  } catch (const std::bad_alloc&) {
    u.throw_failure(ERR_RECORD_OVERFLOW, 0);
  }
  build_record(format, values, record.data());
  if (line_end) std::memcpy(record.data() + length - LINE_END.size(), LINE_END.data(), LINE_END.size());
  u.write_record(std::string_view(record.data(), length));
}

std::string format_record(EditFormat format, std::initializer_list<FieldValue> values) {
  bool line_end = true;
  std::string record(record_length(format, values, line_end), ' ');
  build_record(format, values, record.data());
  return record;
}

std::size_t convert_record(std::string_view record, EditFormat format,
                           std::initializer_list<FieldTarget> targets) {
  assert(targets.size() == field_count(format));
  const FieldTarget* target = targets.begin();
  std::size_t position = 0;
  std::string padded;
  for (const EditItem& item : format) {
    if (item.kind == EditItemKind::Literal || item.kind == EditItemKind::NoLineEnd) continue;
    for (int r = 0; r < item.repeat; ++r, ++target) {
      assert(target->kind == item.kind);
      std::size_t w = static_cast<std::size_t>(item.width);
      std::string_view taken = position < record.size() ? record.substr(position) : std::string_view{};
      if (item.kind == EditItemKind::Text && item.stretch && taken.size() > w) w = taken.size();
      taken = taken.substr(0, w);
      position += w;
      // A short record reads as if filled with blanks.
      std::string_view field = taken;
      if (taken.size() < w) {
        padded.assign(taken);
        padded.resize(w, ' ');
        field = padded;
      }
      if (item.kind == EditItemKind::Text) {
        *target->text = parse_text(field, w);
      } else {
        const char* const first = field.data();
        const char* const last = first + field.size();
        const ParseResult parsed =
            item.kind == EditItemKind::Integer
                ? parse_integer_field(first, last, *target->integer)
                : parse_fixed_field(first, last, item.decimals, *target->real);
        if (parsed.status != ParseStatus::Ok) return static_cast<std::size_t>(target - targets.begin());
      }
    }
  }
  return targets.size();
}

void decode_record(Unit& u, std::string_view record, EditFormat format,
                   std::initializer_list<FieldTarget> targets) {
  if (convert_record(record, format, targets) != targets.size())
    u.throw_failure(ERR_INPUT_CONVERSION, 0);
}

void read_formatted(Unit& u, EditFormat format, std::initializer_list<FieldTarget> targets) {
  std::string_view record;
  u.read_record(record);
  decode_record(u, record, format, targets);
}

void write_free(Unit& u) { u.write_record(" \r\n"); }

}  // namespace quilmeran
