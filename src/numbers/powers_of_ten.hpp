// The powers of ten by which decimal_digits scales a value, in three
// precisions, and the bounds that give a double its decimal exponent.
//
// Each table follows from its rule alone and is computed exactly at compile
// time (powers_of_ten.cpp); nothing is typed in as a literal.
#pragma once

#include <array>
#include <cstdint>

#include "numbers/wide_int.hpp"

namespace quilmeran {

// Fields narrower than 29 characters need only -47 <= k <= 47 for P and the
// 64-bit Q, and -27 <= k <= 55 for the 128-bit Q. The tables run over
// -310 <= k <= 310 instead, by the same rules: every normal double has a
// decimal exponent E in -307..309 and raising E once after scaling reaches
// at most 310, so every scale factor 10^-E that any field up to
// MAX_FIELD_DIGITS can ask for is here, and wide fields get their digits
// the same way as narrow ones.
inline constexpr int POWER_MIN = -310;
inline constexpr int POWER_MAX = 310;
inline constexpr std::size_t POWER_COUNT = POWER_MAX - POWER_MIN + 1;

// Below 10^-307 the nearest double is subnormal, with fewer than 53 bits;
// P(k) exists only from here up (for k < -307, which only values of 10^308
// and more ask for, the 64-bit tier stands in for the double tier).
inline constexpr int DOUBLE_POWER_MIN = -307;

// significand x 2^exponent, the significand with its top bit set.
struct Power64 {
  std::uint64_t significand;
  int exponent;
};
struct Power128 {
  uint128 significand;
  int exponent;
};

extern const std::array<double, POWER_COUNT> DOUBLE_POWERS;
extern const std::array<Power64, POWER_COUNT> POWERS_64;
extern const std::array<Power128, POWER_COUNT> POWERS_128;
extern const std::array<double, POWER_COUNT> DECIMAL_BOUNDS;

constexpr std::size_t power_index(int k) { return static_cast<std::size_t>(k - POWER_MIN); }

// P(k): the double nearest to 10^k (ties to even, as for 10^23);
// DOUBLE_POWER_MIN <= k <= POWER_MAX.
inline double P(int k) { return DOUBLE_POWERS[power_index(k)]; }

// Q(k) of the 64-bit tier: 10^k rounded to the nearest number with a 64-bit
// significand (exact for 0 <= k <= 27).
inline Power64 Q64(int k) { return POWERS_64[power_index(k)]; }

// Q(k) of the 128-bit tier: 10^k rounded to the nearest number with a
// 128-bit significand (exact for 0 <= k <= 55).
inline Power128 Q128(int k) { return POWERS_128[power_index(k)]; }

// The smallest double not below 10^k, so that a >= 10^k exactly when
// a >= decimal_bound(k); 0 where 10^k lies below the normal doubles, and
// infinity where it lies above them all.
inline double decimal_bound(int k) { return DECIMAL_BOUNDS[power_index(k)]; }

}  // namespace quilmeran
