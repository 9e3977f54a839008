// A block touched for the first time a span at a time by several threads
// while they write into it: every page is made, and nothing written is lost
// to the touching.
#include "runtime/first_touch.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace quilmeran {
namespace {

// A block of zeros whose pages the system has not made yet.
class FreshBlock {
 public:
  explicit FreshBlock(std::size_t bytes) : bytes_(bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    data_ = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
  }
  ~FreshBlock() {
    if (data_ != nullptr) ::munmap(data_, bytes_);
  }
  FreshBlock(const FreshBlock&) = delete;
  FreshBlock& operator=(const FreshBlock&) = delete;
  char* get() const { return data_; }

 private:
  std::size_t bytes_;
  char* data_;
};

// The least block whose spans are planned, as for a grid's values.
constexpr std::size_t MIN_BYTES = std::size_t{4} << 20;

// A fresh block with its spans planned from `offset` on.
struct PlannedBlock {
  PlannedBlock(std::size_t bytes, std::size_t offset) : block(bytes) {
    if (block.get() == nullptr) return;
    first = block.get() + offset;
    last = block.get() + bytes;
    touch.plan(first, last, MIN_BYTES);
  }
  FreshBlock block;
  char* first = nullptr;
  char* last = nullptr;
  FirstTouch touch;
};

// The pages of [first, last) that the system has made.
std::size_t resident_pages(const char* first, const char* last) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(first) / page * page;
  const std::size_t pages = (reinterpret_cast<std::uintptr_t>(last) - begin + page - 1) / page;
  std::vector<unsigned char> in(pages);
  if (::mincore(reinterpret_cast<void*>(begin), pages * page, in.data()) != 0) return SIZE_MAX;
  std::size_t n = 0;
  for (unsigned char c : in) n += c & 1;
  return n;
}

// Eight threads write a pattern into pieces of 40 KB in an order that
// crosses the spans back and forth, each asking for its piece's spans
// first, while every thread also touches the next span as it begins.
TEST(FirstTouch, EveryPageIsMadeAndNoWrittenByteLost) {
  constexpr std::size_t BYTES = (std::size_t{9} << 20) + 12345;
  constexpr std::size_t PIECE = 40 << 10;
  constexpr std::size_t PIECES = (BYTES + PIECE - 1) / PIECE;
  PlannedBlock planned(BYTES, 7);
  ASSERT_NE(planned.first, nullptr);
  char* const base = planned.block.get();
  char* const first = planned.first;
  char* const last = planned.last;
  FirstTouch& touch = planned.touch;

  constexpr unsigned THREADS = 8;
  std::vector<std::thread> writers;
  for (unsigned t = 0; t < THREADS; ++t)
    writers.emplace_back([&, t] {
      for (std::size_t n = t; n < PIECES; n += THREADS) {
        touch.touch_next();
        // Pieces from both ends of the block in turn.
        const std::size_t k = n % 2 == 0 ? n / 2 : PIECES - 1 - n / 2;
        char* const begin = std::max(first, base + k * PIECE);
        char* const end = std::min(last, base + (k + 1) * PIECE);
        if (begin >= end) continue;
        touch.before_writing(begin, end);
        std::memset(begin, static_cast<int>(1 + k % 250), static_cast<std::size_t>(end - begin));
      }
    });
  for (std::thread& w : writers) w.join();

  std::size_t wrong = 0;
  for (char* p = first; p < last; ++p) {
    const auto k = static_cast<std::size_t>(p - base) / PIECE;
    wrong += *p != static_cast<char>(1 + k % 250);
  }
  EXPECT_EQ(wrong, 0u);
}

// The touching alone makes every page of the block, whichever thread takes
// which span.
TEST(FirstTouch, TouchingTheSpansMakesEveryPage) {
  constexpr std::size_t BYTES = (std::size_t{7} << 20) + 999;
  PlannedBlock planned(BYTES, 100);
  ASSERT_NE(planned.first, nullptr);
  char* const first = planned.first;
  char* const last = planned.last;
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&] {
      for (int k = 0; k < 3; ++k) planned.touch.touch_next();
    });
  for (std::thread& t : threads) t.join();
  const std::size_t pages = resident_pages(first, last);
  if (pages == SIZE_MAX) GTEST_SKIP() << "mincore refused";
  EXPECT_GE(pages, (BYTES - 100) / 4096);
  for (const char* p = first; p < last; ++p) ASSERT_EQ(*p, 0);
}

// A block under the least size is left to its writers: no span is planned,
// nothing is touched, and writing needs no touch first.
TEST(FirstTouch, ASmallBlockIsLeftToItsWriters) {
  constexpr std::size_t BYTES = std::size_t{3} << 20;
  PlannedBlock planned(BYTES, 0);
  ASSERT_NE(planned.first, nullptr);
  for (int k = 0; k < 4; ++k) planned.touch.touch_next();
  planned.touch.before_writing(planned.first, planned.last);
  const std::size_t pages = resident_pages(planned.first, planned.last);
  if (pages == SIZE_MAX) GTEST_SKIP() << "mincore refused";
  EXPECT_LT(pages, 8u);
}

}  // namespace
}  // namespace quilmeran
