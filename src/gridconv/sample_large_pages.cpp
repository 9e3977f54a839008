/*
 * Moves a grid's values into an anonymous mapping that asks for large pages, and unmaps it in the
 * destructor. If mmap or madvise refuses, the grid stays as it was. After the move grid.values
 * points into memory its deleter must not free, so this object has to be destroyed before the
 * grid, which is then left without values.
 */
#include "gridconv/sample_large_pages.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quilmeran::gridconv {

namespace {

constexpr std::size_t LARGE_PAGE = std::size_t{2} << 20;
std::uintptr_t round_up(std::uintptr_t x, std::size_t to) { return (x + to - 1) / to * to; }

}  // namespace

LargePageValues::LargePageValues(Grid& grid, std::size_t min_bytes) : grid_(grid) {
#if defined(MADV_HUGEPAGE)
  if (grid.empty() || !grid.values) return;
  const std::size_t bytes =
      static_cast<std::size_t>(grid.nrow) * static_cast<std::size_t>(grid.ncol) * sizeof(double);
  if (bytes < min_bytes) return;
  // One large page more than needed, because mmap aligns only to the system's page size and
  // rounding the start up may skip almost 2 MiB.
  const std::size_t length = round_up(bytes, LARGE_PAGE) + LARGE_PAGE;
  void* mapping = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                         -1, 0);
  if (mapping == MAP_FAILED) return;
  char* to = reinterpret_cast<char*>(round_up(reinterpret_cast<std::uintptr_t>(mapping), LARGE_PAGE));
  if (::madvise(to, round_up(bytes, LARGE_PAGE), MADV_HUGEPAGE) != 0) {
    ::munmap(mapping, length);
    return;
  }
  char* from = reinterpret_cast<char*>(grid.values.get());
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  for (std::size_t done = 0; done < bytes;) {
    const std::size_t part = std::min(LARGE_PAGE, bytes - done);
    std::memcpy(to + done, from + done, part);
    // The whole pages of the old block copied so far go back at once.
    const std::uintptr_t first = round_up(reinterpret_cast<std::uintptr_t>(from + done), page);
    // Rounded inwards, so that a page shared with bytes not yet copied, or with memory outside the
    // block, keeps its contents.
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(from + done + part)) / page * page;
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    done += part;
  }
  grid.values.reset(reinterpret_cast<double*>(to));
  // The old block is freed above by reset; the new one is the mapping's.
  mapping_ = mapping;
  bytes_ = length;
#endif
}

LargePageValues::~LargePageValues() {
  // Null when the constructor left the old block in place, which stays the grid's to free.
  if (mapping_ == nullptr) return;
  (void)grid_.values.release();
  ::munmap(mapping_, bytes_);
}

}  // namespace quilmeran::gridconv
