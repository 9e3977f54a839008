#include "runtime/write_all.hpp"

#include <unistd.h>

#include <cerrno>

namespace quilmeran {

bool detail::write_all(int fd, std::string_view bytes, std::size_t& done) {
  done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool detail::write_all_at(int fd, std::string_view bytes, std::int64_t position,
                          std::size_t& done) {
  done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                         static_cast<off_t>(position + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool detail::write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  return write_all(fd, bytes, done);
}

}  // namespace quilmeran
