// Outputs through a temporary and a rename, or in place for devices and
// FIFOs; the private folder of the writers that make side files.
#include "io/output_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/random.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "runtime/interrupts.hpp"
#include "runtime/same_file.hpp"
#include "runtime/write_all.hpp"

namespace quilmeran {

namespace {

// Links followed at most, as the system follows them.
constexpr int MAX_LINKS = 40;
// Bytes copied at a time into a device or FIFO.
constexpr std::size_t COPY_BLOCK = std::size_t{1} << 20;
// Side files larger than this are not texts that name their raster.
constexpr off_t MAX_SIDE_TEXT = off_t{1} << 20;
// The prefix of an old side file kept aside in the private folder.
constexpr std::string_view KEPT = ".kept-";
// What a temporary's name says it is, and the random letters after it.
constexpr std::string_view PARTIAL = ".partial-";
constexpr std::size_t RANDOM_LETTERS = 6;
// Names tried for a temporary before the folder is taken to refuse them.
constexpr int TEMPORARY_TRIES = 100;
// The ACL of a file, an extended attribute like the others.
constexpr const char* ACCESS_ACL = "system.posix_acl_access";

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string reason(int error) { return std::strerror(error); }

// A folder where everybody may make files and only owners remove them
// (/tmp): the system's own rules for links and files there
// (fs.protected_symlinks, fs.protected_regular) hold whatever the machine's
// setting, since the writer follows links and replaces files itself.
bool shared_folder_of(const std::string& path, struct stat& folder) {
  return ::stat(folder_of(path).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 &&
         (folder.st_mode & S_IWOTH) != 0;
}

// Whether what `owner` owns in that folder is another user's, planted there.
bool planted(uid_t owner, const struct stat& folder) {
  return owner != ::geteuid() && owner != folder.st_uid;
}

// The path with its symbolic links followed to the file they lead to,
// which need not exist yet; a link planted in a shared folder is refused.
std::string followed(std::string path) {
  for (int hops = 0; hops < MAX_LINKS; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    struct stat folder;
    if (shared_folder_of(path, folder) && planted(st.st_uid, folder))
      throw CommandFailure(path + ": a symbolic link of another user in a shared folder; it is "
                               "not followed");
    std::vector<char> link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<std::size_t>(n) >= link.size()) return path;
    const std::string to(link.data(), static_cast<std::size_t>(n));
    path = to.front() == '/' ? to : folder_of(path) + "/" + to;
  }
  return path;
}

// Refuses to replace an existing regular file `file` (named `shown`) that
// the user may not write, or that another user planted in a shared folder.
void check_replaceable(const std::string& shown, const std::string& file, const struct stat& st) {
  struct stat folder;
  if (shared_folder_of(file, folder) && planted(st.st_uid, folder))
    throw CommandFailure(shown + ": a file of another user in a shared folder; it is not replaced");
  if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
    throw CommandFailure(shown + ": is write-protected");
}

// Copies the extended attributes of the file at `from`, its ACL among
// them, to the open file `to`: those the user may read and set.
void copy_attributes(const std::string& from, int to) {
  const ssize_t size = ::llistxattr(from.c_str(), nullptr, 0);
  if (size <= 0) return;
  std::vector<char> names(static_cast<std::size_t>(size));
  const ssize_t got = ::llistxattr(from.c_str(), names.data(), names.size());
  if (got <= 0) return;
  std::vector<char> value;
  for (const char* name = names.data(); name < names.data() + got; name += std::strlen(name) + 1) {
    const ssize_t length = ::lgetxattr(from.c_str(), name, nullptr, 0);
    if (length < 0) continue;
    value.resize(static_cast<std::size_t>(length));
    const ssize_t read = ::lgetxattr(from.c_str(), name, value.data(), value.size());
    if (read >= 0) ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(read), 0);
  }
}

// Gives the new file the owner, group, mode, ACL and extended attributes
// of the file it replaces, never a set-id or sticky bit. The owner first,
// as far as the user may give it: the group alone where not the owner, and
// where not that, neither. A default ACL of the folder has no say: the old
// file's ACL, or none, is what the new one has.
void take_over(int fd, const std::string& old_path, const struct stat& old) {
  ::fremovexattr(fd, ACCESS_ACL);
  if (::fchown(fd, old.st_uid, old.st_gid) != 0 &&
      ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // The user's own owner and group, as any new file has.
  }
  ::fchmod(fd, old.st_mode & 0777);
  copy_attributes(old_path, fd);
}

// The start of a temporary's name in `folder`: the output's own name, cut
// where the whole would pass the folder's longest name, and what it is.
std::string temporary_stem(const std::string& folder, const std::string& name) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  const std::size_t longest = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
  const std::size_t room = longest > PARTIAL.size() + RANDOM_LETTERS
                               ? longest - PARTIAL.size() - RANDOM_LETTERS
                               : 1;
  return folder + "/" + name.substr(0, std::min(name.size(), room)) + std::string(PARTIAL);
}

// Letters nobody can guess, for a temporary's name.
std::string random_letters() {
  static constexpr std::string_view LETTERS =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[RANDOM_LETTERS];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno != EINTR) throw CommandFailure(std::string("no random name: ") + reason(errno));
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  std::string text;
  for (unsigned char b : bytes) text += LETTERS[b % LETTERS.size()];
  return text;
}

// Makes a temporary exclusively, a file of `mode` (its descriptor comes
// back) or a private folder (0 comes back), and holds it for the signal
// handler; -1 and errno where it cannot be made. A file of mode 0666 is
// made as any new file there: less the umask, or by the folder's default ACL.
int make_temporary(const std::string& stem, bool folder, std::string& name, mode_t mode = 0) {
  for (int tries = 0; tries < TEMPORARY_TRIES; ++tries) {
    name = stem + random_letters();
    const OutputSignalsDeferred deferred;  // made and held as one step
    const int fd = folder ? ::mkdir(name.c_str(), 0700)
                          : ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      hold_temporary(name, folder);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// What the path leads to, in `st`: false when nothing does yet; a folder
// is refused, and so is a regular file that may not be replaced. `target`
// becomes the file that a regular output replaces: the path with its links
// followed, also where they lead to no file yet.
bool existing(const std::string& path, std::string& target, struct stat& st) {
  const std::string end = followed(path);
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) throw CommandFailure(path + ": cannot be created: " + reason(errno));
    target = end;
    return false;
  }
  if (S_ISDIR(st.st_mode)) throw CommandFailure(path + ": cannot be created: " + reason(EISDIR));
  target = path;
  if (S_ISREG(st.st_mode)) {
    check_replaceable(path, end, st);
    std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), std::free);
    if (real) target = real.get();
  }
  return true;
}

// Puts what was written on the disk before it replaces anything; 0 or errno.
int sync_file(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

// Puts a folder's new names on the disk; 0 or errno. A file system that
// cannot sync a folder (EINVAL) keeps its names as it can.
int sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  ::close(fd);
  return error;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  struct stat x, y;
  return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && same_file(x, y);
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
  struct stat st;
  const bool exists = existing(path_, target_, st);
  if (exists && !S_ISREG(st.st_mode)) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) fail("cannot be opened", errno);
    return;
  }
  // A new output as the system makes new files there; one that replaces a
  // file is the user's alone until it has that file's mode, which nobody
  // else may open it before.
  std::string name;
  fd_ = make_temporary(temporary_stem(folder_of(target_), name_of(target_)), false, name,
                       exists ? 0600 : 0666);
  if (fd_ < 0) fail("cannot be created", errno);
  temporary_ = name;
  if (exists) take_over(fd_, target_, st);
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
  if (!write_all(fd_, bytes)) fail("cannot be written", errno);
  written_ += static_cast<std::int64_t>(bytes.size());
  // The temporary goes to the disk while the rest is made, so that the sync
  // before the rename finds little left to write. A hint: failures are
  // the sync's to report.
  if (!temporary_.empty() && written_ - started_ >= WRITEBACK_BYTES) {
    ::sync_file_range(fd_, started_, written_ - started_, SYNC_FILE_RANGE_WRITE);
    started_ = written_;
  }
}

void OutputFile::commit() {
  const int fd = fd_;
  fd_ = -1;
  const int unsynced = temporary_.empty() ? 0 : sync_file(fd);
  if (::close(fd) != 0 && errno != EINTR) fail("cannot be written", errno);
  if (unsynced != 0) fail("cannot be written", unsynced);
  if (temporary_.empty()) return;
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail("cannot be put in place", errno);
  temporary_.clear();
  release_temporary();
  if (const int error = sync_folder(folder_of(target_)); error != 0)
    fail("cannot be written", error);
}

void OutputFile::fail(const std::string& what, int error) const {
  throw CommandFailure(path_ + ": " + what + ": " + reason(error));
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
  std::string name;
  if (make_temporary(temporary_stem(beside, name_of(target_)), true, name) < 0)
    throw CommandFailure(path_ + ": cannot be created: no private folder in " + beside + ": " +
                      reason(errno));
  folder_ = name;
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
  if (in < 0) throw CommandFailure(path + ": cannot be written: " + reason(errno));
  std::unique_ptr<char[]> block(new char[COPY_BLOCK]);
  for (;;) {
    const ssize_t got = ::read(in, block.get(), COPY_BLOCK);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      const int error = errno;
      ::close(in);
      if (got < 0) throw CommandFailure(path + ": cannot be written: " + reason(error));
      return;
    }
    if (!write_all(to, std::string_view(block.get(), static_cast<std::size_t>(got)))) {
      const int error = errno;
      ::close(in);
      throw CommandFailure(path + ": cannot be written: " + reason(error));
    }
  }
}

// A text side file that names the raster by the path it was written at
// (ENVI's header) names it by its own path instead: the private folder is
// gone once the output is in place.
void name_output_in(const std::string& file, const std::string& scratch, const std::string& out) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MAX_SIDE_TEXT) return;
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return;
  if (text.find('\0') != std::string::npos || text.find(scratch) == std::string::npos) return;
  for (std::size_t at = 0; (at = text.find(scratch, at)) != std::string::npos; at += out.size())
    text.replace(at, scratch.size(), out);
  const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return;
  write_all(fd, text);
  ::close(fd);
}

}  // namespace

void OutputFolder::commit() {
  const std::string name = name_of(scratch_);
  std::vector<std::string> side;
  for (const std::string& entry : names_in(folder_))
    if (entry != name) side.push_back(entry);
  if (in_place_) {
    copy_in_place(side);
    return;
  }
  for (const std::string& entry : side) name_output_in(folder_ + "/" + entry, scratch_, path_);
  sync_written();
  prepare_replacement(side);
  move_in_place(side);
  if (const int error = sync_folder(folder_of(target_)); error != 0)
    throw CommandFailure(path_ + ": cannot be written: " + reason(error));
}

// The one file copied into the device or FIFO, which cannot take side files.
void OutputFolder::copy_in_place(const std::vector<std::string>& side) const {
  if (!side.empty())
    throw CommandFailure(path_ + ": the format writes side files (" + side.front() +
                      "), which a device or FIFO cannot take; write a regular file");
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw CommandFailure(path_ + ": cannot be opened: " + reason(errno));
  try {
    copy_into(scratch_, fd, path_);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0 && errno != EINTR)
    throw CommandFailure(path_ + ": cannot be written: " + reason(errno));
}

// Everything written is on the disk before it replaces anything.
void OutputFolder::sync_written() const {
  for (const std::string& entry : names_in(folder_)) {
    const int fd = ::open((folder_ + "/" + entry).c_str(), O_RDONLY | O_CLOEXEC);
    const int error = fd < 0 ? errno : sync_file(fd);
    if (fd >= 0) ::close(fd);
    if (error != 0) throw CommandFailure(path_ + ": cannot be written: " + reason(error));
  }
}

// The output takes over what the file it replaces had, and every side file
// it replaces is one that may be replaced.
void OutputFolder::prepare_replacement(const std::vector<std::string>& side) const {
  struct stat old;
  std::string now;
  if (existing(path_, now, old) && now == target_) {
    const int fd = ::open(scratch_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      take_over(fd, target_, old);
      ::close(fd);
    }
  }
  const std::string beside = folder_of(target_);
  for (const std::string& entry : side) {
    struct stat st;
    const std::string file = beside + "/" + entry;
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) check_replaceable(file, file, st);
  }
}

// The side files, then the output, moved beside the target. The old side
// files wait in the private folder until the output is in place, and come
// back if it cannot be.
void OutputFolder::move_in_place(const std::vector<std::string>& side) const {
  const std::string beside = folder_of(target_);
  const OutputSignalsDeferred deferred;
  std::vector<std::string> kept;
  std::vector<std::string> moved;
  const auto kept_name = [this](const std::string& entry) {
    return folder_ + "/" + std::string(KEPT) + entry;
  };
  const auto put_back = [&] {
    for (const std::string& entry : moved)
      if (std::find(kept.begin(), kept.end(), entry) == kept.end())
        ::unlink((beside + "/" + entry).c_str());
    for (const std::string& entry : kept)
      ::rename(kept_name(entry).c_str(), (beside + "/" + entry).c_str());
  };
  for (const std::string& entry : side) {
    const std::string file = beside + "/" + entry;
    struct stat st;
    if (::lstat(file.c_str(), &st) == 0) {
      if (::rename(file.c_str(), kept_name(entry).c_str()) != 0) {
        const int error = errno;
        put_back();
        throw CommandFailure(path_ + ": its side file " + entry + " cannot be put in place: " +
                          reason(error));
      }
      kept.push_back(entry);
    }
    if (::rename((folder_ + "/" + entry).c_str(), file.c_str()) != 0) {
      const int error = errno;
      put_back();
      throw CommandFailure(path_ + ": its side file " + entry + " cannot be put in place: " +
                        reason(error));
    }
    moved.push_back(entry);
  }
  if (::rename(scratch_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    put_back();
    throw CommandFailure(path_ + ": cannot be put in place: " + reason(error));
  }
}

std::vector<std::string> OutputFolder::files() const {
  std::vector<std::string> files;
  const std::string beside = folder_of(target_);
  for (const std::string& entry : names_in(folder_)) {
    if (entry == name_of(scratch_))
      files.push_back(in_place_ ? path_ : target_);
    else
      files.push_back(target_.find('/') == std::string::npos ? entry : beside + "/" + entry);
  }
  return files;
}

}  // namespace quilmeran
