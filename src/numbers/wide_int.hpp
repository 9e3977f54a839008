// Unsigned integers wider than 64 bits, for exact decimal scaling.
#pragma once

#include <array>
#include <cstdint>

namespace quilmeran {

__extension__ typedef unsigned __int128 uint128;

// Returns the number of bits needed to write x (0 for 0).
constexpr int bit_width(uint128 x) {
  int n = 0;
  for (; x != 0; x >>= 1) ++n;
  return n;
}

// An unsigned integer of up to LIMBS x 32 bits, slow and simple, for building
// tables at compile time. 1280 bits hold 5^311 (723 bits) and the 2^1200 from
// which the negative powers of ten are divided.
class BigUint {
 public:
  static constexpr int LIMBS = 40;

  constexpr explicit BigUint(std::uint64_t v = 0) {
    limb_[0] = static_cast<std::uint32_t>(v);
    limb_[1] = static_cast<std::uint32_t>(v >> 32);
  }

  // Returns 2^e; 0 <= e < 32 x LIMBS.
  static constexpr BigUint power_of_two(int e) {
    BigUint x;
    x.limb_[static_cast<std::size_t>(e / 32)] = std::uint32_t{1} << (e % 32);
    return x;
  }

  // Multiplies by f; the product must fit (an overflow stops the compilation
  // of a table built at compile time).
  constexpr void multiply(std::uint32_t f) {
    std::uint64_t carry = 0;
    for (std::uint32_t& l : limb_) {
      std::uint64_t t = std::uint64_t{l} * f + carry;
      l = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) throw "BigUint overflow";
  }

  // Divides by divisor (nonzero), rounding down; returns the remainder.
  constexpr std::uint32_t divide(std::uint32_t divisor) {
    std::uint64_t rem = 0;
    for (std::size_t i = LIMBS; i-- > 0;) {
      std::uint64_t t = (rem << 32) | limb_[i];
      limb_[i] = static_cast<std::uint32_t>(t / divisor);
      rem = t % divisor;
    }
    return static_cast<std::uint32_t>(rem);
  }

  constexpr int bit_width() const {
    for (int i = LIMBS; i-- > 0;)
      if (limb_[static_cast<std::size_t>(i)] != 0)
        return 32 * i + quilmeran::bit_width(limb_[static_cast<std::size_t>(i)]);
    return 0;
  }

  constexpr bool bit(int i) const {
    return i >= 0 && i < 32 * LIMBS &&
           ((limb_[static_cast<std::size_t>(i / 32)] >> (i % 32)) & 1) != 0;
  }

  // Returns whether any bit below position i (0 <= i) is set.
  constexpr bool any_bit_below(int i) const {
    for (int j = 0; j < i / 32; ++j)
      if (limb_[static_cast<std::size_t>(j)] != 0) return true;
    return i % 32 != 0 &&
           (limb_[static_cast<std::size_t>(i / 32)] & ((std::uint32_t{1} << (i % 32)) - 1)) != 0;
  }

  // Returns the count bits from position lo (0 <= lo) upward; count <= 128.
  constexpr uint128 bits(int lo, int count) const {
    uint128 v = 0;
    for (int top = count; top > 0;) {  // the top chunk first, partial if need be
      const int take = top % 32 == 0 ? 32 : top % 32;
      top -= take;
      std::uint32_t chunk = window(lo + top);
      if (take < 32) chunk &= (std::uint32_t{1} << take) - 1;
      v = (v << take) | chunk;
    }
    return v;
  }

 private:
  constexpr std::uint32_t limb(int i) const {
    return i < LIMBS ? limb_[static_cast<std::size_t>(i)] : 0;
  }
  // The 32 bits from position pos upward.
  constexpr std::uint32_t window(int pos) const {
    const std::uint64_t two = limb(pos / 32) | (std::uint64_t{limb(pos / 32 + 1)} << 32);
    return static_cast<std::uint32_t>(two >> (pos % 32));
  }

  std::array<std::uint32_t, LIMBS> limb_{};  // least significant first
};

}  // namespace quilmeran
