// Decimal digits of a double for a fixed-point output field Fw.d.
#pragma once

#include <array>

namespace quilmeran {

// Longest field whose digits are generated; the system's widest is 13.
inline constexpr int MAX_FIELD_DIGITS = 128;

// Zero, or the digits s (count of them) and exponent E: the value 0.s x 10^E.
struct DecimalDigits {
  bool zero = true;
  int count = 0;     // n, at most the field width w
  int exponent = 0;  // E
  // ASCII '0'..'9'; only the first `count` are set, so that a result costs
  // no clearing of the whole array.
  std::array<char, MAX_FIELD_DIGITS> digits;
};

// Returns the digits of a for the field Fw.d, rounded as the system rounds
// them (not always as the exact decimal value of a would round): n = d + E
// digits, at most w, for 10^(E-1) <= a < 10^E; zero when n < 0 or when
// n = 0 and a rounds down. A carry past the first digit gives 1 and zeros,
// one digit more (still at most w), and raises E.
// Preconditions: a finite, a >= 2^-1022 (smallest normal), d >= 0,
// 1 <= w <= MAX_FIELD_DIGITS.
DecimalDigits decimal_digits(double a, int w, int d);

}  // namespace quilmeran
