// The floor of the benchmarks that read a file: the file read from the page
// cache in blocks of 1 MB, and the clock they are all timed by.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace quilmeran::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reads the whole file in blocks of 1 MB; returns the seconds it took.
inline double read_file(const std::filesystem::path& path) {
  constexpr std::size_t BLOCK = std::size_t{1} << 20;
  static std::unique_ptr<char[]> buffer(new char[BLOCK]);
  const auto start = Clock::now();
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) std::exit(1);
  unsigned checksum = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.get(), BLOCK);
    if (got <= 0) break;
    checksum += static_cast<unsigned char>(buffer[static_cast<std::size_t>(got) - 1]);
  }
  ::close(fd);
  const double elapsed = seconds_since(start);
  if (checksum == 1) std::puts("");  // keeps the reads
  return elapsed;
}

}  // namespace quilmeran::bench
