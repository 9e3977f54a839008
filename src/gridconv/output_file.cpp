/*
 * Sends bytes to a descriptor that is either a temporary file beside the target or the target
 * itself. temporary_ tells the two apart: commit renames only when it is set, and the destructor
 * unlinks the file it still names.
 */
#include "gridconv/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gridconv/conversion_error.hpp"

namespace quilmeran {

namespace {

// The mode a new file gets from open(2): 0666 less the process's umask.
mode_t new_file_mode() {
  // The mask can be read only by setting it, so the old one is put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  } else {
    std::vector<char> name(path.begin(), path.end());
    const char suffix[] = ".partial-XXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    // mkostemp replaces the X's in place, needs the final NUL that sizeof suffix includes, and
    // creates the file with mode 0600, hence the fchmod below.
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ >= 0) {
      temporary_ = name.data();
      ::fchmod(fd_, new_file_mode());
    }
  }
  if (fd_ < 0) fail("cannot be created");
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void OutputFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("cannot be written");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void OutputFile::commit() {
  const int fd = fd_;
  // Given up before close, so that the destructor does not close the descriptor again if close
  // fails.
  fd_ = -1;
  if (::close(fd) != 0) fail("cannot be written");
  if (temporary_.empty()) return;
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) fail("cannot be put in place");
  temporary_.clear();
}

void OutputFile::fail(const std::string& what) {
  // Saved first, since building the message may change errno.
  const int error = errno;
  throw ConversionError(path_ + ": " + what + ": " + std::strerror(error));
}

}  // namespace quilmeran
