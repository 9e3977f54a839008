/*
 * Divides a block at 2 MB address boundaries and keeps an atomic state per span, so that one
 * thread touches it. After plan, touch_next hands out spans in order through a shared counter,
 * while before_writing goes straight to the spans a writer needs. Both claim a span in touch by
 * compare-exchange.
 */
#include "runtime/first_touch.hpp"

#include <algorithm>
#include <new>

namespace quilmeran {

namespace {

// The memory that one page table maps (512 pages of 4 KB), and the smallest
// page size: touching one byte at every such distance touches every page.
constexpr std::uintptr_t SPAN = std::uintptr_t{2} << 20;
constexpr std::uintptr_t PAGE = 4096;

// A span's state.
constexpr int UNTOUCHED = 0;
constexpr int TOUCHING = 1;
constexpr int TOUCHED = 2;

std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

}  // namespace

void FirstTouch::plan(char* first, char* last, std::size_t min_bytes) {
  next_.store(0, std::memory_order_relaxed);
  // Left at 0 by an early return, this makes touch_next and before_writing do nothing.
  spans_ = 0;
  if (last - first < static_cast<std::ptrdiff_t>(min_bytes) || first == last) return;
  const std::uintptr_t base = address(first) / SPAN;
  // A block from 3 MB to 5 MB has base 1 and its last byte in span 2: two spans.
  const std::size_t spans = (address(last) - 1) / SPAN - base + 1;
  states_.reset(new (std::nothrow) std::atomic<int>[spans]);
  if (!states_) return;
  for (std::size_t k = 0; k < spans; ++k) states_[k].store(UNTOUCHED, std::memory_order_relaxed);
  first_ = first;
  last_ = last;
  base_ = base;
  spans_ = spans;
}

void FirstTouch::touch_next() {
  const std::size_t k = next_.fetch_add(1, std::memory_order_relaxed);
  if (k < spans_) touch(k);
}

// Touches span k unless another thread has begun it.
void FirstTouch::touch(std::size_t k) {
  int state = UNTOUCHED;
  if (!states_[k].compare_exchange_strong(state, TOUCHING, std::memory_order_relaxed)) return;
  char* p = std::max(first_, reinterpret_cast<char*>((base_ + k) * SPAN));
  char* const stop = std::min(last_, reinterpret_cast<char*>((base_ + k + 1) * SPAN));
  for (;;) {
    *p = 0;
    // Rounds up to the next page boundary: 5000 becomes 8192.
    p = reinterpret_cast<char*>((address(p) / PAGE + 1) * PAGE);
    if (p >= stop) break;
  }
  states_[k].store(TOUCHED, std::memory_order_release);
  states_[k].notify_all();
}

void FirstTouch::before_writing(const void* first, const void* last) {
  if (spans_ == 0 || first == last) return;
  const std::uintptr_t from = address(first) / SPAN - base_;
  const std::uintptr_t to = (address(last) - 1) / SPAN - base_;
  for (std::uintptr_t k = from; k <= to && k < spans_; ++k) {
    touch(k);
    // The claiming thread may still be storing zeros, which would erase values written now; the
    // acquire pairs with touch's release.
    for (int state = states_[k].load(std::memory_order_acquire); state != TOUCHED;
         state = states_[k].load(std::memory_order_acquire))
      states_[k].wait(state, std::memory_order_acquire);
  }
}

}  // namespace quilmeran
