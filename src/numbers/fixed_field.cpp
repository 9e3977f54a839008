#include "numbers/fixed_field.hpp"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

#include "numbers/fixed_digits.hpp"

namespace quilmeran {

namespace {

void fill_asterisks(int w, char* out) { std::memset(out, '*', static_cast<std::size_t>(w)); }

// Right-justifies text of `len` characters in a field of w.
void right_justify(const char* text, int len, int w, char* out) {
  std::memset(out, ' ', static_cast<std::size_t>(w - len));
  std::memcpy(out + (w - len), text, static_cast<std::size_t>(len));
}

// NaN and infinities: the text from the start of the field, cut to its width.
void format_special(std::string_view text, int w, char* out) {
  std::size_t width = static_cast<std::size_t>(w);
  std::size_t len = std::min(text.size(), width);
  std::memcpy(out, text.data(), len);
  std::memset(out + len, ' ', width - len);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Writes `length` characters of c; returns the end. The run is mostly empty,
// and then costs no call.
char* fill(char c, int length, char* out) {
  if (length > 0) std::memset(out, c, static_cast<std::size_t>(length));
  return out + length;
}

// Writes the first `taken` of `length` characters from `from`, the rest as
// zeros; returns the end.
char* copy_then_zeros(const char* from, int taken, int length, char* out) {
  if (taken > 0) std::memcpy(out, from, static_cast<std::size_t>(taken));
  return fill('0', length - taken, out + taken);
}

}  // namespace

void format_text(std::string_view text, int w, char* out) {
  if (text.size() >= static_cast<std::size_t>(w))
    std::memcpy(out, text.data(), static_cast<std::size_t>(w));
  else
    right_justify(text.data(), static_cast<int>(text.size()), w, out);
}

void format_integer(std::int32_t value, int w, char* out) {
  char text[12];  // a sign and the 10 digits of 2^31
  int len = 0;
  std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value)
                                      : static_cast<std::uint32_t>(value);
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) text[len++] = '-';
  while (n > 0) text[len++] = digits[--n];
  if (len > w)
    fill_asterisks(w, out);
  else
    right_justify(text, len, w, out);
}

void format_fixed(double value, int w, int d, char* out) {
  assert(w > 0 && d >= 0 && w <= MAX_FIELD_DIGITS);
  if (std::isnan(value)) {
    if (w < 3)
      fill_asterisks(w, out);
    else
      format_special(" NaN", w, out);
    return;
  }
  if (std::isinf(value)) {
    format_special(value > 0 ? " Infinity" : " -Infinity", w, out);
    return;
  }
  const double a = std::fabs(value);
  // Subnormal magnitudes print as the fixed-point zero.
  const DecimalDigits digits = a >= DBL_MIN ? decimal_digits(a, w, d) : DecimalDigits{};
  // Digits that all came out as 0 are a zero result, without sign.
  const auto first = digits.digits.begin();
  const bool zero = digits.zero || std::all_of(first, first + digits.count, [](char c) { return c == '0'; });
  const bool negative = !zero && std::signbit(value);
  const int E = zero ? 0 : digits.exponent;
  const int integer_digits = E > 0 ? E : 0;
  const int needed = integer_digits + 1 + d + (negative ? 1 : 0);
  if (needed > w) {
    fill_asterisks(w, out);
    return;
  }
  // Without integer digits a 0 stands before the point where there is room.
  const bool leading_zero = integer_digits == 0 && w > needed;
  char* p = out;
  p = fill(' ', w - needed - (leading_zero ? 1 : 0), p);
  if (negative) *p++ = '-';
  // The digits of s in runs, zeros past its end: first the integer digits,
  // then the fraction, which with E <= 0 begins with -E zeros.
  const char* const s = digits.digits.data();
  const int count = zero ? 0 : digits.count;
  const int integer_from_s = std::min(integer_digits, count);
  p = copy_then_zeros(s, integer_from_s, integer_digits, p);
  if (leading_zero) *p++ = '0';
  *p++ = '.';
  const int fraction_zeros = std::min(E < 0 ? -E : 0, d);
  p = fill('0', fraction_zeros, p);
  const int fraction_start = E > 0 ? E : 0;
  const int fraction_from_s = std::clamp(count - fraction_start, 0, d - fraction_zeros);
  p = copy_then_zeros(s + fraction_start, fraction_from_s, d - fraction_zeros, p);
  assert(p == out + w);
}

std::string format_fixed(double value, int w, int d) {
  std::string out(static_cast<std::size_t>(w), ' ');
  format_fixed(value, w, d, out.data());
  return out;
}

std::string parse_text(std::string_view field, std::size_t n) {
  if (field.size() >= n) return std::string(field.substr(field.size() - n));
  std::string text(field);
  text.resize(n, ' ');
  return text;
}

ParseResult parse_integer_field(const char* first, const char* last, std::int32_t& value) {
  const ParseResult refused{first, ParseStatus::Conversion};
  bool negative = false;
  bool seen_sign = false, seen_digit = false;
  std::int64_t magnitude = 0;
  for (const char* p = first; p < last; ++p) {
    const char c = *p;
    if (c == ' ') continue;  // blank mode "null"
    if ((c == '+' || c == '-') && !seen_sign && !seen_digit) {
      seen_sign = true;
      negative = c == '-';
    } else if (is_digit(c)) {
      seen_digit = true;
      magnitude = magnitude * 10 + (c - '0');
      // 2^31: the magnitude of the most negative 32-bit integer.
      if (magnitude > std::int64_t{2147483648}) return refused;
    } else {
      return refused;
    }
  }
  const std::int64_t signed_value = negative ? -magnitude : magnitude;
  if (signed_value > INT32_MAX) return refused;
  value = static_cast<std::int32_t>(signed_value);
  return {last, ParseStatus::Ok};
}

namespace {

// The field exactly as format_fixed writes it under Fw.d: blanks, an
// optional minus, the digits, a point and d decimals ending the field. Its
// value is the integer of its digits over 10^d, taken through the same exact
// conversion as parse_written_number, which reads every field this one does:
// this one only skips the search for the point. NotPlain for anything else.
ParseResult parse_written_fixed(const char* first, const char* last, int d, double& value) {
  const std::size_t width = static_cast<std::size_t>(last - first);
  const std::size_t decimals = static_cast<std::size_t>(d);
  if (width <= decimals) return {first, ParseStatus::NotPlain};
  const char* const point = last - decimals - 1;
  const char* p = first;
  while (p < point && *p == ' ') ++p;
  const bool negative = p < point && *p == '-';
  if (negative) ++p;
  const std::size_t digits = static_cast<std::size_t>(last - p) - 1;
  if (*point != '.' || digits == 0 || digits > MAX_UINT64_DIGITS) return {first, ParseStatus::NotPlain};
  std::uint64_t significand = 0;
  for (; p < point; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit > 9) return {first, ParseStatus::NotPlain};
    significand = significand * 10 + digit;
  }
  for (++p; p < last; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit > 9) return {first, ParseStatus::NotPlain};
    significand = significand * 10 + digit;
  }
  if (!exact_decimal_to_double(negative, significand, -static_cast<std::int64_t>(d), value))
    return {first, ParseStatus::NotPlain};
  return {last, ParseStatus::Ok};
}

// The field as format_fixed writes a number of another width or count of
// decimals: blanks, an optional minus, digits with one point among or
// before them, nothing after; with at most 19 digits, the exact fast path's
// value where it has one. NotPlain for anything else, which the general
// reading decides.
ParseResult parse_written_number(const char* first, const char* last, double& value) {
  const char* p = first;
  while (p < last && *p == ' ') ++p;
  const bool negative = p < last && *p == '-';
  if (negative) ++p;
  std::uint64_t significand = 0;
  int digits = 0;
  int fraction_digits = -1;  // -1 before the point
  for (; p < last; ++p) {
    if (*p >= '0' && *p <= '9') {
      significand = significand * 10 + static_cast<std::uint64_t>(*p - '0');
      ++digits;
      if (fraction_digits >= 0) ++fraction_digits;
    } else if (*p == '.' && fraction_digits < 0) {
      fraction_digits = 0;
    } else {
      return {first, ParseStatus::NotPlain};
    }
  }
  if (digits == 0 || digits > MAX_UINT64_DIGITS || fraction_digits < 0 ||
      !exact_decimal_to_double(negative, significand, -fraction_digits, value))
    return {first, ParseStatus::NotPlain};
  return {last, ParseStatus::Ok};
}

// Blanks before the number, and one tab there, are skipped.
std::string_view after_leading_blanks(std::string_view field) {
  std::size_t start = 0;
  while (start < field.size() && field[start] == ' ') ++start;
  if (start < field.size() && field[start] == '\t') {
    ++start;
    while (start < field.size() && field[start] == ' ') ++start;
  }
  return field.substr(start);
}

// NaN and infinities by name, only when nothing at all follows them.
bool special_value(std::string_view word, double& value) {
  bool negative = false;
  if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
    negative = word.front() == '-';
    word.remove_prefix(1);
  }
  auto is = [&](std::string_view name) {
    if (word.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
      if ((word[i] | 0x20) != name[i]) return false;
    return true;
  };
  if (is("nan")) {
    value = std::nan("");
    return true;
  }
  if (is("inf") || is("infinity")) {
    value = negative ? -HUGE_VAL : HUGE_VAL;
    return true;
  }
  return false;
}

// The characters of a field after its leading blanks, blanks anywhere among
// them ignored (blank mode "null").
struct FieldScan {
  std::string_view rest;
  std::size_t i = 0;
  // The next character that is not a blank, or -1 at the end.
  int next() {
    while (i < rest.size() && rest[i] == ' ') ++i;
    return i < rest.size() ? static_cast<unsigned char>(rest[i]) : -1;
  }
};

// The sign, the digits (into `digits`) and the point of the significand;
// returns the first character after it (-1 at the end).
int scan_significand(FieldScan& scan, bool& negative, char* digits, std::size_t& digit_count,
                     int& fraction_digits, bool& point) {
  int c = scan.next();
  if (c == '+' || c == '-') {
    negative = c == '-';
    ++scan.i;
    c = scan.next();
  }
  for (;; c = scan.next()) {
    if (c >= '0' && c <= '9') {
      digits[digit_count++] = static_cast<char>(c);
      if (point) ++fraction_digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return c;
    }
    ++scan.i;
  }
}

// The exponent from its first character c: a letter (E, D or Q), a sign, or
// both, then digits, and nothing after. False for anything else.
bool scan_exponent(FieldScan& scan, int c, std::int64_t& exponent) {
  bool has_letter = false;
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q') {
    has_letter = true;
    ++scan.i;
    c = scan.next();
  }
  bool exponent_negative = false;
  bool has_sign = false;
  if (c == '+' || c == '-') {
    has_sign = true;
    exponent_negative = c == '-';
    ++scan.i;
    c = scan.next();
  }
  if (!has_letter && !has_sign) return false;
  bool exponent_digits = false;
  for (; c >= '0' && c <= '9'; c = scan.next()) {
    exponent_digits = true;
    // Past any double's range already; more digits change nothing.
    if (exponent < 100000000) exponent = exponent * 10 + (c - '0');
    ++scan.i;
  }
  if (c != -1) return false;
  if (!has_letter && !exponent_digits) return false;
  if (exponent_negative) exponent = -exponent;
  return true;
}

// The general reading of a field under Fw.d, kept out of line so that the
// fast paths before it cost no more than themselves.
[[gnu::noinline]] ParseResult parse_any_fixed_field(const char* first, const char* last, int d,
                                                    double& value) {
  const ParseResult refused{first, ParseStatus::Conversion};
  const ParseResult done{last, ParseStatus::Ok};
  const std::string_view rest =
      after_leading_blanks(std::string_view(first, static_cast<std::size_t>(last - first)));
  if (special_value(rest, value)) return done;

  // The digits of the field, without its blanks: never more than the field.
  char short_field[64];
  std::unique_ptr<char[]> long_field;
  char* digits = short_field;
  if (rest.size() > sizeof short_field) {
    long_field = std::make_unique<char[]>(rest.size());
    digits = long_field.get();
  }
  bool negative = false;
  std::size_t digit_count = 0;
  int fraction_digits = 0;
  bool point = false;
  FieldScan scan{rest};
  const int c = scan_significand(scan, negative, digits, digit_count, fraction_digits, point);
  std::int64_t exponent = 0;
  if (c != -1 && !scan_exponent(scan, c, exponent)) return refused;
  // Without a decimal point the last d digits are decimals.
  exponent -= point ? fraction_digits : d;
  if (decimal_to_double(negative, std::string_view(digits, digit_count), exponent, value) !=
      DecimalStatus::Ok)
    return refused;
  return done;
}

}  // namespace

ParseResult parse_fixed_field(const char* first, const char* last, int d, double& value) {
  // The fields that this program writes, read back for the statistics and
  // by the report, take the fast paths; their value is the nearest double,
  // as the general reading's.
  if (parse_written_fixed(first, last, d, value).status == ParseStatus::Ok ||
      parse_written_number(first, last, value).status == ParseStatus::Ok)
    return {last, ParseStatus::Ok};
  return parse_any_fixed_field(first, last, d, value);
}

}  // namespace quilmeran
