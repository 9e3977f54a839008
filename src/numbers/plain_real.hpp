// The fast path of the conversion of numeric text: the plain real, defined
// here so that the readers that convert millions of values (a grid's rows,
// the points) take it inline.
#pragma once

#include <algorithm>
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

// Of a word of 8 bytes of text less ZEROS in every byte (byte 0 the first
// of the text): how many of its bytes, from the first, are digits. Byte k
// is the digit of byte k of the text, up to and including its first byte
// that is no digit, which alone gets the top bit of `others`: the borrows
// and carries start there.
[[gnu::always_inline]] inline int leading_digits(std::uint64_t digits) {
  const std::uint64_t others = ((digits + 0x7676767676767676) | digits) & 0x8080808080808080;
  return others == 0 ? 8 : std::countr_zero(others) / 8;
}

// The value of the first `count` (1 to 8) digits of such a word: the digits
// moved to the high bytes, zeros in front of them (byte 0 is the first
// digit, the most significant), then pairs, fours and eights of digits
// summed in place.
[[gnu::always_inline]] inline std::uint64_t leading_value(std::uint64_t digits, int count) {
  std::uint64_t v = digits << (8 * (8 - count));
  v = v * 10 + (v >> 8);
  return ((v & 0x000000FF000000FF) * (100 + (1000000ull << 32)) +
          ((v >> 16) & 0x000000FF000000FF) * (1 + (10000ull << 32))) >>
         32;
}

[[gnu::always_inline]] inline std::uint64_t digit_word(const char* p) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  return word - ZEROS;
}

// Appends the digits of the run at p (before `last`) to `significand`,
// modulo 2^64 as digit after digit would, and returns the run's end. Where
// a word of 8 bytes can be read, its leading digits are found and converted
// together: most values need one word for the digits before the point and
// one for those after it.
inline const char* accumulate_digits(const char* p, const char* last,
                                     std::uint64_t& significand) {
  if constexpr (std::endian::native == std::endian::little) {
    while (last - p >= 8) {
      const std::uint64_t digits = digit_word(p);
      const int count = leading_digits(digits);
      if (count == 0) return p;
      significand = significand * WORD_POWERS[count] + leading_value(digits, count);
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
// the same value. This is its general way; parse_plain_real below takes
// the commonest values a quicker way first.
[[gnu::noinline]] inline ParseResult parse_plain_real_general(const char* first, const char* last,
                                                             double& value) {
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

// parse_plain_real for a number in a text that may be read up to
// `readable` (at or after `last`), which the words of the quick way may
// cross: most values of a grid or a point file, 1 to 7 digits, the point and
// 1 to 8 digits, take one word each side of the point. The general way
// gives the same value, by the same division, for these.
[[gnu::always_inline]] inline ParseResult parse_plain_real_in_text(const char* first,
                                                                  const char* last,
                                                                  const char* readable,
                                                                  double& value) {
  if constexpr (std::endian::native == std::endian::little) {
    const char* p = first;
    const bool negative = p < last && *p == '-';
    if (p < last && is_sign(*p)) ++p;
    // Both words, and the byte after 8 digits after the point.
    if (readable - p >= 17) {
      const std::uint64_t integer = digit_word(p);
      const int integer_count =
          std::min(leading_digits(integer), static_cast<int>(std::min<std::ptrdiff_t>(last - p, 8)));
      if (integer_count > 0 && integer_count < 8 && p + integer_count < last &&
          p[integer_count] == '.') {
        const char* const fraction_begin = p + integer_count + 1;
        const std::uint64_t fraction = digit_word(fraction_begin);
        const int fraction_count =
            std::min(leading_digits(fraction),
                     static_cast<int>(std::min<std::ptrdiff_t>(last - fraction_begin, 8)));
        const char* const end = fraction_begin + fraction_count;
        if (fraction_count > 0 && ends_plain(end, last)) {
          // At most 15 digits, at most 8 after the point: exact factors.
          const std::uint64_t significand =
              leading_value(integer, integer_count) * WORD_POWERS[fraction_count] +
              leading_value(fraction, fraction_count);
          value = exact_scaled(negative, significand, -fraction_count);
          return {end, ParseStatus::Ok};
        }
      }
    }
  }
  return parse_plain_real_general(first, last, value);
}

inline ParseResult parse_plain_real(const char* first, const char* last, double& value) {
  return parse_plain_real_in_text(first, last, last, value);
}

}  // namespace quilmeran
