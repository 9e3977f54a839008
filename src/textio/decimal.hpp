// Conversion of a decimal number to the nearest double.
#pragma once

#include <cstdint>
#include <string_view>

namespace quilmeran {

// The significant digits of a decimal mantissa, beyond which digits count
// only for the magnitude, as if they were zeros.
inline constexpr int SIGNIFICANT_DIGITS = 27;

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
