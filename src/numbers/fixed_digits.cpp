// The digits of a fixed-point field: the value scaled by a power of ten in
// one of four tiers, the exact digits of the scaled number, and a rounding
// decision whose error check sends doubtful cases to a more precise tier.
//
// The rounding is the system's own, not that of a correctly rounding
// formatter: every result file holds it, so each step below is kept as it
// is, including the places where it looks at only the first 32 bits.
#include "numbers/fixed_digits.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "numbers/powers_of_ten.hpp"
#include "numbers/wide_int.hpp"

namespace quilmeran {

namespace {

enum class Tier {
  Exact,    // E = 0: p = a itself
  Double,   // p = a x P(-E), one double multiplication
  Bits64,   // p = a x Q(-E) exactly, Q with a 64-bit significand
  Bits128,  // p = a x Q(-E) exactly, Q with a 128-bit significand
};

// The widest n that the double tier, and then the 64-bit tier, scale.
constexpr int DOUBLE_TIER_DIGITS = 14;
constexpr int TIER_64_DIGITS = 17;

// Digits taken from p at most; further digits are 0 and the rounding
// happens at this digit.
constexpr int MAX_TAKEN_DIGITS = 37;

// ceil(n log2 10) for 0 <= n <= 37: the bit length of 10^n, since 10^n
// (n >= 1) is never a power of two. 10^37 < 2^128.
constexpr std::array<int, MAX_TAKEN_DIGITS + 1> CEIL_LOG2_POW10 = [] {
  std::array<int, MAX_TAKEN_DIGITS + 1> table{};
  uint128 power = 1;
  for (std::size_t n = 1; n < table.size(); ++n) {
    power *= 10;
    table[n] = bit_width(power);
  }
  return table;
}();

// a = significand x 2^exponent, for a normal positive double.
struct Binary {
  std::uint64_t significand;  // 53 bits, the top one set
  int exponent;
};

Binary decompose(double a) {
  const auto bits = std::bit_cast<std::uint64_t>(a);
  constexpr std::uint64_t hidden_bit = std::uint64_t{1} << 52;
  return {(bits & (hidden_bit - 1)) | hidden_bit, static_cast<int>(bits >> 52) - 1075};
}

// Returns E with 10^(E-1) <= a < 10^E, exactly.
int decimal_exponent(double a) {
  const int e2 = static_cast<int>(std::bit_cast<std::uint64_t>(a) >> 52) - 1023;
  // floor(e2 log10 2) + 1 to within one: 78913 / 2^18 is log10 2 less 8e-7.
  int E = ((e2 * 78913) >> 18) + 1;
  while (a >= decimal_bound(E)) ++E;
  while (a < decimal_bound(E - 1)) --E;
  return E;
}

// A number in [0, 1) held exactly as W words of binary fraction, the most
// significant first: sum of word[i] x 2^(-64(i+1)).
template <int W>
struct Fraction {
  std::array<std::uint64_t, W> word{};

  // Multiplies by ten; returns the integer part (a digit) and keeps the rest.
  int times_ten() {
    std::uint64_t carry = 0;
    for (std::size_t i = W; i-- > 0;) {
      const uint128 t = uint128{word[i]} * 10 + carry;
      word[i] = static_cast<std::uint64_t>(t);
      carry = static_cast<std::uint64_t>(t >> 64);
    }
    return static_cast<int>(carry);
  }
};

// The scaled value p of a tier: either p >= 1, or p < 1 held exactly.
template <int W>
struct Scaled {
  bool at_least_one = false;
  Fraction<W> p;
};

// The exact tier and the double tier: the double p as a 64-bit fraction.
// p >= 0.1 (1 - 2^-51), so its last bit lies at 2^-57 or above.
Scaled<1> scaled_double(double p) {
  Scaled<1> s;
  if (p >= 1) {
    s.at_least_one = true;
    return s;
  }
  const Binary b = decompose(p);
  assert(b.exponent >= -64 && b.exponent <= -53);
  s.p.word[0] = b.significand << (64 + b.exponent);
  return s;
}

// The 64-bit tier: a x Q(-E), a 117-bit product, exactly.
Scaled<2> scaled_64(const Binary& a, int E) {
  const Power64 q = Q64(-E);
  const uint128 product = uint128{a.significand} * q.significand;
  const int exponent = a.exponent + q.exponent;  // p = product x 2^exponent
  Scaled<2> s;
  if (bit_width(product) + exponent > 0) {
    s.at_least_one = true;
    return s;
  }
  // p >= 0.1 (1 - 2^-64) puts the shift between 8 and 12.
  const int shift = 128 + exponent;
  assert(shift > 0 && shift < 64);
  const uint128 fraction = product << shift;
  s.p.word = {static_cast<std::uint64_t>(fraction >> 64), static_cast<std::uint64_t>(fraction)};
  return s;
}

// The 128-bit tier: a x Q(-E), a 181-bit product, exactly.
Scaled<3> scaled_128(const Binary& a, int E) {
  const Power128 q = Q128(-E);
  const uint128 low = uint128{a.significand} * static_cast<std::uint64_t>(q.significand);
  const uint128 high = uint128{a.significand} * static_cast<std::uint64_t>(q.significand >> 64);
  // product = high x 2^64 + low, in three words, the most significant first
  const uint128 middle = (low >> 64) + static_cast<std::uint64_t>(high);
  const std::uint64_t word[3] = {
      static_cast<std::uint64_t>(high >> 64) + static_cast<std::uint64_t>(middle >> 64),
      static_cast<std::uint64_t>(middle), static_cast<std::uint64_t>(low)};
  const int exponent = a.exponent + q.exponent;  // p = product x 2^exponent
  Scaled<3> s;
  if (bit_width(word[0]) + 128 + exponent > 0) {
    s.at_least_one = true;
    return s;
  }
  const int shift = 192 + exponent;  // between 8 and 12, as in the 64-bit tier
  assert(shift > 0 && shift < 64);
  s.p.word = {(word[0] << shift) | (word[1] >> (64 - shift)),
              (word[1] << shift) | (word[2] >> (64 - shift)), word[2] << shift};
  return s;
}

struct Decision {
  bool up;     // round the digits up
  bool doubt;  // the error bound leaves the decision open
};

// The rounding decision from r', the remainder r cut after R bits (as an
// R-bit integer), with the error bound eps = 2^(m - R), or none.
inline Decision decide(uint128 r_cut, int R, int m, bool exact, bool last_odd) {
  // T: the first 32 bits of r; T = h means r in [1/2, 1/2 + 2^-32).
  const int below_t = R - 32;
  const auto T = static_cast<std::uint32_t>(r_cut >> below_t);
  constexpr std::uint32_t h = std::uint32_t{1} << 31;
  if (m > below_t) {
    // eps x 2^32 = 2^(m - R + 32) >= 2: only T is looked at, and T = h
    // counts as a tie, even without an error bound.
    const int bound_bits = m - below_t;
    const std::uint64_t distance = T > h ? T - h : h - T;
    const bool doubt = !exact && (bound_bits >= 32 || distance <= (std::uint64_t{1} << bound_bits));
    return {T > h || (T == h && last_odd), doubt};
  }
  // eps <= 2^-32 and T != h counts as certain, even for T = h - 1.
  if (T != h) return {T > h, false};
  const uint128 eps = exact ? 0 : uint128{1} << m;  // in units of 2^-R
  if (((r_cut - eps) >> below_t) != ((r_cut + eps) >> below_t)) return {last_odd, true};
  const uint128 half = uint128{1} << (R - 1);
  return {r_cut > half || (r_cut == half && last_odd), false};
}

// Takes the first n digits of p into digits (at most MAX_TAKEN_DIGITS of
// them) and decides the rounding from what remains, for a tier of precision
// PRECISION bits; `exact` when the tier makes no error (eps = 0).
template <int PRECISION, int W>
Decision generate_digits(Fraction<W> p, int n, bool exact, char* digits) {
  const int taken = std::min(n, MAX_TAKEN_DIGITS);
  for (int i = 0; i < taken; ++i) digits[i] = static_cast<char>('0' + p.times_ten());
  constexpr int R = PRECISION <= 64 ? 64 : 128;
  const int m = CEIL_LOG2_POW10[static_cast<std::size_t>(taken)] + (R - PRECISION);
  uint128 r_cut = p.word[0];
  if constexpr (R == 128) r_cut = (r_cut << 64) | p.word[1];
  const bool last_odd = taken > 0 && ((digits[taken - 1] - '0') & 1) != 0;
  return decide(r_cut, R, m, exact, last_odd);
}

// Adds one to the last digit and carries through nines; past the first
// digit (always when n = 0) the digits become 1 and n zeros, cut to w
// digits, and E rises.
void round_up(DecimalDigits& r, int n, int w) {
  int i = std::min(n, MAX_TAKEN_DIGITS) - 1;
  for (; i >= 0 && r.digits[static_cast<std::size_t>(i)] == '9'; --i)
    r.digits[static_cast<std::size_t>(i)] = '0';
  if (i >= 0) {
    ++r.digits[static_cast<std::size_t>(i)];
    return;
  }
  r.digits[0] = '1';
  if (n > 0 && n < w) r.digits[static_cast<std::size_t>(n)] = '0';
  r.count = std::min(n + 1, w);
  ++r.exponent;
}

}  // namespace

DecimalDigits decimal_digits(double a, int w, int d) {
  assert(std::isfinite(a) && a >= DBL_MIN && d >= 0 && w >= 1 && w <= MAX_FIELD_DIGITS);
  DecimalDigits r;  // zero until the end; the one object every return gives back
  // Outside the preconditions: zero, rather than reading past the tables.
  if (!(a >= DBL_MIN && a <= DBL_MAX) || d < 0 || w < 1 || w > MAX_FIELD_DIGITS) return r;
  const Binary binary = decompose(a);
  int E = decimal_exponent(a);
  for (;;) {  // twice when the scaled value reaches 1 and E is raised
    const int n = d > w - E ? w : d + E;
    if (n < 0) return r;
    char* digits = r.digits.data();
    Tier tier = E == 0 ? Tier::Exact
                : n <= DOUBLE_TIER_DIGITS && -E >= DOUBLE_POWER_MIN ? Tier::Double
                : n <= TIER_64_DIGITS                                         ? Tier::Bits64
                                                                              : Tier::Bits128;
    // A 128-bit tier chosen here makes no error; reached by a retry it keeps its bound.
    const bool exact_128 = tier == Tier::Bits128;
    bool at_least_one = false;
    Decision decision{};
    for (;;) {
      if (tier == Tier::Exact || tier == Tier::Double) {
        // The one double multiplication of the double tier, rounded to nearest.
        const Scaled<1> s = scaled_double(tier == Tier::Exact ? a : a * P(-E));
        at_least_one = s.at_least_one;
        if (!at_least_one) decision = generate_digits<53>(s.p, n, tier == Tier::Exact, digits);
      } else if (tier == Tier::Bits64) {
        const Scaled<2> s = scaled_64(binary, E);
        at_least_one = s.at_least_one;
        if (!at_least_one) decision = generate_digits<64>(s.p, n, false, digits);
      } else {
        const Scaled<3> s = scaled_128(binary, E);
        at_least_one = s.at_least_one;
        if (!at_least_one) decision = generate_digits<128>(s.p, n, exact_128, digits);
      }
      // A doubt moves on to the next tier; in the 128-bit tier it leads
      // nowhere and the provisional decision stands.
      if (at_least_one || !decision.doubt || tier == Tier::Bits128) break;
      tier = tier == Tier::Double ? Tier::Bits64 : Tier::Bits128;
    }
    // p >= 1 (a just below 10^E): E rises and the work starts again. An
    // exact product of a retry can reach 1 where the double product did not;
    // it is taken alike.
    if (at_least_one) {
      ++E;
      continue;
    }
    if (n == 0 && !decision.up) return r;
    for (int i = MAX_TAKEN_DIGITS; i < n; ++i) digits[i] = '0';
    r.zero = false;
    r.count = n;
    r.exponent = E;
    if (decision.up) round_up(r, n, w);
    return r;
  }
}

}  // namespace quilmeran
