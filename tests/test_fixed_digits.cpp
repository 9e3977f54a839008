// The digits of fixed-point fields: boundary values as the system prints
// them, the tables of powers of ten against exact arithmetic, and random
// values against the exact decimal expansion of the double.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "exact_decimal.hpp"
#include "numbers/fixed_field.hpp"
#include "numbers/fixed_digits.hpp"
#include "numbers/powers_of_ten.hpp"

namespace quilmeran {
namespace {

// Boundary values through format_fixed. Each row says which step of the
// rounding decides it; several print otherwise than the exact decimal value
// of the double would round, and that is how every result file has them.
TEST(FixedDigits, BoundaryValues) {
  struct Case {
    double value;
    int w, d;
    const char* text;
  } cases[] = {
      // The double of 0.0015 lies above it, but its double product, the
      // double of 0.15, lies below: r falls short of 1/2, so its first 32
      // bits are below h, and that counts as certain.
      {0.0015, 8, 3, "   0.001"},
      // Exact ties in binary: the double tier and the 64-bit tier are in
      // doubt, and the 128-bit tier's provisional decision (up when the last
      // digit is odd) stands.
      {0.0625, 8, 3, "   0.062"},
      {-0.0625, 8, 3, "  -0.062"},
      {1.1875, 8, 3, "   1.188"},
      {1234.6875, 10, 3, "  1234.688"},
      {1974.640625, 11, 5, " 1974.64062"},
      {2.5, 5, 0, "   2."},
      {3.5, 5, 0, "   4."},
      // A tie whose double product falls just below the half: down, just as
      // certain, although the last digit is odd.
      {12.1875, 8, 3, "  12.187"},
      // The double tier in doubt, the 64-bit tier decides.
      {62.639555, 11, 5, "   62.63956"},
      {0.0017816695, 12, 9, " 0.001781670"},
      // n = 15 is the 64-bit tier's: the double product would put r at 0.63,
      // its exact value is 0.4955.
      {97736.65640863005, 17, 10, " 97736.6564086300"},
      // n = 0: the double tier's provisional decision (the last digit, 0, is
      // even) would give zero; the 64-bit tier sees r above 1/2.
      {0.0005, 8, 3, "   0.001"},
      {-0.0005, 8, 3, "  -0.001"},
      // Doubt in the double tier and the 64-bit tier, certainty in the 128-bit
      // tier (for the first row against the 64-bit tier's provisional down).
      {0.014594845205, 14, 11, " 0.01459484521"},
      {76.904670366725, 16, 11, "  76.90467036673"},
      // The exact tier (E = 0) with n >= 7 looks only at the first 32 bits:
      // r lies 1.7e-10 above 1/2 and counts as a tie with an even last digit.
      {0.863972505, 13, 8, "   0.86397250"},
      // The exact tier below the 32-bit limit decides from all bits of r.
      {0.3385, 10, 3, "     0.339"},
      {0.5, 5, 0, "   0."},  // r = 1/2 exactly, n = 0: the last digit 0 is even
      // The double tier's bound 2^(m - R) is smaller than the error of the
      // double product here (1.23e-4 in r against 1.22e-4): the exact value
      // 90167.86500884999987 prints rounded up.
      {90167.86500885, 15, 7, "  90167.8650089"},
      // Carries through nines into a new leading digit.
      {999.9996, 8, 3, "1000.000"},
      {-99.9996, 8, 3, "-100.000"},
      {9999.9996, 8, 3, "********"},
      {-999.9996, 8, 3, "********"},
      {99999999.9, 8, 3, "********"},
      {0.00099999, 8, 3, "   0.001"},  // n = 0, rounded up
      // Below half the last place: zero without sign.
      {-0.0004, 8, 3, "   0.000"},   // n = 0
      {0.00004, 8, 3, "   0.000"},   // n < 0
      {-0.000004, 11, 5, "    0.00000"},
      {-0.000006, 11, 5, "   -0.00001"},
      // The double of 10^-6 lies below it, so E = -6; its double product is
      // 1, E rises to -5 and the digits start again.
      {1e-6, 10, 8, "0.00000100"},
      {1e-6, 11, 5, "    0.00000"},
      // Fields of the result record and of the statistics.
      {45.123456789, 13, 8, "  45.12345679"},
      {0.14583333333333334, 10, 3, "     0.146"},
      {0.35, 10, 3, "     0.350"},
      {0.3696845502136472, 10, 3, "     0.370"},
      {0.264575131106459, 10, 3, "     0.265"},
      {9.9995, 8, 3, "   9.999"},
      // Wide fields. n >= 18: the 128-bit tier, chosen at once, counts as
      // exact. At most 37 digits are taken, the rounding is at the 37th and
      // the digits after it are zeros (0.1 and 0.3 in the exact tier).
      {1.1, 25, 20, "   1.10000000000000008882"},
      {0.1, 45, 40, "   0.1000000000000000055511151231257827021000"},
      {0.3, 45, 40, "   0.2999999999999999888977697537484345958000"},
      // Powers beyond the first tables: Q(-31) and Q(-61) of the 128-bit
      // tier, P(49) of the double tier.
      {1e30, 40, 3, "     1000000000000000019884624838656.000"},
      {3e60, 70, 2, "      2999999999999999848161405891222056601000000000000000000000000.00"},
      {1.2345678e-50, 60, 55, "   0.0000000000000000000000000000000000000000000000000123457"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format_fixed(c.value, c.w, c.d), c.text) << c.value << " F" << c.w << "." << c.d;
}

// The result itself where the layout hides it: the count of digits and E
// after a carry, a cut to w, and E raised after scaling.
TEST(FixedDigits, CountAndExponent) {
  struct Case {
    double value;
    int w, d;
    bool zero;
    int exponent;
    const char* digits;
  } cases[] = {
      {999.9996, 8, 3, false, 4, "1000000"},     // one digit more after the carry
      {9999.9996, 8, 3, false, 5, "10000000"},   // ... up to w digits
      {99999999.9, 8, 3, false, 9, "10000000"},  // n = w: the carry's digits cut to w
      {0.0005, 8, 3, false, -2, "1"},            // n = 0 rounded up: one digit, E + 1
      {0.0004, 8, 3, true, 0, ""},               // n = 0 rounded down
      {0.00004, 8, 3, true, 0, ""},              // n < 0
      {1e-6, 10, 8, false, -5, "100"},           // E raised after the product reached 1
      {123.456, 4, 3, false, 3, "1235"},         // n = d + E cut to w
  };
  for (const Case& c : cases) {
    const DecimalDigits r = decimal_digits(c.value, c.w, c.d);
    const std::string label = std::to_string(c.value) + " F" + std::to_string(c.w) + "." +
                              std::to_string(c.d);
    EXPECT_EQ(r.zero, c.zero) << label;
    if (c.zero || r.zero) continue;
    EXPECT_EQ(r.exponent, c.exponent) << label;
    EXPECT_EQ(std::string(r.digits.data(), static_cast<std::size_t>(r.count)), c.digits) << label;
  }
}

using testing::BigInt;

// a / b to about 15 digits, however large both are; b > 0.
double ratio(BigInt a, BigInt b) {
  const int shift = std::max(std::max(a.bit_length(), b.bit_length()) - 64, 0);
  a.shift_right(shift);
  b.shift_right(shift);
  return static_cast<double>(a.to_uint64()) / static_cast<double>(b.to_uint64());
}

// Expects significand x 2^exponent, with its top bit at bits - 1, to be the
// number of `bits` bits nearest to 10^k, ties to even.
void expect_nearest(const BigInt& significand, int exponent, int bits, int k) {
  ASSERT_LE(compare(BigInt::power_of_two(bits - 1), significand), 0) << "10^" << k;
  ASSERT_LT(compare(significand, BigInt::power_of_two(bits)), 0) << "10^" << k;
  // Both sides times 2 x 2^max(-exponent, 0) x 10^max(-k, 0), so that half a
  // unit in the last place, 2^(exponent - 1), is an integer too.
  const BigInt scale_ten = BigInt::power_of_ten(std::max(-k, 0));
  BigInt q = significand;
  q.shift_left(std::max(exponent, 0) + 1);
  q = q * scale_ten;
  BigInt x = BigInt::power_of_ten(std::max(k, 0));
  x.shift_left(std::max(-exponent, 0) + 1);
  BigInt half_unit = BigInt::power_of_two(std::max(exponent, 0)) * scale_ten;
  // Just below a power of two the next smaller number is only half a unit away.
  if (compare(significand, BigInt::power_of_two(bits - 1)) == 0 && compare(q, x) > 0)
    half_unit.shift_right(1);
  const int c = compare(distance(q, x), half_unit);
  EXPECT_LE(c, 0) << "10^" << k << " to " << bits << " bits";
  if (c == 0) {
    EXPECT_EQ(significand.decimal().back() % 2, 0) << "tie, 10^" << k;
  }
}

TEST(PowersOfTen, DoubleNearestAgreesWithStrtod) {
  for (int k = DOUBLE_POWER_MIN; k <= POWER_MAX; ++k) {
    const std::string text = "1e" + std::to_string(k);
    EXPECT_EQ(P(k), std::strtod(text.c_str(), nullptr)) << "P(" << k << ")";
  }
  EXPECT_EQ(P(23), 99999999999999991611392.0);  // 10^23 lies halfway: to even
}

TEST(PowersOfTen, WideSignificandsAreNearest) {
  for (int k = POWER_MIN; k <= POWER_MAX; ++k) {
    const Power64 q = Q64(k);
    expect_nearest(BigInt(q.significand), q.exponent, 64, k);
    const Power128 r = Q128(k);
    const BigInt significand = BigInt::from_words(static_cast<std::uint64_t>(r.significand >> 64),
                                                  static_cast<std::uint64_t>(r.significand));
    expect_nearest(significand, r.exponent, 128, k);
  }
  // Exact where the significand holds all of 5^k: up to 10^27 and 10^55.
  EXPECT_EQ(Q64(27).significand << Q64(27).exponent,
            std::uint64_t{1000000000000000000} * 1000000000);
  const Power128 q55 = Q128(55);
  EXPECT_EQ(compare(BigInt::from_words(static_cast<std::uint64_t>(q55.significand >> 64),
                                       static_cast<std::uint64_t>(q55.significand)) *
                        BigInt::power_of_two(q55.exponent),
                    BigInt::power_of_ten(55)),
            0);
}

TEST(PowersOfTen, DecimalBoundsAreTheSmallestDoublesNotBelow) {
  for (int k = -307; k <= 308; ++k) {
    const double bound = decimal_bound(k);
    EXPECT_GE(testing::compare_with_power_of_ten(bound, k), 0) << "10^" << k;
    EXPECT_LT(testing::compare_with_power_of_ten(std::nextafter(bound, 0.0), k), 0) << "10^" << k;
  }
  EXPECT_EQ(decimal_bound(-308), 0.0);  // below every normal double
  EXPECT_EQ(decimal_bound(309), HUGE_VAL);
}

// The digits of a for Fw.d from its exact value, correctly rounded at the
// digit where the system rounds: n = min(d + E, w), at most 37 digits.
struct Reference {
  bool zero = true;
  int exponent = 0;
  std::string digits;  // without trailing zeros
  double distance = 1;  // |r - 1/2|, r the exact remainder
  int E = 0;            // 10^(E-1) <= a < 10^E
  int n = 0;
};

Reference reference_digits(double a, int w, int d) {
  int E = static_cast<int>(std::floor(std::log10(a))) + 1;
  while (testing::compare_with_power_of_ten(a, E) >= 0) ++E;
  while (testing::compare_with_power_of_ten(a, E - 1) < 0) --E;
  Reference ref;
  ref.E = E;
  ref.n = std::min(d + E, w);
  if (ref.n < 0) return ref;
  const int taken = std::min(ref.n, 37);
  const int decimals = taken - E;
  const testing::Split x = testing::split(a, decimals);  // a x 10^decimals
  ref.distance = ratio(x.distance_from_half(), x.denominator) / 2;
  const BigInt q = x.rounded();
  if (q.is_zero()) return ref;
  ref.zero = false;
  ref.digits = q.decimal();
  ref.exponent = static_cast<int>(ref.digits.size()) - decimals;
  while (ref.digits.back() == '0') ref.digits.pop_back();
  return ref;
}

// Away from a rounding boundary the digits are those of the exact value
// correctly rounded. "Away" is 1e-6 in r, or more where a tier's own error
// can be larger: the double tier's product can miss by up to about 1.4 times
// its bound 2^(m - R) (the row 90167.86500885 in BoundaryValues), and a
// 128-bit tier chosen at once counts as exact though Q(k) for k < 0 is not.
TEST(FixedDigits, CorrectlyRoundedAwayFromBoundaries) {
  struct Field {
    int w, d;
  } const fields[] = {{8, 3},   {10, 3},  {11, 5},  {13, 8},  {15, 7},   {16, 12},
                      {20, 10}, {25, 20}, {30, 25}, {45, 40}, {60, 20}, {128, 100}};
  std::mt19937_64 random(20240611);
  int checked = 0;
  for (int i = 0; i < 30000; ++i) {
    const Field field = fields[random() % std::size(fields)];
    double a = 0;
    const unsigned kind = random() % 10;
    if (kind < 6) {  // any magnitude that shows in the field, and a little beyond
      const double digits = std::uniform_real_distribution<double>(
          -field.d - 2, field.w - field.d + 1)(random);
      a = std::pow(10.0, digits);
    } else if (kind < 9) {  // near a decimal halfway point
      const int decimals = static_cast<int>(random() % (std::min(field.d, 20) + 1));
      const double q = static_cast<double>(random() % 100000000) + 0.5;
      a = q / std::pow(10.0, decimals);
    } else {  // any normal double
      do {
        a = std::bit_cast<double>(random() >> 1);
      } while (!std::isfinite(a) || a < 0x1p-1022);
    }
    const Reference ref = reference_digits(a, field.w, field.d);
    const int taken = std::min(ref.n, 37);
    double window = 1e-6;
    if (ref.E != 0 && ref.n <= 14) window = std::max(window, std::pow(10.0, taken) * 0x1p-51);
    if (ref.E != 0 && ref.n >= 18) window = std::max(window, std::pow(10.0, taken) * 0x1p-125);
    if (!ref.zero && ref.distance <= window) continue;
    ++checked;
    const DecimalDigits got = decimal_digits(a, field.w, field.d);
    char label[64];
    std::snprintf(label, sizeof label, "%a F%d.%d", a, field.w, field.d);
    ASSERT_EQ(got.zero, ref.zero) << label;
    if (ref.zero) continue;
    std::string digits(got.digits.data(), static_cast<std::size_t>(got.count));
    ASSERT_EQ(got.count, std::min(field.d + got.exponent, field.w)) << label;
    ASSERT_NE(digits.front(), '0') << label;
    while (digits.back() == '0') digits.pop_back();
    ASSERT_EQ(got.exponent, ref.exponent) << label;
    ASSERT_EQ(digits, ref.digits) << label;
  }
  EXPECT_GT(checked, 20000) << "the windows leave most cases in";
}

}  // namespace
}  // namespace quilmeran
