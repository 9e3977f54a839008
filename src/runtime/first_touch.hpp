// A block of memory touched for the first time by several threads at once,
// a page table's span at a time: threads that fault in pages of one table
// at once wait for each other's lock on it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace quilmeran {

// Thread safe after plan: any thread may call touch_next and before_writing.
// Touching a span writes a 0 at its first byte and at the first byte of
// each of its pages, so the block must hold zeros where it is not yet
// written (a block from calloc): no value is written into a span before
// the span is touched, by before_writing.
class FirstTouch {
 public:
  // Plans the spans of [first, last), into which no thread writes yet; none
  // for a block under `min_bytes` or where the plan's memory cannot be had,
  // and the writers then touch the pages as they write.
  void plan(char* first, char* last, std::size_t min_bytes);
  // Touches the next span that no thread has begun, if one is left.
  void touch_next();
  // Before [first, last) of the block is written: its spans touched, by
  // this thread where no other has begun them.
  void before_writing(const void* first, const void* last);

 private:
  void touch(std::size_t k);

  char* first_ = nullptr;
  char* last_ = nullptr;
  std::uintptr_t base_ = 0;  // the first span's number
  std::size_t spans_ = 0;
  std::unique_ptr<std::atomic<int>[]> states_;
  std::atomic<std::size_t> next_{0};
};

}  // namespace quilmeran
