// The fast path of the conversion of numeric text: the plain real, defined
// here so that the readers that convert millions of values (a grid's rows,
// the points) take it inline.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "numbers/char_classes.hpp"
#include "numbers/decimal.hpp"

namespace quilmeran {

// An exponent with more significant digits than this gives 0 or fails,
// whatever the mantissa.
inline constexpr int MAX_EXPONENT_DIGITS = 4;

// Where a plain number may end: at the end of its record or before a
// blank, a tab, a comma or a slash.
inline bool ends_plain(const char* p, const char* last) {
  return p == last || is_blank_or_tab(*p) || *p == ',' || *p == '/';
}

// 10^n for the digits of one word.
inline constexpr std::uint64_t WORD_POWERS[9] = {1,      10,      100,      1000,     10000,
                                                 100000, 1000000, 10000000, 100000000};
inline constexpr std::uint64_t ZEROS = 0x3030303030303030;  // '0' in every byte

// Appends the digits of the run at p (before `last`) to `significand`,
// modulo 2^64 as digit after digit would, and returns the run's end. Where
// a word of 8 bytes can be read, its leading digits are found and converted
// together: most values need one word for the digits before the point and
// one for those after it.
inline const char* accumulate_digits(const char* p, const char* last,
                                     std::uint64_t& significand) {
  if constexpr (std::endian::native == std::endian::little) {
    while (last - p >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, p, sizeof word);
      // Byte k of `digits` is the digit of byte k of the text, up to and
      // including its first byte that is no digit, which alone gets the top
      // bit of `others`: the borrows and carries start there.
      const std::uint64_t digits = word - ZEROS;
      const std::uint64_t others = ((digits + 0x7676767676767676) | digits) & 0x8080808080808080;
      const int count = others == 0 ? 8 : std::countr_zero(others) / 8;
      if (count == 0) return p;
      // The digits moved to the high bytes, zeros in front of them (byte 0
      // is the first digit, the most significant), then pairs, fours and
      // eights of digits summed in place.
      std::uint64_t v = digits << (8 * (8 - count));
      v = v * 10 + (v >> 8);
      v = ((v & 0x000000FF000000FF) * (100 + (1000000ull << 32)) +
           ((v >> 16) & 0x000000FF000000FF) * (1 + (10000ull << 32))) >>
          32;
      significand = significand * WORD_POWERS[count] + v;
      p += count;
      if (count < 8) return p;
    }
  }
  for (; p < last && is_digit(*p); ++p) significand = significand * 10 + static_cast<unsigned>(*p - '0');
  return p;
}

// The fast path for the common value: an optional sign, digits with an
// optional point, an optional E or e exponent, ending at `last` or before a
// blank, tab, comma or slash, and exactly convertible. Ok with the end of
// the number, else NotPlain; the general conversion of the same text gives
// the same value.
inline ParseResult parse_plain_real(const char* first, const char* last, double& value) {
  const ParseResult refused{first, ParseStatus::NotPlain};
  const char* p = first;
  bool negative = false;
  if (p < last && is_sign(*p)) negative = *p++ == '-';

  // Up to 19 digits in 64 bits; a longer mantissa wraps around, harmlessly,
  // since it is then refused below.
  std::uint64_t significand = 0;
  const char* integer = p;
  p = accumulate_digits(p, last, significand);
  const std::ptrdiff_t integer_digits = p - integer;
  std::ptrdiff_t fraction_digits = 0;
  if (p < last && *p == '.') {
    const char* fraction = ++p;
    p = accumulate_digits(p, last, significand);
    fraction_digits = p - fraction;
  }
  const std::ptrdiff_t digit_count = integer_digits + fraction_digits;
  if (digit_count == 0 || digit_count > MAX_UINT64_DIGITS) return refused;

  int exponent = 0;
  if (p < last && (*p == 'E' || *p == 'e')) {
    ++p;
    bool exponent_negative = false;
    if (p < last && is_sign(*p)) exponent_negative = *p++ == '-';
    const char* exponent_begin = p;
    for (; p < last && is_digit(*p) && p - exponent_begin < MAX_EXPONENT_DIGITS; ++p)
      exponent = exponent * 10 + (*p - '0');
    if (p == exponent_begin || (p < last && is_digit(*p))) return refused;
    if (exponent_negative) exponent = -exponent;
  }
  if (!ends_plain(p, last)) return refused;
  if (!exact_decimal_to_double(negative, significand, exponent - fraction_digits, value))
    return refused;
  return {p, ParseStatus::Ok};
}

}  // namespace quilmeran
