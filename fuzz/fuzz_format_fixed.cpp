// format_fixed against the exact decimal value of the double, for values
// whose dropped fraction lies clearly away from a half: there every tier of
// the digit generator must give the correctly rounded digits, laid out by the
// field rules (sign, the 0 before the point, asterisks, NaN and infinities).
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "exact_decimal.hpp"
#include "fuzz_support.hpp"
#include "numbers/fixed_field.hpp"

namespace quilmeran::fuzzing {
namespace {

// Fields of up to 28 characters: wider ones would need powers of ten beyond
// the generator's tables.
constexpr int MAX_WIDTH = 28;

// The digits of a x 10^d rounded to the nearest integer, or nothing when
// the fraction dropped lies within 1/16 of a half (a boundary case, where
// the system's rounding is its own). a is positive, finite and normal.
struct RoundedDecimal {
  bool clear = false;  // away from a boundary: the digits are meaningful
  std::string digits;  // decimal digits without leading zeros, "0" for zero
};

RoundedDecimal round_to_decimals(double a, int d) {
  const testing::Split x = testing::split(a, d);
  // |r - 1/2| <= 1/16, r the fraction: 8 |2 rest - denominator| <= denominator.
  testing::BigInt off = x.distance_from_half();
  off.shift_left(3);
  if (compare(off, x.denominator) <= 0) return {};
  return {true, x.rounded().decimal()};
}

// The text left-justified from the start of the field, cut to it.
std::string left_justified(std::string text, int w) {
  text.resize(static_cast<std::size_t>(w), ' ');
  return text;
}

// The field, or an empty text for a value on a rounding boundary.
std::string reference(double value, int w, int d) {
  if (std::isnan(value))
    return w < 3 ? std::string(static_cast<std::size_t>(w), '*') : left_justified(" NaN", w);
  if (std::isinf(value)) return left_justified(value > 0 ? " Infinity" : " -Infinity", w);
  std::string digits = "0";
  const double a = std::fabs(value);
  // Subnormal magnitudes print as zero.
  if (a >= DBL_MIN) {
    RoundedDecimal r = round_to_decimals(a, d);
    if (!r.clear) return {};
    digits = r.digits;
  }
  const bool zero = digits == "0";
  const bool negative = !zero && std::signbit(value);
  const std::size_t ud = static_cast<std::size_t>(d);
  if (digits.size() < ud) digits.insert(0, ud - digits.size(), '0');
  std::string integer = digits.substr(0, digits.size() - ud);
  const std::string fraction = digits.substr(digits.size() - ud);
  if (integer.find_first_not_of('0') == std::string::npos) integer.clear();
  const std::size_t needed = integer.size() + 1 + ud + (negative ? 1 : 0);
  const std::size_t width = static_cast<std::size_t>(w);
  if (needed > width) return std::string(width, '*');
  // With no integer digits a 0 stands before the point where there is room.
  if (integer.empty() && needed + 1 <= width) integer = "0";
  std::string text = (negative ? "-" : "") + integer + "." + fraction;
  return std::string(width - text.size(), ' ') + text;
}

}  // namespace
}  // namespace quilmeran::fuzzing

// Bytes 0-7 a double, byte 8 the width, byte 9 the decimals. With bit 7 of
// byte 9 set, the double is instead a decimal number: the first 7 bytes as
// an integer below 10^16 divided by 10^k, k from byte 7, so that values
// with few digits and their neighbours are tried too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quilmeran::fuzzing;
  if (size != 10) return 0;
  double value = 0.0;
  std::memcpy(&value, data, sizeof value);
  if (data[9] & 0x80) {
    std::uint64_t integer = 0;
    std::memcpy(&integer, data, 7);
    const int k = data[7] % 24;
    value = static_cast<double>(integer % 10000000000000000u) / std::pow(10.0, k);
    if (data[7] & 0x80) value = -value;
  }
  const int w = 1 + data[8] % MAX_WIDTH;
  const int d = (data[9] & 0x7F) % (w + 1);
  const std::string expected = reference(value, w, d);
  if (expected.empty()) return 0;
  FUZZ_CHECK(quilmeran::format_fixed(value, w, d) == expected);
  return 0;
}
