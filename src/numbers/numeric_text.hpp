// Conversion of the numeric text of free-format input to reals and integers.
//
// Numeric text is the run of characters of one value, already cut out of its
// record at the next blank, tab, comma, slash, ")" or "*". The parsers say
// whether it is well formed and what it is worth.
#pragma once

#include <cstdint>

#include "numbers/char_classes.hpp"
#include "numbers/decimal.hpp"
#include "numbers/plain_real.hpp"  // parse_plain_real

namespace quilmeran {

// The general conversion of the numeric text [first, last) to a real: an
// optional sign, a mantissa with at most one point, an optional exponent (a
// letter with an optional sign and digits, or a sign and digits). Syntax
// where a character has no place in numeric text (a second point, a second
// exponent letter, an exponent letter first, any other character),
// Conversion for a sign out of place or a value too large. Ok with `last`.
ParseResult parse_any_real(const char* first, const char* last, double& value);

// The general conversion of numeric text to a 32-bit integer: text without
// point or exponent letter as [sign] digits, other text as a real truncated
// toward zero.
ParseResult parse_any_int32(const char* first, const char* last, std::int32_t& value);

// Converts the numeric text of a repeat count (the text before "*") for a
// real or integer item: [sign] digits within the 32-bit range.
ParseResult parse_repeat_count(const char* first, const char* last, std::int32_t& value);

// The fast path for an integer item: an optional sign and digits within the
// 32-bit range, ending as for parse_plain_real. Ok with the end of the
// digits, else NotPlain; parse_int32 of the same text gives the same value.
ParseResult parse_plain_int32(const char* first, const char* last, std::int32_t& value);

// The numeric text [first, last) as a real, as parse_any_real converts it:
// a plain number the fast way, anything else the general way. `value` is
// written only where the general way writes it.
inline ParseResult parse_real(const char* first, const char* last, double& value) {
  double plain = 0.0;
  const ParseResult r = parse_plain_real(first, last, plain);
  if (r.status == ParseStatus::Ok && r.ptr == last) {
    value = plain;
    return r;
  }
  return parse_any_real(first, last, value);
}

// The numeric text [first, last) as a 32-bit integer, as parse_any_int32
// converts it, a plain integer the fast way.
inline ParseResult parse_int32(const char* first, const char* last, std::int32_t& value) {
  std::int32_t plain = 0;
  const ParseResult r = parse_plain_int32(first, last, plain);
  if (r.status == ParseStatus::Ok && r.ptr == last) {
    value = plain;
    return r;
  }
  return parse_any_int32(first, last, value);
}

// The general conversions of a value in a record, from_chars-shaped, for
// readers that take the plain fast path inline themselves (the plain values
// end themselves, before a blank, a tab, a comma or a slash): the numeric
// text begins at `first` and ends at the first character up to `last` that
// cannot stand in it, and Ok comes with that end.
inline const char* numeric_text_end(const char* first, const char* last) {
  while (first < last && class_of(*first) == CharClass::Numeric) ++first;
  return first;
}
ParseResult parse_any_int32_at(const char* first, const char* last, std::int32_t& value);
ParseResult parse_any_real_at(const char* first, const char* last, double& value);

}  // namespace quilmeran
