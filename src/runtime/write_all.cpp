/*
 * Repeats write or pwrite until a whole text is out or a call is refused, leaving the reason in
 * errno and the bytes written in `done`.
 */
#include "runtime/write_all.hpp"

#include <unistd.h>

#include <cerrno>

namespace quilmeran {

namespace {

// The one loop of both: at `*position` on where it is given, else at the
// descriptor's position.
bool write_all_from(int fd, std::string_view bytes, const std::int64_t* position,
                    std::size_t& done) {
  done = 0;
  // An empty text succeeds without a system call.
  while (done < bytes.size()) {
    const char* const data = bytes.data() + done;
    const std::size_t left = bytes.size() - done;
    // For 10 bytes at position 100, if the first pwrite takes 4, the next asks for 6 at 104.
    const ssize_t n =
        position != nullptr
            ? ::pwrite(fd, data, left, static_cast<off_t>(*position + static_cast<std::int64_t>(done)))
            : ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so without this the caller would read a stale one.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool write_all(int fd, std::string_view bytes, std::size_t& done) {
  return write_all_from(fd, bytes, nullptr, done);
}

bool write_all_at(int fd, std::string_view bytes, std::int64_t position,
                          std::size_t& done) {
  return write_all_from(fd, bytes, &position, done);
}

bool write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  return write_all(fd, bytes, done);
}

}  // namespace quilmeran
