// The exact decimal value of a double, rounded correctly to d decimals: the
// slow reference for fixed-point fields.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace quilmeran::fuzzing {

// A non-negative integer of any size, in 32-bit limbs, least significant first.
class BigInt {
 public:
  explicit BigInt(std::uint64_t value) {
    for (; value != 0; value >>= 32) limbs_.push_back(static_cast<std::uint32_t>(value));
  }

  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  void add_one() {
    for (std::uint32_t& limb : limbs_)
      if (++limb != 0) return;
    limbs_.push_back(1);
  }

  void shift_left(unsigned bits) {
    if (limbs_.empty()) return;
    limbs_.insert(limbs_.begin(), bits / 32, 0);
    const unsigned shift = bits % 32;
    if (shift == 0) return;
    std::uint32_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint32_t next = limb >> (32 - shift);
      limb = (limb << shift) | carry;
      carry = next;
    }
    if (carry != 0) limbs_.push_back(carry);
  }

  // Splits off the low `bits` bits: this becomes the quotient by 2^bits,
  // the result is the remainder.
  BigInt split_low(unsigned bits) {
    BigInt low(0);
    const std::size_t whole = bits / 32;
    const unsigned part = bits % 32;
    for (std::size_t i = 0; i < whole && i < limbs_.size(); ++i) low.limbs_.push_back(limbs_[i]);
    if (part != 0 && whole < limbs_.size())
      low.limbs_.push_back(limbs_[whole] & ((std::uint32_t{1} << part) - 1));
    low.trim();
    if (whole >= limbs_.size()) {
      limbs_.clear();
      return low;
    }
    limbs_.erase(limbs_.begin(), limbs_.begin() + static_cast<std::ptrdiff_t>(whole));
    if (part != 0) {
      for (std::size_t i = 0; i < limbs_.size(); ++i) {
        const std::uint32_t high = i + 1 < limbs_.size() ? limbs_[i + 1] << (32 - part) : 0;
        limbs_[i] = (limbs_[i] >> part) | high;
      }
    }
    trim();
    return low;
  }

  friend int compare(const BigInt& a, const BigInt& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (std::size_t i = a.limbs_.size(); i-- > 0;)
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    return 0;
  }

  bool is_zero() const { return limbs_.empty(); }

  std::string decimal() const {
    BigInt n = *this;
    std::string s;
    do {
      std::uint64_t rest = 0;
      for (std::size_t i = n.limbs_.size(); i-- > 0;) {
        const std::uint64_t part = (rest << 32) | n.limbs_[i];
        n.limbs_[i] = static_cast<std::uint32_t>(part / 10);
        rest = part % 10;
      }
      n.trim();
      s.insert(s.begin(), static_cast<char>('0' + rest));
    } while (!n.is_zero());
    return s;
  }

 private:
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<std::uint32_t> limbs_;
};

// The digits of |a| x 10^d rounded to an integer, half up, or nothing when
// the fraction dropped lies within 1/16 of a half (a boundary case, where
// the system's rounding is its own). a is finite and normal.
struct RoundedDecimal {
  bool clear = false;  // away from a boundary: the digits are meaningful
  std::string digits;  // decimal digits without leading zeros, "0" for zero
};

inline RoundedDecimal round_to_decimals(double a, int d) {
  const auto bits = std::bit_cast<std::uint64_t>(a);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t significand =
      (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int exponent = biased - 1075;  // |a| = significand x 2^exponent
  BigInt n(significand);
  for (int i = 0; i < d; ++i) n.multiply(10);
  if (exponent >= 0) {
    n.shift_left(static_cast<unsigned>(exponent));
    return {true, n.decimal()};
  }
  const unsigned k = static_cast<unsigned>(-exponent);
  // fraction = low / 2^k: compare 16 low with 7 and 9 times 2^k.
  BigInt sixteen_low = n.split_low(k);
  sixteen_low.shift_left(4);
  BigInt seven(7), nine(9), eight(8);
  seven.shift_left(k);
  nine.shift_left(k);
  eight.shift_left(k);
  if (compare(sixteen_low, seven) >= 0 && compare(sixteen_low, nine) <= 0) return {};
  if (compare(sixteen_low, eight) > 0) n.add_one();
  return {true, n.decimal()};
}

}  // namespace quilmeran::fuzzing
