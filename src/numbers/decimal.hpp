// The decimal core: the shape every number parser has, the one exact fast
// path, and the conversion of any decimal number to the nearest double.
#pragma once

#include <cstdint>
#include <string_view>

#include "numbers/powers_of_ten.hpp"

namespace quilmeran {

// What a number parser found. The parsers are shaped like std::from_chars:
// (first, last, value), the value stored only on Ok.
enum class ParseStatus {
  Ok,          // a number, which ends at ptr
  NotPlain,    // a fast path's refusal: the general conversion decides
  Syntax,      // a character that has no place in numeric text (error 59)
  Conversion,  // a sign out of place, a value out of range (error 64)
};

struct ParseResult {
  const char* ptr;  // where the parser stopped: after the number on Ok
  ParseStatus status;
};

// The significant digits of a decimal mantissa, beyond which digits count
// only for the magnitude, as if they were zeros.
inline constexpr int SIGNIFICANT_DIGITS = 27;

// A significand up to 2^53 is an exact double, and so is 10^k for
// 0 <= k <= 22 (5^22 still fits in 53 bits).
inline constexpr std::uint64_t MAX_EXACT_SIGNIFICAND = std::uint64_t{1} << 53;
inline constexpr int MAX_EXACT_POWER = 22;

// 19 decimal digits always fit in 64 bits (10^19 < 2^64).
inline constexpr int MAX_UINT64_DIGITS = 19;

// (-1)^negative x significand x 10^k for a significand up to 2^53 and
// |k| <= MAX_EXACT_POWER, which the caller has made sure of: both factors
// are exact doubles, so that one correctly rounded multiplication or
// division gives the nearest double, ties to even.
inline double exact_scaled(bool negative, std::uint64_t significand, int k) {
  const double m = static_cast<double>(significand);
  // P(k) is 10^k itself for these k.
  const double value = k >= 0 ? m * P(k) : m / P(-k);
  return negative ? -value : value;
}

// The exact fast path: exact_scaled where its factors are exact. Returns
// false, leaving `out` alone, where they are not.
inline bool exact_decimal_to_double(bool negative, std::uint64_t significand, std::int64_t power,
                                    double& out) {
  if (significand > MAX_EXACT_SIGNIFICAND || power < -MAX_EXACT_POWER || power > MAX_EXACT_POWER)
    return false;
  out = exact_scaled(negative, significand, static_cast<int>(power));
  return true;
}

enum class DecimalStatus {
  Ok,        // the value is the nearest double (subnormal or 0 when tiny)
  Overflow,  // the value is too large for a double
};

// Converts (-1)^negative x digits x 10^exponent to the nearest double, ties
// to even. `digits` holds decimal digits only; it may be empty (the value 0).
// Only its first SIGNIFICANT_DIGITS significant digits count; the rest count
// as zeros. A tiny result becomes 0 (of the sign given), never a failure.
DecimalStatus decimal_to_double(bool negative, std::string_view digits, std::int64_t exponent,
                                double& out);

}  // namespace quilmeran
