// A block of memory made larger, its first `used` elements kept: for the
// buffers that grow as their text or their values need.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

namespace quilmeran {

// Replaces `block` by one of `capacity` elements holding its first `used`;
// false, the block as it was, where the memory cannot be had.
template <class T>
bool grow_block(std::unique_ptr<T[]>& block, std::size_t used, std::size_t capacity) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::unique_ptr<T[]> bigger(new (std::nothrow) T[capacity]);
  if (!bigger) return false;
  if (used > 0) std::memcpy(bigger.get(), block.get(), used * sizeof(T));
  block = std::move(bigger);
  return true;
}

}  // namespace quilmeran
