#include "numbers/numeric_text.hpp"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "numbers/char_classes.hpp"

namespace quilmeran {

namespace {

// 2^31 and 2^31 - 1: the magnitudes of the most negative and the most
// positive 32-bit integer.
constexpr std::uint64_t INT32_NEGATIVE_LIMIT = 2147483648u;
constexpr std::uint64_t INT32_POSITIVE_LIMIT = 2147483647u;

ParseResult ok(const char* ptr) { return {ptr, ParseStatus::Ok}; }
ParseResult failed(const char* ptr, ParseStatus status) { return {ptr, status}; }

// Every character may stand in numeric text: digits, signs, at most one
// point and at most one exponent letter, which is not first.
ParseResult check_numeric_chars(const char* first, const char* last) {
  int points = 0;
  int letters = 0;
  for (const char* p = first; p < last; ++p) {
    const char c = *p;
    if (is_digit(c) || is_sign(c)) continue;
    if (c == '.') {
      if (++points > 1) return failed(p, ParseStatus::Syntax);
      continue;
    }
    if (is_exponent_letter(c)) {
      if (p == first || ++letters > 1) return failed(p, ParseStatus::Syntax);
      continue;
    }
    return failed(p, ParseStatus::Syntax);
  }
  return ok(last);
}

bool has_point_or_letter(const char* first, const char* last) {
  for (const char* p = first; p < last; ++p)
    if (*p == '.' || is_exponent_letter(*p)) return true;
  return false;
}

// [sign] digits, the whole text, as a 32-bit integer; a sign alone is 0.
ParseResult parse_signed_digits(const char* first, const char* last, std::int32_t& value) {
  const char* p = first;
  bool negative = false;
  if (p < last && is_sign(*p)) negative = *p++ == '-';
  const std::uint64_t limit = negative ? INT32_NEGATIVE_LIMIT : INT32_POSITIVE_LIMIT;
  std::uint64_t magnitude = 0;
  for (; p < last; ++p) {
    if (!is_digit(*p)) return failed(p, ParseStatus::Conversion);
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(*p - '0');
    if (magnitude > limit) return failed(p, ParseStatus::Conversion);
  }
  value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                   : static_cast<std::int32_t>(magnitude);
  return ok(last);
}

// The real of numeric text whose characters passed check_numeric_chars.
ParseResult convert_real(const char* first, const char* last, double& value) {
  const char* p = first;
  bool negative = false;
  if (p < last && is_sign(*p)) negative = *p++ == '-';

  // The mantissa: its first significant digits and the power of ten of the
  // last one kept, so that the value is digits x 10^(shift + exponent).
  char digits[SIGNIFICANT_DIGITS];
  std::size_t kept = 0;
  std::int64_t shift = 0;
  bool after_point = false;
  for (; p < last; ++p) {
    const char c = *p;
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
  if (p < last) {
    if (is_exponent_letter(*p)) {
      ++p;
      if (p < last && is_sign(*p)) exponent_negative = *p++ == '-';
    } else if (is_sign(*p)) {
      exponent_negative = *p++ == '-';
    } else {
      return failed(p, ParseStatus::Conversion);
    }
    for (; p < last && is_digit(*p); ++p) {
      if (exponent_digits == 0 && *p == '0') continue;
      if (++exponent_digits <= MAX_EXPONENT_DIGITS) exponent = exponent * 10 + (*p - '0');
    }
    // Anything left is a sign out of place or a point after the exponent.
    if (p != last) return failed(p, ParseStatus::Conversion);
  }

  const double zero = negative ? -0.0 : 0.0;
  if (kept == 0) {
    value = zero;
    return ok(last);
  }
  if (exponent_digits > MAX_EXPONENT_DIGITS) {
    if (!exponent_negative) return failed(first, ParseStatus::Conversion);
    value = zero;
    return ok(last);
  }
  double converted = 0.0;
  const std::int64_t power = shift + (exponent_negative ? -exponent : exponent);
  if (decimal_to_double(negative, std::string_view(digits, kept), power, converted) !=
      DecimalStatus::Ok)
    return failed(first, ParseStatus::Conversion);
  value = converted;
  return ok(last);
}

}  // namespace

ParseResult parse_any_real(const char* first, const char* last, double& value) {
  const ParseResult chars = check_numeric_chars(first, last);
  if (chars.status != ParseStatus::Ok) return chars;
  return convert_real(first, last, value);
}

ParseResult parse_repeat_count(const char* first, const char* last, std::int32_t& value) {
  const ParseResult chars = check_numeric_chars(first, last);
  if (chars.status != ParseStatus::Ok) return chars;
  if (has_point_or_letter(first, last)) return failed(first, ParseStatus::Conversion);
  return parse_signed_digits(first, last, value);
}

ParseResult parse_any_int32(const char* first, const char* last, std::int32_t& value) {
  const ParseResult chars = check_numeric_chars(first, last);
  if (chars.status != ParseStatus::Ok) return chars;
  if (!has_point_or_letter(first, last)) return parse_signed_digits(first, last, value);
  double real = 0.0;
  const ParseResult converted = convert_real(first, last, real);
  if (converted.status != ParseStatus::Ok) return converted;
  const double truncated = std::trunc(real);
  if (!(truncated >= -2147483648.0 && truncated <= 2147483647.0))
    return failed(first, ParseStatus::Conversion);
  value = static_cast<std::int32_t>(truncated);
  return ok(last);
}

ParseResult parse_plain_int32(const char* first, const char* last, std::int32_t& value) {
  const char* p = first;
  bool negative = false;
  if (p < last && is_sign(*p)) negative = *p++ == '-';
  const std::uint64_t limit = negative ? INT32_NEGATIVE_LIMIT : INT32_POSITIVE_LIMIT;
  const char* const digits = p;
  std::uint64_t magnitude = 0;
  for (; p < last && is_digit(*p); ++p) {
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(*p - '0');
    if (magnitude > limit) return failed(first, ParseStatus::NotPlain);
  }
  if (p == digits || !ends_plain(p, last)) return failed(first, ParseStatus::NotPlain);
  value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                   : static_cast<std::int32_t>(magnitude);
  return ok(p);
}

ParseResult parse_any_int32_at(const char* first, const char* last, std::int32_t& value) {
  return parse_any_int32(first, numeric_text_end(first, last), value);
}

ParseResult parse_any_real_at(const char* first, const char* last, double& value) {
  return parse_any_real(first, numeric_text_end(first, last), value);
}

}  // namespace quilmeran
