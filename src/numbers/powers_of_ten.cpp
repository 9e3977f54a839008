// Builds the tables of powers of ten exactly, at compile time, from the
// exact integers 5^k (k >= 0) and 2^N / 5^-k (k < 0).
#include "numbers/powers_of_ten.hpp"

#include <bit>

namespace quilmeran {

namespace {

// 10^k = (x + f) x 2^exponent with 0 <= f < 1; f > 0 exactly when inexact.
struct ExactPower {
  BigUint x;
  int exponent;
  bool inexact;
};

// 10^-310 = 2^-1200 x (2^1200 / 5^310) x 2^-310 leaves the quotient 480 bits,
// far more than the 128 + 2 bits that a rounding to 128 bits looks at.
constexpr int DIVIDEND_BITS = 1200;

enum class Rounding {
  Nearest,  // to the nearest, ties to even (10^23 lies halfway between doubles)
  Up,       // to the smallest number not below
};

struct Rounded {
  uint128 significand;  // `bits` bits, the top one set
  int exponent;
};

// Returns p rounded to a significand of `bits` bits (1 <= bits <= 128).
constexpr Rounded round_to_bits(const ExactPower& p, int bits, Rounding mode) {
  const int width = p.x.bit_width();
  if (width <= bits)  // only exact powers are this short
    return {p.x.bits(0, width) << (bits - width), p.exponent - (bits - width)};
  const int shift = width - bits;
  uint128 significand = p.x.bits(shift, bits);
  const bool half = p.x.bit(shift - 1);
  const bool beyond_half = p.inexact || p.x.any_bit_below(shift - 1);
  const bool up = mode == Rounding::Up ? half || beyond_half
                                       : half && (beyond_half || (significand & 1) != 0);
  int exponent = p.exponent + shift;
  if (up) {
    const uint128 all_ones = bits == 128 ? ~uint128{0} : (uint128{1} << bits) - 1;
    if (significand == all_ones) {
      significand = uint128{1} << (bits - 1);
      ++exponent;
    } else {
      ++significand;
    }
  }
  return {significand, exponent};
}

// The double of p rounded to 53 bits: 0 below the normal doubles, infinity above them.
constexpr double as_double(const ExactPower& p, Rounding mode) {
  const Rounded r = round_to_bits(p, 53, mode);
  const int biased = r.exponent + 52 + 1023;
  if (biased <= 0) return 0.0;
  if (biased >= 2047) return std::bit_cast<double>(std::uint64_t{2047} << 52);
  const auto fraction = static_cast<std::uint64_t>(r.significand) & ((std::uint64_t{1} << 52) - 1);
  return std::bit_cast<double>((static_cast<std::uint64_t>(biased) << 52) | fraction);
}

// Returns the table of entry(k, 10^k) for POWER_MIN <= k <= POWER_MAX.
template <class T, class F>
constexpr std::array<T, POWER_COUNT> tabulate(F entry) {
  std::array<T, POWER_COUNT> table{};
  ExactPower p{BigUint(1), 0, false};  // 10^k = 5^k x 2^k
  for (int k = 0; k <= POWER_MAX; ++k) {
    table[power_index(k)] = entry(k, p);
    p.x.multiply(5);
    ++p.exponent;
  }
  // Each quotient is divided from the one before: floor(floor(y / 5) / 5) is
  // floor(y / 25), and the remainders tell if it is exact.
  ExactPower q{BigUint::power_of_two(DIVIDEND_BITS), -DIVIDEND_BITS, false};
  for (int k = -1; k >= POWER_MIN; --k) {
    q.inexact = q.x.divide(5) != 0 || q.inexact;
    --q.exponent;
    table[power_index(k)] = entry(k, q);
  }
  return table;
}

}  // namespace

constexpr std::array<double, POWER_COUNT> DOUBLE_POWERS =
    tabulate<double>([](int k, const ExactPower& p) {
      return k < DOUBLE_POWER_MIN ? 0.0 : as_double(p, Rounding::Nearest);
    });

constexpr std::array<Power64, POWER_COUNT> POWERS_64 =
    tabulate<Power64>([](int, const ExactPower& p) {
      const Rounded r = round_to_bits(p, 64, Rounding::Nearest);
      return Power64{static_cast<std::uint64_t>(r.significand), r.exponent};
    });

constexpr std::array<Power128, POWER_COUNT> POWERS_128 =
    tabulate<Power128>([](int, const ExactPower& p) {
      const Rounded r = round_to_bits(p, 128, Rounding::Nearest);
      return Power128{r.significand, r.exponent};
    });

constexpr std::array<double, POWER_COUNT> DECIMAL_BOUNDS =
    tabulate<double>([](int, const ExactPower& p) { return as_double(p, Rounding::Up); });

}  // namespace quilmeran
