#include "textio/numeric_text.hpp"

#include <cmath>
#include <cstddef>

#include "textio/decimal.hpp"
#include "textio/unit.hpp"

namespace quilmeran::detail {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_sign(char c) { return c == '+' || c == '-'; }
bool is_exponent_letter(char c) {
  return c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q';
}

// An exponent with more significant digits than this gives 0 or fails,
// whatever the mantissa.
constexpr int MAX_EXPONENT_DIGITS = 4;

// [sign] digits, the whole text, as a 32-bit integer; a sign alone is 0.
std::int32_t parse_integer(std::string_view text, std::int32_t& out) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && is_sign(text[i])) negative = text[i++] == '-';
  // 2^31: the magnitude of the most negative 32-bit integer.
  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i])) return ERR_INPUT_CONVERSION;
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (value > limit) return ERR_INPUT_CONVERSION;
  }
  out = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(value))
                 : static_cast<std::int32_t>(value);
  return 0;
}

bool has_point_or_letter(std::string_view text) {
  for (char c : text)
    if (c == '.' || is_exponent_letter(c)) return true;
  return false;
}

// Powers of ten that a double holds exactly: 10^22 < 2^53 * 2^22, and 5^22
// still fits in 53 bits.
constexpr double EXACT_POWERS_OF_TEN[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int MAX_EXACT_POWER = 22;

// A significand below 2^53 is exact as a double.
constexpr std::uint64_t MAX_EXACT_SIGNIFICAND = std::uint64_t{1} << 53;

// 19 decimal digits always fit in 64 bits (10^19 < 2^64).
constexpr int MAX_FAST_DIGITS = 19;

}  // namespace

std::int32_t check_numeric_chars(std::string_view text) {
  int points = 0;
  int letters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (is_digit(c) || is_sign(c)) continue;
    if (c == '.') {
      if (++points > 1) return ERR_SYNTAX;
      continue;
    }
    if (is_exponent_letter(c)) {
      if (i == 0 || ++letters > 1) return ERR_SYNTAX;
      continue;
    }
    return ERR_SYNTAX;
  }
  return 0;
}

std::int32_t convert_real(std::string_view text, double& out) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  bool negative = false;
  if (i < n && is_sign(text[i])) negative = text[i++] == '-';

  // The mantissa: its first significant digits and the power of ten of the
  // last one kept, so that the value is digits x 10^(shift + exponent).
  char digits[SIGNIFICANT_DIGITS];
  std::size_t kept = 0;
  std::int64_t shift = 0;
  bool after_point = false;
  for (; i < n; ++i) {
    const char c = text[i];
    if (c == '.') {
      if (after_point) break;
      after_point = true;
      continue;
    }
    if (!is_digit(c)) break;
    if (kept == 0 && c == '0') {
      if (after_point) --shift;
    } else if (kept < static_cast<std::size_t>(SIGNIFICANT_DIGITS)) {
      digits[kept++] = c;
      if (after_point) --shift;
    } else if (!after_point) {
      ++shift;  // a digit past the significant ones counts as a zero
    }
  }

  // The exponent: a letter and an optional sign, or a sign alone, then
  // digits, which may be missing. Leading zeros do not count.
  bool exponent_negative = false;
  std::int64_t exponent = 0;
  int exponent_digits = 0;
  if (i < n) {
    if (is_exponent_letter(text[i])) {
      ++i;
      if (i < n && is_sign(text[i])) exponent_negative = text[i++] == '-';
    } else if (is_sign(text[i])) {
      exponent_negative = text[i++] == '-';
    } else {
      return ERR_INPUT_CONVERSION;
    }
    for (; i < n && is_digit(text[i]); ++i) {
      if (exponent_digits == 0 && text[i] == '0') continue;
      if (++exponent_digits <= MAX_EXPONENT_DIGITS) exponent = exponent * 10 + (text[i] - '0');
    }
    // Anything left is a sign out of place or a point after the exponent.
    if (i != n) return ERR_INPUT_CONVERSION;
  }

  const double zero = negative ? -0.0 : 0.0;
  if (kept == 0) {
    out = zero;
    return 0;
  }
  if (exponent_digits > MAX_EXPONENT_DIGITS) {
    if (!exponent_negative) return ERR_INPUT_CONVERSION;
    out = zero;
    return 0;
  }
  double value = 0.0;
  const std::int64_t power = shift + (exponent_negative ? -exponent : exponent);
  if (decimal_to_double(negative, std::string_view(digits, kept), power, value) !=
      DecimalStatus::Ok)
    return ERR_INPUT_CONVERSION;
  out = value;
  return 0;
}

std::int32_t convert_repeat_count(std::string_view text, std::int32_t& out) {
  if (std::int32_t error = check_numeric_chars(text)) return error;
  if (has_point_or_letter(text)) return ERR_INPUT_CONVERSION;
  return parse_integer(text, out);
}

std::int32_t convert_int32(std::string_view text, std::int32_t& out) {
  if (std::int32_t error = check_numeric_chars(text)) return error;
  if (!has_point_or_letter(text)) return parse_integer(text, out);
  double value = 0.0;
  if (std::int32_t error = convert_real(text, value)) return error;
  const double truncated = std::trunc(value);
  if (!(truncated >= -2147483648.0 && truncated <= 2147483647.0)) return ERR_INPUT_CONVERSION;
  out = static_cast<std::int32_t>(truncated);
  return 0;
}

const char* parse_plain_real(const char* first, const char* last, double& out) {
  const char* p = first;
  bool negative = false;
  if (p < last && is_sign(*p)) negative = *p++ == '-';

  // Up to 19 digits in 64 bits; a longer mantissa wraps around, harmlessly,
  // since it is then refused below.
  std::uint64_t significand = 0;
  const char* integer = p;
  for (; p < last && is_digit(*p); ++p) significand = significand * 10 + static_cast<unsigned>(*p - '0');
  const std::ptrdiff_t integer_digits = p - integer;
  std::ptrdiff_t fraction_digits = 0;
  if (p < last && *p == '.') {
    const char* fraction = ++p;
    for (; p < last && is_digit(*p); ++p) significand = significand * 10 + static_cast<unsigned>(*p - '0');
    fraction_digits = p - fraction;
  }
  const std::ptrdiff_t digit_count = integer_digits + fraction_digits;
  if (digit_count == 0 || digit_count > MAX_FAST_DIGITS) return nullptr;

  int exponent = 0;
  if (p < last && (*p == 'E' || *p == 'e')) {
    ++p;
    bool exponent_negative = false;
    if (p < last && is_sign(*p)) exponent_negative = *p++ == '-';
    const char* exponent_begin = p;
    for (; p < last && is_digit(*p) && p - exponent_begin < MAX_EXPONENT_DIGITS; ++p)
      exponent = exponent * 10 + (*p - '0');
    if (p == exponent_begin || (p < last && is_digit(*p))) return nullptr;
    if (exponent_negative) exponent = -exponent;
  }
  if (p < last && *p != ' ' && *p != '\t' && *p != ',' && *p != '/') return nullptr;

  // One correctly rounded operation on exact operands gives the nearest
  // double, ties to even: the value of the general conversion.
  double value = 0.0;
  const int power = exponent - static_cast<int>(fraction_digits);
  if (significand == 0) {
    value = 0.0;
  } else {
    if (significand > MAX_EXACT_SIGNIFICAND) return nullptr;
    const double m = static_cast<double>(significand);
    if (power >= 0 && power <= MAX_EXACT_POWER)
      value = m * EXACT_POWERS_OF_TEN[power];
    else if (power < 0 && power >= -MAX_EXACT_POWER)
      value = m / EXACT_POWERS_OF_TEN[-power];
    else
      return nullptr;
  }
  out = negative ? -value : value;
  return p;
}

const char* parse_plain_int32(const char* first, const char* last, std::int32_t& out) {
  const char* p = first;
  bool negative = false;
  if (p < last && is_sign(*p)) negative = *p++ == '-';
  // 2^31: the magnitude of the most negative 32-bit integer.
  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  const char* const digits = p;
  std::uint64_t value = 0;
  for (; p < last && is_digit(*p); ++p) {
    value = value * 10 + static_cast<std::uint64_t>(*p - '0');
    if (value > limit) return nullptr;
  }
  if (p == digits) return nullptr;
  out = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(value))
                 : static_cast<std::int32_t>(value);
  return p;
}

}  // namespace quilmeran::detail
