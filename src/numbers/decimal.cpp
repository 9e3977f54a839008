#include "numbers/decimal.hpp"

#include <cassert>
#include <charconv>
#include <cstdint>

namespace quilmeran {

DecimalStatus decimal_to_double(bool negative, std::string_view digits, std::int64_t exponent,
                                double& out) {
  std::size_t first = digits.find_first_not_of('0');
  const double zero = negative ? -0.0 : 0.0;
  if (first == std::string_view::npos) {
    out = zero;
    return DecimalStatus::Ok;
  }
  digits.remove_prefix(first);
  // Digits past the significant ones count as zeros: drop them into the exponent.
  if (digits.size() > static_cast<std::size_t>(SIGNIFICANT_DIGITS)) {
    exponent += static_cast<std::int64_t>(digits.size()) - SIGNIFICANT_DIGITS;
    digits = digits.substr(0, SIGNIFICANT_DIGITS);
  }
  if (digits.size() <= static_cast<std::size_t>(MAX_UINT64_DIGITS)) {
    std::uint64_t significand = 0;
    for (char c : digits) significand = significand * 10 + static_cast<std::uint64_t>(c - '0');
    if (exact_decimal_to_double(negative, significand, exponent, out)) return DecimalStatus::Ok;
  }
  // The value lies in [10^(magnitude-1), 10^magnitude). Doubles end below
  // 10^309 and half the smallest subnormal is about 2.5e-324.
  const std::int64_t magnitude = static_cast<std::int64_t>(digits.size()) + exponent;
  if (magnitude > 309) return DecimalStatus::Overflow;
  if (magnitude < -324) {
    out = zero;
    return DecimalStatus::Ok;
  }
  // 27 digits, 'e', a sign and at most 4 exponent digits.
  char text[40];
  std::size_t len = digits.copy(text, digits.size());
  text[len++] = 'e';
  auto [end, error] = std::to_chars(text + len, text + sizeof text, exponent);
  assert(error == std::errc{});
  double value = 0.0;
  auto result = std::from_chars(text, end, value);
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars says out of range both for an overflow and for a value
    // that rounds to zero.
    if (magnitude > 0) return DecimalStatus::Overflow;
    value = 0.0;
  }
  out = negative ? -value : value;
  return DecimalStatus::Ok;
}

}  // namespace quilmeran
