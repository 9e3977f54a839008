// Outputs through a temporary and a rename, or in place for devices and
// FIFOs; the private folder of the writers that make side files.
#include "io/output_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "runtime/interrupts.hpp"
#include "runtime/write_all.hpp"

namespace quilmeran {

namespace {

// Links followed at most, as the system follows them.
constexpr int MAX_LINKS = 40;
// Bytes copied at a time into a device or FIFO.
constexpr std::size_t COPY_BLOCK = std::size_t{1} << 20;

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with its symbolic links followed to the file they lead to,
// which need not exist yet.
std::string followed(std::string path) {
  for (int hops = 0; hops < MAX_LINKS; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<std::size_t>(n) >= link.size()) return path;
    const std::string to(link.data(), static_cast<std::size_t>(n));
    path = to.front() == '/' ? to : folder_of(path) + "/" + to;
  }
  return path;
}

// The mode a new file gets from open(2): 0666 less the process's umask.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Gives the new file the owner, group and mode of the file it replaces,
// or the mode of a new file. The owner first: a change of owner clears
// the set-id bits, which the mode then gives back. Where the user may not
// give the owner, the group alone, and where not that, neither.
void take_over(int fd, bool replaces, const struct stat& old) {
  if (!replaces) {
    ::fchmod(fd, new_file_mode());
    return;
  }
  if (::fchown(fd, old.st_uid, old.st_gid) != 0 &&
      ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // The user's own owner and group, as any new file has.
  }
  ::fchmod(fd, old.st_mode & 07777);
}

std::string reason(int error) { return std::strerror(error); }

// What the path leads to, in `st`: false when nothing does yet; a folder
// is refused. `target` becomes the file that a regular output replaces:
// the path with its links followed, also where they lead to no file yet.
bool existing(const std::string& path, std::string& target, struct stat& st) {
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) throw OutputError(path + ": cannot be created: " + reason(errno));
    target = followed(path);
    return false;
  }
  if (S_ISDIR(st.st_mode)) throw OutputError(path + ": cannot be created: " + reason(EISDIR));
  target = path;
  if (S_ISREG(st.st_mode)) {
    std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), std::free);
    if (real) target = real.get();
  }
  return true;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  struct stat x, y;
  return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
  struct stat st;
  const bool exists = existing(path_, target_, st);
  if (exists && !S_ISREG(st.st_mode)) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) fail("cannot be opened", errno);
    return;
  }
  std::string name = folder_of(target_) + "/" + name_of(target_) + ".partial-XXXXXX";
  // Exclusive and 0600 until it has its owner and mode.
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) fail("cannot be created", errno);
  temporary_ = name;
  hold_temporary(temporary_, false);
  take_over(fd_, exists, st);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    release_temporary();
  }
}

std::int64_t OutputFile::free_bytes() const {
  struct statvfs fs;
  if (in_place() || ::fstatvfs(fd_, &fs) != 0) return -1;
  return static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
}

void OutputFile::write(std::string_view bytes) {
  if (!detail::write_all(fd_, bytes)) fail("cannot be written", errno);
}

void OutputFile::commit() {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) fail("cannot be written", errno);
  if (temporary_.empty()) return;
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail("cannot be put in place", errno);
  temporary_.clear();
  release_temporary();
}

void OutputFile::fail(const std::string& what, int error) const {
  throw OutputError(path_ + ": " + what + ": " + reason(error));
}

OutputFolder::OutputFolder(const std::string& path, const std::string& extension)
    : path_(path) {
  struct stat st;
  in_place_ = existing(path_, target_, st) && !S_ISREG(st.st_mode);
  std::string beside = folder_of(target_);
  if (in_place_) {
    const char* tmpdir = std::getenv("TMPDIR");
    beside = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  }
  std::string name = beside + "/" + name_of(target_) + ".partial-XXXXXX";
  if (::mkdtemp(name.data()) == nullptr)
    throw OutputError(path_ + ": cannot be created: no private folder in " + beside + ": " +
                      reason(errno));
  folder_ = name;
  hold_temporary(folder_, true);
  scratch_ = folder_ + "/" + name_of(target_);
  if (in_place_ && !extension.empty() && !scratch_.ends_with("." + extension))
    scratch_ += "." + extension;
}

OutputFolder::~OutputFolder() {
  if (folder_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
  release_temporary();
}

namespace {

// The names in a folder, without . and ..
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  return names;
}

// Copies the file at `from` into the open output `to`.
void copy_into(const std::string& from, int to, const std::string& path) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw OutputError(path + ": cannot be written: " + reason(errno));
  std::unique_ptr<char[]> block(new char[COPY_BLOCK]);
  for (;;) {
    const ssize_t got = ::read(in, block.get(), COPY_BLOCK);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      const int error = errno;
      ::close(in);
      if (got < 0) throw OutputError(path + ": cannot be written: " + reason(error));
      return;
    }
    if (!detail::write_all(to, std::string_view(block.get(), static_cast<std::size_t>(got)))) {
      const int error = errno;
      ::close(in);
      throw OutputError(path + ": cannot be written: " + reason(error));
    }
  }
}

}  // namespace

void OutputFolder::commit() {
  const std::string name = name_of(scratch_);
  std::vector<std::string> side;
  for (const std::string& entry : names_in(folder_))
    if (entry != name) side.push_back(entry);
  if (in_place_) {
    if (!side.empty())
      throw OutputError(path_ + ": the format writes side files (" + side.front() +
                        "), which a device or FIFO cannot take; write a regular file");
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw OutputError(path_ + ": cannot be opened: " + reason(errno));
    try {
      copy_into(scratch_, fd, path_);
    } catch (...) {
      ::close(fd);
      throw;
    }
    if (::close(fd) != 0 && errno != EINTR)
      throw OutputError(path_ + ": cannot be written: " + reason(errno));
    return;
  }
  struct stat old;
  std::string now;
  const bool replaces = existing(path_, now, old) && now == target_;
  const int fd = ::open(scratch_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    take_over(fd, replaces, old);
    ::close(fd);
  }
  const std::string beside = folder_of(target_);
  for (const std::string& entry : side)
    if (::rename((folder_ + "/" + entry).c_str(), (beside + "/" + entry).c_str()) != 0)
      throw OutputError(path_ + ": its side file " + entry + " cannot be put in place: " +
                        reason(errno));
  if (::rename(scratch_.c_str(), target_.c_str()) != 0)
    throw OutputError(path_ + ": cannot be put in place: " + reason(errno));
}

}  // namespace quilmeran
