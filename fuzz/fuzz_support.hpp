// What the fuzz targets share: files in memory that the unit layer opens by
// name. A fatal failure is the FatalFailure the program's main catches, so
// one process tries many inputs.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "io/unit.hpp"
#include "runtime/fatal_failure.hpp"

extern "C" void __sanitizer_report_error_summary(const char* error_summary);

namespace quilmeran::fuzzing {

// Stops the fuzzer with a message: a finding. The message goes where the
// sanitizers report, which stays open when the fuzzer discards the
// target's standard error.
[[noreturn]] inline void finding(const char* what) {
  __sanitizer_report_error_summary(what);
  std::abort();
}

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::quilmeran::fuzzing::finding("check failed: " #condition))

// A file that lives in memory; UnitTable::open reaches it as /proc/self/fd/N.
class MemoryFile {
 public:
  explicit MemoryFile(const char* name) : fd_(::memfd_create(name, MFD_CLOEXEC)) {
    if (fd_ < 0) finding("memfd_create failed");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile() { ::close(fd_); }

  // Replaces the content.
  void assign(std::string_view bytes) {
    if (::ftruncate(fd_, 0) != 0) finding("ftruncate failed");
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n <= 0) finding("pwrite failed");
      done += static_cast<std::size_t>(n);
    }
  }

  std::string content() const {
    std::string bytes;
    char buffer[4096];
    off_t at = 0;
    for (;;) {
      ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
      at += n;
    }
    return bytes;
  }

  int fd() const { return fd_; }
  // The name to give UnitTable::open.
  const std::string& path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

}  // namespace quilmeran::fuzzing
