/*
 * A process-wide flag, false at start, decides whether a thread's call reaches unshare, whose
 * result is ignored.
 */
#include "runtime/file_table.hpp"

#include <sched.h>

#include <atomic>

namespace quilmeran {

namespace {

std::atomic<bool> allowed{false};

}  // namespace

void allow_file_table_of_own() { allowed.store(true, std::memory_order_relaxed); }

void take_file_table_of_own() {
  if (allowed.load(std::memory_order_relaxed)) ::unshare(CLONE_FILES);
}

}  // namespace quilmeran
