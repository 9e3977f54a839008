// Fixed-layout records under edit formats: the records assembled from their
// fields (numbers/fixed_field converts each field) and written or read.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "io/unit.hpp"
#include "numbers/fixed_field.hpp"

namespace quilmeran {

enum class EditItemKind {
  Literal,    // 'text': its characters exactly
  NoLineEnd,  // $: the record gets no line end
  Text,       // Aw
  Integer,    // Iw
  Fixed,      // Fw.d
};

// One item of an edit format; a field item stands for `repeat` fields in a row.
struct EditItem {
  EditItemKind kind = EditItemKind::Literal;
  std::string_view literal{};
  int repeat = 1;
  int width = 0;
  int decimals = 0;
  // For Aw: a longer text is written whole, and a longer record read whole,
  // so that a file name is never cut short.
  bool stretch = false;
};

constexpr EditItem literal(std::string_view text) { return {EditItemKind::Literal, text}; }
constexpr EditItem no_line_end() { return {EditItemKind::NoLineEnd}; }
constexpr EditItem text_field(int w, bool stretch = false) {
  return {EditItemKind::Text, {}, 1, w, 0, stretch};
}
constexpr EditItem integer_field(int w, int repeat = 1) {
  return {EditItemKind::Integer, {}, repeat, w, 0};
}
constexpr EditItem fixed_field(int w, int d, int repeat = 1) {
  return {EditItemKind::Fixed, {}, repeat, w, d};
}

using EditFormat = std::span<const EditItem>;

// A value handed to one field of a record being written.
struct FieldValue {
  FieldValue(std::int32_t v) : kind(EditItemKind::Integer), integer(v) {}
  FieldValue(double v) : kind(EditItemKind::Fixed), real(v) {}
  FieldValue(std::string_view v) : kind(EditItemKind::Text), text(v) {}

  EditItemKind kind;
  std::int32_t integer = 0;
  double real = 0.0;
  std::string_view text{};
};

// Where one field of a record being read is stored.
struct FieldTarget {
  FieldTarget(std::int32_t& v) : kind(EditItemKind::Integer), integer(&v) {}
  FieldTarget(double& v) : kind(EditItemKind::Fixed), real(&v) {}
  FieldTarget(std::string& v) : kind(EditItemKind::Text), text(&v) {}

  EditItemKind kind;
  std::int32_t* integer = nullptr;
  double* real = nullptr;
  std::string* text = nullptr;
};

// Builds one record from the format and the values and writes it, with its
// line end unless the format has $, in one write request; a failure is thrown.
void write_formatted(Unit& u, EditFormat format, std::initializer_list<FieldValue> values);
// The text of one record built from the format and the values, without its
// line end: the characters that write_formatted would write before it.
std::string format_record(EditFormat format, std::initializer_list<FieldValue> values);
// Reads one record and stores its fields into the targets; a failure is thrown.
void read_formatted(Unit& u, EditFormat format, std::initializer_list<FieldTarget> targets);
// Converts the fields of a record already read, in order, up to the first
// that cannot be converted; returns how many were stored before it (the
// count of the format's fields when all were). Any thread may.
std::size_t convert_record(std::string_view record, EditFormat format,
                    std::initializer_list<FieldTarget> targets);
// Converts the fields of a record already read; a field that cannot be
// converted ends the run with error 64 for the unit.
void decode_record(Unit& u, std::string_view record, EditFormat format,
                   std::initializer_list<FieldTarget> targets);
// The free-format write with no values: a record holding a single blank.
void write_free(Unit& u);

}  // namespace quilmeran
