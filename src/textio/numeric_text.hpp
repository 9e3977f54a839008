// Conversion of the numeric text of free-format input to reals and integers.
//
// Numeric text is the run of characters of one value, already cut out of its
// record at the next blank, tab, comma, slash, ")" or "*". These functions
// say whether it is well formed and what it is worth; the reader hands their
// error numbers to the failure rule.
#pragma once

#include <cstdint>
#include <string_view>

namespace quilmeran::detail {

// Returns 0 when every character of the text may stand in numeric text
// (digits, signs, one point, one exponent letter E, D or Q of either case,
// not first), else ERR_SYNTAX.
std::int32_t check_numeric_chars(std::string_view text);

// Converts numeric text that passed check_numeric_chars to a real: an
// optional sign, a mantissa with at most one point, an optional exponent
// (a letter with an optional sign and digits, or a sign and digits). Returns
// 0 and stores the value, or ERR_INPUT_CONVERSION (misplaced sign, too
// large) leaving `out` unchanged.
std::int32_t convert_real(std::string_view text, double& out);

// Converts the numeric text of a repeat count (the text before "*") for a
// real or integer item: [sign] digits within the 32-bit range. Returns 0,
// ERR_SYNTAX or ERR_INPUT_CONVERSION; `out` is set only on 0.
std::int32_t convert_repeat_count(std::string_view text, std::int32_t& out);

// Converts numeric text to a 32-bit integer: text without point or exponent
// letter as a signed integer, other text as a real truncated toward zero.
// Returns 0, ERR_SYNTAX or ERR_INPUT_CONVERSION; `out` is set only on 0.
std::int32_t convert_int32(std::string_view text, std::int32_t& out);

// The common case of a grid value, converted without the general machinery:
// an optional sign, digits with an optional point, an optional E or e
// exponent, ending at `last` or before a blank, tab, comma or slash. Returns
// the end of the number with the value in `out` when the number is of that
// form and exactly convertible, else nullptr with `out` unchanged; the
// general conversion then gives the same value.
const char* parse_plain_real(const char* first, const char* last, double& out);

// The common case of an integer item: an optional sign and digits within the
// 32-bit range. Returns the end of the digits with the value in `out`, else
// nullptr with `out` unchanged; convert_int32 of the same text gives the same
// value.
const char* parse_plain_int32(const char* first, const char* last, std::int32_t& out);

}  // namespace quilmeran::detail
