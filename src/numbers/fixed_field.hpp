// The fields of fixed-layout records, one at a time: Aw, Iw and Fw.d written
// into exactly w characters and read back. No file and no unit: the records
// they make up are assembled in io/edit_format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "numbers/decimal.hpp"

namespace quilmeran {

// Each writes exactly w characters to out: text or digits right-justified,
// asterisks where a number does not fit.
void format_text(std::string_view text, int w, char* out);
void format_integer(std::int32_t value, int w, char* out);
void format_fixed(double value, int w, int d, char* out);
std::string format_fixed(double value, int w, int d);

// A field read into a text of n characters.
std::string parse_text(std::string_view field, std::size_t n);
// The field [first, last) read under Iw: blanks ignored, an optional sign
// before the digits, within the 32-bit range. Conversion for anything else.
ParseResult parse_integer_field(const char* first, const char* last, std::int32_t& value);
// The field [first, last) read under Fw.d: blanks ignored, without a point
// the last d digits are decimals, an exponent with a letter or a sign; NaN
// and infinities by name. Conversion for anything else or too large a value.
ParseResult parse_fixed_field(const char* first, const char* last, int d, double& value);

}  // namespace quilmeran
