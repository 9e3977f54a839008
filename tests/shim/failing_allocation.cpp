// Loaded into the program under test (LD_PRELOAD): every allocation after
// the first QUILMERAN_FAIL_ALLOCATION_AFTER ones fails, as when memory runs
// out at that moment and stays out. operator new takes its memory from
// malloc, so this reaches it too. Without the variable nothing fails.
#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {

std::atomic<long> left{-1};  // allocations still granted; -1 until the variable is read
std::atomic<bool> configured{false};

// Read on the first call: getenv allocates nothing.
bool granted() {
  if (!configured.exchange(true)) {
    const char* after = std::getenv("QUILMERAN_FAIL_ALLOCATION_AFTER");
    left.store(after != nullptr ? std::atol(after) : -1);
  }
  if (left.load() < 0) return true;
  if (left.fetch_sub(1) > 0) return true;
  left.store(0);
  errno = ENOMEM;
  return false;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return granted() ? __libc_malloc(size) : nullptr; }
void* calloc(std::size_t count, std::size_t size) {
  return granted() ? __libc_calloc(count, size) : nullptr;
}
void* realloc(void* block, std::size_t size) {
  return granted() ? __libc_realloc(block, size) : nullptr;
}
void* memalign(std::size_t alignment, std::size_t size) {
  return granted() ? __libc_memalign(alignment, size) : nullptr;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return memalign(alignment, size);
}
int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
  void* const got = memalign(alignment, size);
  if (got == nullptr) return ENOMEM;
  *block = got;
  return 0;
}

}  // extern "C"
