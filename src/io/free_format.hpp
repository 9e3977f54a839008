// Free-format (list-directed) reading of values from a unit.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "io/unit.hpp"

namespace quilmeran {

// Fills one item list from the text of a unit: one read statement is
// begin_read, the item reads in order, end_read. Each call has two forms:
// the try_ one hands a failure back as an IoStatus, after which the
// statement's further items fail alike and end_read gives it again; the
// plain one throws it (Unit::fail_io), which ends the run.
class FreeFormatReader {
 public:
  explicit FreeFormatReader(Unit& unit) : unit_(unit) {}

  // Starts a statement on the unit's next record.
  [[nodiscard]] IoStatus try_begin_read();
  [[nodiscard]] IoStatus try_read_real(double& item);
  [[nodiscard]] IoStatus try_read_int32(std::int32_t& item);
  // A character item of `length` characters, blank-padded on the right.
  [[nodiscard]] IoStatus try_read_text(std::string& item, std::size_t length);
  [[nodiscard]] IoStatus try_read_real_array(std::span<double> items);
  // Ends the statement; the rest of its last record is not used.
  [[nodiscard]] IoStatus try_end_read();

  void begin_read() { check(try_begin_read()); }
  void read_real(double& item) { check(try_read_real(item)); }
  void read_int32(std::int32_t& item) { check(try_read_int32(item)); }
  void read_text(std::string& item, std::size_t length) { check(try_read_text(item, length)); }
  void read_real_array(std::span<double> items) { check(try_read_real_array(items)); }
  void end_read() { check(try_end_read()); }

  // True once the statement met a character other than blanks, tabs and line ends.
  bool met_text() const { return met_text_; }
  // The line (record number) that holds the statement's first such character.
  std::int64_t first_text_line() const { return first_text_line_; }
  // Before end_read: whether the statement took all its text from the line
  // of its first, and left none after it on that line: nothing but blanks,
  // tabs, commas, slashes and carriage returns after what its items took,
  // or a slash that ended its values. Cheap in the common case, a statement
  // that ends with its line.
  bool stands_on_one_line() const {
    return first_text_line_ == unit_.record_number() &&
           (pos_ == record_.size() || values_ended_ || !text_after_values());
  }

 private:
  // What the search for the next value found.
  enum class ValueKind {
    None,     // a slash ended the statement's values
    Null,     // a null value: the item keeps its content
    Numeric,  // numeric text, in place in the record
    Truth,    // a truth value, in place in the record
    String,   // a quoted or unquoted string
  };
  struct Value {
    ValueKind kind = ValueKind::None;
    std::string_view text;
  };
  // The item that a value is wanted for: its kind decides how text is taken.
  enum class ItemKind { Number, Character };

  IoStatus next_value(ItemKind item, Value& value);
  IoStatus take_value(ItemKind item, bool after_repeat, Value& value);
  IoStatus take_repeat(ItemKind item, std::int64_t count, Value& value);
  IoStatus take_quoted(Value& value);
  IoStatus next_record();
  IoStatus skip_to_text();
  bool plain_value_ahead() const;
  // The fast path of a numeric item: true, with `status` its outcome, when
  // the statement had failed, or when the next value is a plain number that
  // a blank, a tab or the record's end closes (the item set, pos_ past it);
  // false when the general search is to decide.
  template <auto parse_plain, class T>
  bool take_plain(T& item, IoStatus& status);
  // The general search for a numeric item's value: true, with `status` its
  // outcome, when the value is dealt with here (a null or a slash leaves the
  // item, a truth value stores -1 or 0, a string is error 64); false with
  // the numeric text to convert.
  template <class T>
  bool search_value(T& item, std::string_view& text, IoStatus& status);
  // read_real past its fast path: the general search and conversion.
  IoStatus read_real_value(double& item);
  IoStatus fail(std::int32_t error);
  void check(IoStatus status) {
    if (status != IO_OK) unit_.fail_io(status);
  }
  bool comma_is_null(std::size_t at) const;
  bool text_after_values() const;
  void note_text() {
    if (!met_text_) {
      met_text_ = true;
      first_text_line_ = unit_.record_number();
    }
  }

  Unit& unit_;
  bool met_text_ = false;
  std::int64_t first_text_line_ = 0;

  // The statement's state; begin_read sets it afresh.
  IoStatus status_ = IO_OK;  // nonzero once the statement failed
  std::string_view record_;  // the current record, a view into the unit's buffer
  std::size_t pos_ = 0;      // the next character of record_ to look at
  bool values_ended_ = false;
  std::int64_t repeats_left_ = 0;  // copies of repeated_ still to hand out
  Value repeated_;
  // Holds a quoted string; obtained at the first statement and kept.
  std::unique_ptr<char[]> string_buffer_;
};

}  // namespace quilmeran
