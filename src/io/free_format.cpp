#include "io/free_format.hpp"

#include <cstring>
#include <new>

#include "numbers/char_classes.hpp"
#include "numbers/numeric_text.hpp"

namespace quilmeran {

namespace {

// The longest string value; one character more is a syntax error.
constexpr std::size_t MAX_STRING = 2049;

// 2^31 - 1: the largest repeat count.
constexpr std::uint64_t MAX_REPEAT = 2147483647;

// The error number of a failed conversion: ERR_SYNTAX or ERR_INPUT_CONVERSION.
std::int32_t error_number(ParseStatus status) {
  switch (status) {
    case ParseStatus::Ok:
      return 0;
    case ParseStatus::Syntax:
      return ERR_SYNTAX;
    case ParseStatus::NotPlain:
    case ParseStatus::Conversion:
      break;
  }
  return ERR_INPUT_CONVERSION;
}

bool is_quote(char c) { return c == '\'' || c == '"'; }
bool is_truth_letter(char c) { return c == 'T' || c == 'F' || c == 't' || c == 'f'; }

// Where each kind of value ends; "*" ends numeric text as a repeat count.
bool ends_numeric(char c) { return is_blank_or_tab(c) || c == ',' || c == '/' || c == ')' || c == '*'; }
bool ends_truth(char c) { return is_blank_or_tab(c) || c == ',' || c == '/' || c == ')'; }
bool ends_unquoted(char c) { return is_blank_or_tab(c) || c == ',' || c == '/' || c == '\0'; }

// Only the first letter of a truth value counts, after its optional point.
bool truth_of(std::string_view text) {
  const char letter = text[0] == '.' ? text[1] : text[0];
  return letter == 'T' || letter == 't';
}

}  // namespace

IoStatus FreeFormatReader::try_begin_read() {
  met_text_ = false;
  first_text_line_ = 0;
  status_ = IO_OK;
  record_ = {};
  pos_ = 0;
  values_ended_ = false;
  repeats_left_ = 0;
  repeated_ = {};
  if (!string_buffer_) {
    string_buffer_.reset(new (std::nothrow) char[MAX_STRING]);
    if (!string_buffer_) return fail(ERR_NO_MEMORY);
  }
  return next_record();
}

IoStatus FreeFormatReader::try_end_read() {
  record_ = {};
  pos_ = 0;
  repeats_left_ = 0;
  values_ended_ = false;
  return status_;
}

// Whether the rest of the record holds text, anything but blanks, tabs,
// commas, slashes and carriage returns.
bool FreeFormatReader::text_after_values() const {
  for (std::size_t i = pos_; i < record_.size(); ++i) {
    const char c = record_[i];
    if (!is_blank_or_tab(c) && c != ',' && c != '/' && c != '\r') return true;
  }
  return false;
}

IoStatus FreeFormatReader::next_record() {
  const IoStatus status = unit_.try_read_record(record_);
  pos_ = 0;
  if (status != IO_OK) {
    record_ = {};
    status_ = status;
  }
  return status;
}

IoStatus FreeFormatReader::fail(std::int32_t error) {
  record_ = {};
  pos_ = 0;
  status_ = unit_.failed(error, 0);
  return status_;
}

// A comma is a null value when only blanks and tabs, or another comma,
// stand before it in its record; else it separates two values.
bool FreeFormatReader::comma_is_null(std::size_t at) const {
  std::size_t i = at;
  while (i > 0 && is_blank_or_tab(record_[i - 1])) --i;
  return i == 0 || record_[i - 1] == ',';
}

// Finds the value for the next item: a pending repeated copy, or the next
// value in the text, passing over blanks, tabs, empty records and separating
// commas.
IoStatus FreeFormatReader::next_value(ItemKind item, Value& value) {
  if (repeats_left_ > 0) {
    --repeats_left_;
    value = repeated_;
    return IO_OK;
  }
  if (values_ended_) {
    value = {};
    return IO_OK;
  }
  for (;;) {
    while (pos_ < record_.size() && is_blank_or_tab(record_[pos_])) ++pos_;
    if (pos_ == record_.size()) {
      if (IoStatus status = next_record()) return status;
      continue;
    }
    note_text();
    if (record_[pos_] != ',') return take_value(item, false, value);
    const bool null = comma_is_null(pos_);
    ++pos_;
    if (null) {
      value = {ValueKind::Null, {}};
      return IO_OK;
    }
  }
}

// Takes the value that begins at pos_, a character that is neither a blank,
// a tab nor a comma. After "r*" it takes the repeated value, which may not
// itself be repeated.
IoStatus FreeFormatReader::take_value(ItemKind item, bool after_repeat, Value& value) {
  const std::string_view rest = record_.substr(pos_);
  const char c = rest[0];
  if (is_quote(c)) return take_quoted(value);

  if (item == ItemKind::Character) {
    // The value of r*v for a character item can only be a quoted string.
    if (after_repeat) return fail(ERR_SYNTAX);
    if (c == '/') {
      values_ended_ = true;
      value = {};
      return IO_OK;
    }
    std::size_t digits = 0;
    std::uint64_t count = 0;
    for (; digits < rest.size() && is_digit(rest[digits]); ++digits)
      if (count <= MAX_REPEAT) count = count * 10 + static_cast<unsigned>(rest[digits] - '0');
    if (digits > 0 && digits < rest.size() && rest[digits] == '*') {
      if (count > MAX_REPEAT) return fail(ERR_INPUT_CONVERSION);
      pos_ += digits;
      return take_repeat(item, static_cast<std::int64_t>(count), value);
    }
    std::size_t length = 0;
    while (length < rest.size() && !ends_unquoted(rest[length])) ++length;
    if (length > MAX_STRING) return fail(ERR_SYNTAX);
    value = {ValueKind::String, rest.substr(0, length)};
    pos_ += length;
    return IO_OK;
  }

  // "r*/" ends the values as a slash does.
  if (c == '/') {
    values_ended_ = true;
    value = {};
    return IO_OK;
  }
  if (is_truth_letter(c) || (c == '.' && rest.size() > 1 && is_truth_letter(rest[1]))) {
    std::size_t length = 1;
    while (length < rest.size() && !ends_truth(rest[length])) ++length;
    value = {ValueKind::Truth, rest.substr(0, length)};
    pos_ += length;
    return IO_OK;
  }
  // A parenthesised pair is no value of this program's files.
  if (c == '(' || c == ')') return fail(ERR_SYNTAX);
  std::size_t length = 0;
  while (length < rest.size() && !ends_numeric(rest[length])) ++length;
  const std::string_view text = rest.substr(0, length);
  pos_ += length;
  if (length < rest.size() && rest[length] == '*') {
    if (after_repeat || text.empty()) return fail(ERR_SYNTAX);
    std::int32_t count = 0;
    const ParseResult r = parse_repeat_count(text.data(), text.data() + text.size(), count);
    if (r.status != ParseStatus::Ok) return fail(error_number(r.status));
    return take_repeat(item, count, value);
  }
  value = {ValueKind::Numeric, text};
  return IO_OK;
}

// Takes the value of "r*v" or "r*", pos_ at the asterisk; the current item
// gets the first copy and the next r - 1 items the others.
IoStatus FreeFormatReader::take_repeat(ItemKind item, std::int64_t count, Value& value) {
  ++pos_;
  if (pos_ == record_.size() || is_blank_or_tab(record_[pos_]) || record_[pos_] == ',') {
    if (pos_ < record_.size()) ++pos_;
    value = {ValueKind::Null, {}};
  } else if (IoStatus status = take_value(item, true, value)) {
    return status;
  }
  if (value.kind != ValueKind::None) {
    repeated_ = value;
    repeats_left_ = count > 1 ? count - 1 : 0;
  }
  return IO_OK;
}

// Copies a quoted string, pos_ at its opening mark, into the string buffer.
// Two marks in a row stand for one; a record end adds nothing, and a mark
// that ends a record closes the string.
IoStatus FreeFormatReader::take_quoted(Value& value) {
  const char mark = record_[pos_++];
  char* const buffer = string_buffer_.get();
  std::size_t length = 0;
  for (;;) {
    if (pos_ == record_.size()) {
      if (IoStatus status = next_record()) return status;
      continue;
    }
    const char* const begin = record_.data() + pos_;
    const std::size_t left = record_.size() - pos_;
    const void* found = std::memchr(begin, mark, left);
    const std::size_t run =
        found == nullptr ? left : static_cast<std::size_t>(static_cast<const char*>(found) - begin);
    if (run > MAX_STRING - length) return fail(ERR_SYNTAX);
    std::memcpy(buffer + length, begin, run);
    length += run;
    pos_ += run;
    if (found == nullptr) continue;
    if (pos_ + 1 < record_.size() && record_[pos_ + 1] == mark) {
      if (length == MAX_STRING) return fail(ERR_SYNTAX);
      buffer[length++] = mark;
      pos_ += 2;
      continue;
    }
    ++pos_;
    value = {ValueKind::String, std::string_view(buffer, length)};
    return IO_OK;
  }
}

// Passes over blanks, tabs and line ends to the next character of the
// statement's text, as the general search does, leaving pos_ at it.
IoStatus FreeFormatReader::skip_to_text() {
  for (;;) {
    while (pos_ < record_.size() && is_blank_or_tab(record_[pos_])) ++pos_;
    if (pos_ < record_.size()) break;
    if (IoStatus status = next_record()) return status;
  }
  note_text();
  return IO_OK;
}

// No pending copies and no end of the values: the next value is in the text.
bool FreeFormatReader::plain_value_ahead() const {
  return repeats_left_ == 0 && !values_ended_;
}

// The common case, a plain number that a blank, a tab or the record's end
// closes, is converted in place: its text is the whole value the general
// search would cut out, and no comma or asterisk follows it. Anything else
// goes the general way from the character found.
template <auto parse_plain, class T>
[[gnu::always_inline]] inline bool FreeFormatReader::take_plain(T& item, IoStatus& status) {
  status = status_;
  if (status != IO_OK) return true;
  if (!plain_value_ahead()) return false;
  status = skip_to_text();
  if (status != IO_OK) return true;
  const char* const begin = record_.data();
  const char* const end = begin + record_.size();
  T converted{};
  const ParseResult r = parse_plain(begin + pos_, end, converted);
  if (r.status != ParseStatus::Ok || (r.ptr != end && !is_blank_or_tab(*r.ptr))) return false;
  item = converted;
  pos_ = static_cast<std::size_t>(r.ptr - begin);
  return true;
}

template <class T>
[[gnu::always_inline]] inline bool FreeFormatReader::search_value(T& item, std::string_view& text,
                                                                      IoStatus& status) {
  status = status_;
  if (status != IO_OK) return true;
  Value value;
  status = next_value(ItemKind::Number, value);
  if (status != IO_OK) return true;
  switch (value.kind) {
    case ValueKind::None:
    case ValueKind::Null:
      return true;
    case ValueKind::Truth:
      item = truth_of(value.text) ? T{-1} : T{0};
      return true;
    case ValueKind::String:
      status = fail(ERR_INPUT_CONVERSION);
      return true;
    case ValueKind::Numeric:
      break;
  }
  text = value.text;
  return false;
}

IoStatus FreeFormatReader::try_read_real(double& item) {
  IoStatus status;
  if (take_plain<parse_plain_real>(item, status)) return status;
  return read_real_value(item);
}

IoStatus FreeFormatReader::read_real_value(double& item) {
  IoStatus status;
  std::string_view text;
  if (search_value(item, text, status)) return status;
  const ParseResult r = parse_real(text.data(), text.data() + text.size(), item);
  if (r.status != ParseStatus::Ok) return fail(error_number(r.status));
  return IO_OK;
}

IoStatus FreeFormatReader::try_read_int32(std::int32_t& item) {
  IoStatus status;
  if (take_plain<parse_plain_int32>(item, status)) return status;
  std::string_view text;
  if (search_value(item, text, status)) return status;
  const ParseResult r = parse_int32(text.data(), text.data() + text.size(), item);
  if (r.status != ParseStatus::Ok) return fail(error_number(r.status));
  return IO_OK;
}

IoStatus FreeFormatReader::try_read_text(std::string& item, std::size_t length) {
  if (status_ != IO_OK) return status_;
  Value value;
  if (IoStatus status = next_value(ItemKind::Character, value)) return status;
  if (value.kind == ValueKind::None || value.kind == ValueKind::Null) return IO_OK;
  item.assign(value.text.substr(0, length));
  item.resize(length, ' ');
  return IO_OK;
}

IoStatus FreeFormatReader::try_read_real_array(std::span<double> items) {
  for (std::size_t i = 0; i < items.size();) {
    if (status_ == IO_OK && plain_value_ahead()) {
      // The common case, a plain number after blanks, tabs, line ends or a
      // separating comma, skips the general search, and so do the plain
      // numbers after it in the same record; anything else goes that way
      // from the character found.
      if (IoStatus status = skip_to_text()) return status;
      const char* const begin = record_.data();
      const char* const end = begin + record_.size();
      const char* p = begin + pos_;
      if (*p == ',' && !comma_is_null(static_cast<std::size_t>(p - begin))) {
        ++p;
        while (p < end && is_blank_or_tab(*p)) ++p;
      }
      const std::size_t first = i;
      while (p < end) {
        const ParseResult r = parse_plain_real(p, end, items[i]);
        if (r.status != ParseStatus::Ok) break;
        p = r.ptr;
        if (++i == items.size()) break;
        while (p < end && is_blank_or_tab(*p)) ++p;
      }
      pos_ = static_cast<std::size_t>(p - begin);
      if (i > first) continue;
    }
    if (IoStatus status = read_real_value(items[i])) return status;
    ++i;
  }
  return IO_OK;
}

}  // namespace quilmeran
