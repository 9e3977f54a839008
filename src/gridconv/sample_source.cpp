#include "gridconv/sample_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/command_failure.hpp"

namespace quilmeran::gridconv {

namespace {

// How far a disk file's block reads on at a time to find the end of its
// last line.
constexpr std::int64_t LINE_END_STEP = 64 * 1024;

[[noreturn]] void fail_read(const std::string& name, int error) {
  throw CommandFailure(name + ": cannot be read: " + std::strerror(error));
}

// Reads exactly `count` bytes at `offset`; a file that has become shorter
// since it was opened fails.
void read_exactly(int fd, const std::string& name, char* to, std::int64_t count,
                  std::int64_t offset) {
  while (count > 0) {
    const ssize_t n = ::pread(fd, to, static_cast<std::size_t>(count), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail_read(name, errno);
    if (n == 0) throw CommandFailure(name + ": became shorter while it was read");
    to += n;
    count -= n;
    offset += n;
  }
}

}  // namespace

PointSources::PointSources(const std::vector<std::string>& paths, std::size_t block_bytes)
    : block_bytes_(std::max<std::size_t>(block_bytes, 1)) {
  std::vector<std::string> names = paths;
  if (names.empty()) names.push_back("-");
  try {
    for (const std::string& path : names) {
      File f;
      f.name = path == "-" ? "standard input" : path;
      if (path == "-") {
        f.fd = STDIN_FILENO;
      } else {
        f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (f.fd < 0) fail_read(path, errno);
        f.own = true;
        files_.push_back(f);  // closed by the destructor from here on
      }
      struct stat st {};
      if (::fstat(f.fd, &st) != 0) fail_read(f.name, errno);
      if (S_ISDIR(st.st_mode)) fail_read(f.name, EISDIR);
      if (S_ISREG(st.st_mode)) {
        const off_t at = ::lseek(f.fd, 0, SEEK_CUR);
        f.regular = true;
        f.start = at < 0 ? 0 : std::min<std::int64_t>(at, st.st_size);
        f.end = std::max<std::int64_t>(st.st_size, f.start);
        f.next = f.start;
      }
      if (f.own)
        files_.back() = f;
      else
        files_.push_back(f);
    }
  } catch (...) {
    for (const File& f : files_)
      if (f.own) ::close(f.fd);
    throw;
  }
}

PointSources::~PointSources() {
  for (const File& f : files_)
    if (f.own) ::close(f.fd);
}

std::int64_t PointSources::total_bytes() const {
  std::int64_t total = 0;
  for (const File& f : files_) {
    if (!f.regular) return -1;
    total += f.end - f.start;
  }
  return total;
}

bool PointSources::take(PointBlock& block) {
  if (current_ >= files_.size()) return false;
  File& f = files_[current_];
  block.source = current_;
  block.ranged = f.regular;
  if (f.regular) {
    block.offset = f.next;
    block.length = std::min<std::int64_t>(static_cast<std::int64_t>(block_bytes_), f.end - f.next);
    f.next += block.length;
    block.last_of_file = f.next >= f.end;
  } else {
    read_stream(f, block);
  }
  if (block.last_of_file) {
    // Standard input read to its end, as a reader after this one expects.
    if (f.regular && !f.own) ::lseek(f.fd, f.end, SEEK_SET);
    ++current_;
  }
  return true;
}

void PointSources::read_stream(File& f, PointBlock& block) {
  std::vector<char>& bytes = block.bytes;
  std::size_t size = carry_.size();
  bytes.resize(std::max(bytes.size(), size + block_bytes_ + BLOCK_PADDING));
  std::copy(carry_.begin(), carry_.end(), bytes.begin());
  carry_.clear();
  std::size_t searched = 0;  // bytes known to hold no LF
  block.last_of_file = false;
  for (;;) {
    if (bytes.size() < size + BLOCK_PADDING + std::max<std::size_t>(block_bytes_ / 2, 1))
      bytes.resize(2 * bytes.size() + block_bytes_);
    const ssize_t n = ::read(f.fd, bytes.data() + size, bytes.size() - BLOCK_PADDING - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail_read(f.name, errno);
    if (n == 0) {
      block.last_of_file = true;
      break;
    }
    size += static_cast<std::size_t>(n);
    if (size < block_bytes_) continue;
    // A full block: it ends after its last LF, the rest goes to the next.
    const char* first = bytes.data() + searched;
    const char* last_lf = nullptr;
    for (const char* p = bytes.data() + size; p > first; --p)
      if (p[-1] == '\n') {
        last_lf = p - 1;
        break;
      }
    searched = size;
    if (last_lf == nullptr) continue;  // a line longer than a block: read on
    const std::size_t cut = static_cast<std::size_t>(last_lf - bytes.data()) + 1;
    carry_.assign(bytes.data() + cut, size - cut);
    size = cut;
    break;
  }
  block.begin = 0;
  block.end = size;
  std::fill_n(bytes.data() + size, BLOCK_PADDING, '\0');
}

void PointSources::read(PointBlock& block) const {
  if (!block.ranged) return;
  const File& f = files_[block.source];
  // One byte before the range tells whether a line begins at its start.
  const std::int64_t from = block.offset > f.start ? block.offset - 1 : block.offset;
  std::int64_t size = block.offset + block.length - from;
  std::vector<char>& bytes = block.bytes;
  const auto room = [&bytes](std::int64_t needed) {
    if (bytes.size() < static_cast<std::size_t>(needed) + BLOCK_PADDING)
      bytes.resize(static_cast<std::size_t>(needed) + BLOCK_PADDING);
  };
  room(size);
  read_exactly(f.fd, f.name, bytes.data(), size, from);

  // The lines that begin in the range.
  std::int64_t begin = 0;
  if (from < block.offset) {
    if (bytes[0] == '\n') {
      begin = 1;
    } else {
      const void* lf = std::memchr(bytes.data() + 1, '\n', static_cast<std::size_t>(size - 1));
      begin = lf == nullptr ? size : static_cast<const char*>(lf) - bytes.data() + 1;
    }
  }
  std::int64_t end = begin;
  if (begin < size) {
    // The last of them ends at the first LF from the range's last byte on.
    std::int64_t search = std::max<std::int64_t>(size - 1, begin);
    for (;;) {
      const void* lf =
          std::memchr(bytes.data() + search, '\n', static_cast<std::size_t>(size - search));
      if (lf != nullptr) {
        end = static_cast<const char*>(lf) - bytes.data() + 1;
        break;
      }
      if (from + size >= f.end) {
        end = size;
        break;
      }
      const std::int64_t more = std::min(LINE_END_STEP, f.end - (from + size));
      room(size + more);
      read_exactly(f.fd, f.name, bytes.data() + size, more, from + size);
      search = size;
      size += more;
    }
  }
  block.begin = static_cast<std::size_t>(begin);
  block.end = static_cast<std::size_t>(end);
  std::fill_n(bytes.data() + end, BLOCK_PADDING, '\0');
}

}  // namespace quilmeran::gridconv
