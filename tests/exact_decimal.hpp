// Exact arithmetic for the slow references that the tests and fuzz targets
// check number conversion and digit generation against: integers of any
// size, the exact value of a double times a power of ten, and the double
// nearest to a decimal value. Plain and slow on purpose: nothing here rounds
// unless it says so.
#pragma once

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quilmeran::testing {

// A non-negative integer of any size, in 32-bit limbs, least significant first.
class BigInt {
 public:
  explicit BigInt(std::uint64_t value = 0) {
    for (; value != 0; value >>= 32) limbs_.push_back(static_cast<std::uint32_t>(value));
  }

  // high x 2^64 + low.
  static BigInt from_words(std::uint64_t high, std::uint64_t low) {
    BigInt x;
    x.limbs_ = {static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(low >> 32),
                static_cast<std::uint32_t>(high), static_cast<std::uint32_t>(high >> 32)};
    x.trim();
    return x;
  }

  // The value of a text of decimal digits.
  static BigInt from_digits(std::string_view digits) {
    BigInt x;
    for (char c : digits) x.multiply_add(10, static_cast<std::uint32_t>(c - '0'));
    return x;
  }

  static BigInt power_of_two(int e) {
    BigInt x(1);
    x.shift_left(e);
    return x;
  }

  // 10^k, nine digits at a time.
  static BigInt power_of_ten(int k) {
    assert(k >= 0);
    BigInt x(1);
    for (; k >= 9; k -= 9) x.multiply_add(1000000000, 0);
    for (; k > 0; --k) x.multiply_add(10, 0);
    return x;
  }

  // this = this x factor + addend.
  void multiply_add(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t t = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
    trim();
  }

  // Divides by divisor, rounding down; returns the remainder.
  std::uint32_t divide(std::uint32_t divisor) {
    assert(divisor != 0);
    std::uint64_t rem = 0;
    for (std::size_t i = limbs_.size(); i-- > 0;) {
      const std::uint64_t t = (rem << 32) | limbs_[i];
      limbs_[i] = static_cast<std::uint32_t>(t / divisor);
      rem = t % divisor;
    }
    trim();
    return static_cast<std::uint32_t>(rem);
  }

  // Divides by 10^k, rounding down, nine digits at a time.
  void divide_by_power_of_ten(int k) {
    assert(k >= 0);
    for (; k >= 9; k -= 9) divide(1000000000);
    for (; k > 0; --k) divide(10);
  }

  // Multiplies by 2^bits.
  void shift_left(int bits) {
    assert(bits >= 0);
    if (limbs_.empty()) return;
    limbs_.insert(limbs_.begin(), static_cast<std::size_t>(bits / 32), 0);
    const int part = bits % 32;
    if (part == 0) return;
    std::uint32_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint32_t next = limb >> (32 - part);
      limb = (limb << part) | carry;
      carry = next;
    }
    if (carry != 0) limbs_.push_back(carry);
  }

  // Divides by 2^bits, rounding down.
  void shift_right(int bits) {
    assert(bits >= 0);
    const auto whole = static_cast<std::size_t>(bits / 32);
    if (whole >= limbs_.size()) {
      limbs_.clear();
      return;
    }
    limbs_.erase(limbs_.begin(), limbs_.begin() + static_cast<std::ptrdiff_t>(whole));
    const int part = bits % 32;
    if (part != 0) {
      for (std::size_t i = 0; i < limbs_.size(); ++i) {
        const std::uint32_t high = i + 1 < limbs_.size() ? limbs_[i + 1] : 0;
        limbs_[i] = (limbs_[i] >> part) | (high << (32 - part));
      }
    }
    trim();
  }

  // a - b, where b <= a.
  friend BigInt operator-(const BigInt& a, const BigInt& b) {
    assert(compare(a, b) >= 0);
    BigInt d = a;
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < d.limbs_.size(); ++i) {
      const std::int64_t t = std::int64_t{d.limbs_[i]} - borrow -
                             (i < b.limbs_.size() ? std::int64_t{b.limbs_[i]} : 0);
      borrow = t < 0 ? 1 : 0;
      d.limbs_[i] = static_cast<std::uint32_t>(t + borrow * (std::int64_t{1} << 32));
    }
    d.trim();
    return d;
  }

  friend BigInt operator*(const BigInt& a, const BigInt& b) {
    BigInt p;
    p.limbs_.assign(a.limbs_.size() + b.limbs_.size(), 0);
    for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < b.limbs_.size(); ++j) {
        const std::uint64_t t = std::uint64_t{a.limbs_[i]} * b.limbs_[j] + p.limbs_[i + j] + carry;
        p.limbs_[i + j] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
      }
      p.limbs_[i + b.limbs_.size()] = static_cast<std::uint32_t>(carry);
    }
    p.trim();
    return p;
  }

  // Returns the sign of a - b.
  friend int compare(const BigInt& a, const BigInt& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (std::size_t i = a.limbs_.size(); i-- > 0;)
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    return 0;
  }

  bool is_zero() const { return limbs_.empty(); }

  int bit_length() const {
    if (limbs_.empty()) return 0;
    int bits = 32 * static_cast<int>(limbs_.size() - 1);
    for (std::uint32_t top = limbs_.back(); top != 0; top >>= 1) ++bits;
    return bits;
  }

  // The value, which must be below 2^64.
  std::uint64_t to_uint64() const {
    assert(limbs_.size() <= 2);
    std::uint64_t v = 0;
    for (std::size_t i = limbs_.size(); i-- > 0;) v = (v << 32) | limbs_[i];
    return v;
  }

  // The decimal digits, without leading zeros; "0" for zero.
  std::string decimal() const {
    BigInt x = *this;
    std::string reversed;
    // Nine digits a division: values of a thousand bits are common here.
    do {
      std::uint32_t nine = x.divide(1000000000);
      for (int i = 0; i < 9; ++i, nine /= 10) reversed += static_cast<char>('0' + nine % 10);
    } while (!x.is_zero());
    while (reversed.size() > 1 && reversed.back() == '0') reversed.pop_back();
    return {reversed.rbegin(), reversed.rend()};
  }

 private:
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

  std::vector<std::uint32_t> limbs_;
};

// Returns |a - b|.
inline BigInt distance(const BigInt& a, const BigInt& b) {
  return compare(a, b) >= 0 ? a - b : b - a;
}

// A positive finite double as significand x 2^exponent, exactly.
struct Dyadic {
  BigInt significand;
  int exponent;
};

inline Dyadic dyadic(double a) {
  assert(a > 0 && std::isfinite(a));
  int e = 0;
  const double f = std::frexp(a, &e);  // a = f x 2^e, 0.5 <= f < 1
  return {BigInt(static_cast<std::uint64_t>(std::ldexp(f, 64))), e - 64};
}

// A product split at the point, exactly: integer + rest / denominator, with
// 0 <= rest < denominator.
struct Split {
  BigInt integer;
  BigInt rest;
  BigInt denominator;

  // Returns the sign of the fraction less one half.
  int compare_with_half() const {
    BigInt twice_rest = rest;
    twice_rest.shift_left(1);
    return compare(twice_rest, denominator);
  }

  // |2 rest - denominator|: the fraction's distance from one half, in units
  // of 1 / (2 denominator).
  BigInt distance_from_half() const {
    BigInt twice_rest = rest;
    twice_rest.shift_left(1);
    return distance(twice_rest, denominator);
  }

  // The integer part, plus one where the fraction is above one half.
  BigInt rounded() const {
    BigInt r = integer;
    if (compare_with_half() > 0) r.multiply_add(1, 1);
    return r;
  }
};

// Returns m x 2^b x 10^k split at the point.
inline Split split(const BigInt& m, int b, int k) {
  // The negative powers make up the denominator, 10^tens x 2^twos.
  const int tens = std::max(-k, 0);
  const int twos = std::max(-b, 0);
  BigInt numerator = m * BigInt::power_of_ten(std::max(k, 0));
  numerator.shift_left(std::max(b, 0));
  Split s;
  s.denominator = BigInt::power_of_ten(tens);
  s.denominator.shift_left(twos);
  // floor(floor(n / 10^tens) / 2^twos) is floor(n / (10^tens x 2^twos)).
  s.integer = numerator;
  s.integer.divide_by_power_of_ten(tens);
  s.integer.shift_right(twos);
  s.rest = numerator - s.integer * s.denominator;
  return s;
}

// Returns a x 10^k split at the point; a is positive and finite.
inline Split split(double a, int k) {
  const Dyadic x = dyadic(a);
  return split(x.significand, x.exponent, k);
}

// Returns the sign of a - 10^k; a is positive and finite.
inline int compare_with_power_of_ten(double a, int k) {
  const Split s = split(a, -k);  // a / 10^k
  const int c = compare(s.integer, BigInt(1));
  return c != 0 ? c : (s.rest.is_zero() ? 0 : 1);
}

struct NearestDouble {
  bool overflow = false;  // the value rounds to 2^1024 or beyond
  double value = 0.0;
};

// Returns the double nearest to digits x 10^exponent, ties to even.
inline NearestDouble nearest_double(const BigInt& digits, int exponent) {
  if (digits.is_zero()) return {};
  // From the bit lengths, 2^52 < digits x 10^exponent / 2^k < 2^54 for the
  // first k tried, unless that is below -1074, the unit of the subnormals.
  const int length = (digits * BigInt::power_of_ten(std::max(exponent, 0))).bit_length() -
                     BigInt::power_of_ten(std::max(-exponent, 0)).bit_length();
  for (int k = std::max(length - 53, -1074);; ++k) {
    const Split s = split(digits, -k, exponent);
    if (s.integer.bit_length() > 53) continue;
    std::uint64_t q = s.integer.to_uint64();
    const int half = s.compare_with_half();
    if (half > 0 || (half == 0 && q % 2 != 0)) ++q;
    if (q == std::uint64_t{1} << 53) {  // rounded up to the next power of two
      q >>= 1;
      ++k;
    }
    // q < 2^53, so q x 2^k < 2^1024 while k <= 971.
    if (k > 971) return {true, 0.0};
    return {false, std::ldexp(static_cast<double>(q), k)};
  }
}

}  // namespace quilmeran::testing
