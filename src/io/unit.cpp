// Connections: the table of units, opening a unit to a file or a device by
// a typed name (its full path, the device names, the sharing between runs),
// closing and rewinding it, and moving its records through the record
// buffer and to the file system.
#include "io/unit.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/fatal_report.hpp"
#include "runtime/interrupts.hpp"
#include "runtime/write_all.hpp"

namespace quilmeran {

namespace {

// A unit's file name is the full path when that needs fewer characters.
constexpr std::size_t MAX_FULL_PATH = 256;

// The program's files, the console units and the units of tests.
constexpr std::size_t UNIT_SLOTS = 16;
constexpr std::int32_t NO_UNIT = INT32_MIN;

}  // namespace

// The helpers of the operations below that reach into a unit.
struct UnitTable {
  static std::array<Unit, UNIT_SLOTS>& table() {
    static std::array<Unit, UNIT_SLOTS> units = [] {
      std::array<Unit, UNIT_SLOTS> t;
      for (Unit& u : t) u.number_ = NO_UNIT;
      auto console = [](Unit& u, std::int32_t number, int fd, std::string_view name) {
        u.number_ = number;
        u.connected_ = true;
        u.fd_ = fd;
        u.file_name_ = name;
      };
      console(t[0], CONSOLE_INPUT, STDIN_FILENO, "CONIN$");
      console(t[1], CONSOLE_OUTPUT, STDOUT_FILENO, "CONOUT$");
      return t;
    }();
    return units;
  }

  // Connects a unit to a file or device: the body of open_unit.
  static IoStatus connect(Unit& u, std::string_view name, OpenStatus status, StatusMode mode);

  static RecordBuffer& input_of(Unit& u) {
    return u.shared_input_ != nullptr ? *u.shared_input_ : u.input_;
  }
  static const RecordBuffer& input_of(const Unit& u) {
    return u.shared_input_ != nullptr ? *u.shared_input_ : u.input_;
  }

  static void disconnect(Unit& u) {
    u.connected_ = false;
    u.fd_ = -1;
    u.owns_fd_ = false;
    u.file_name_.clear();
    u.disk_file_ = u.read_only_ = u.cut_pending_ = false;
    u.platform_error_ = 0;
    u.input_.reset();
    u.input_.set_record_limit(0);
    u.shared_input_ = nullptr;
    u.record_number_ = 0;
  }

  // Whether a unit other than the console's reads standard input.
  static bool reads_standard_input(const Unit& u) {
    return u.connected_ && u.fd_ == STDIN_FILENO && u.number_ != CONSOLE_INPUT;
  }

  // Cuts a disk file back to the start of a record that the file system took
  // only in part (`done` bytes of it), or that was to cut off the file's old
  // content: the file then holds whole records only. Returns errno of a
  // refused cut, else 0.
  static int cut_back(Unit& u, std::size_t done) {
    const off_t end = ::lseek(u.fd_, 0, SEEK_CUR);
    if (end < 0) return errno;
    const off_t start = end - static_cast<off_t>(done);
    if (::ftruncate(u.fd_, start) != 0) return errno;
    if (::lseek(u.fd_, start, SEEK_SET) < 0) return errno;
    return 0;
  }

  // The record and the cut after it, with errno of a refusal in `error` and,
  // when the file could not be cut back after a refused record, in `cut_error`.
  // A disk file's record goes to `position`, which moves past it; the
  // descriptor's position is the caller's to set (see write_records).
  static IoStatus write_and_cut(Unit& u, std::string_view bytes, std::int64_t& position,
                                int& error, int& cut_error) {
    std::size_t done = 0;
    const bool written = u.disk_file_ ? detail::write_all_at(u.fd_, bytes, position, done)
                                      : detail::write_all(u.fd_, bytes, done);
    if (!written) {
      error = errno;
      if (u.disk_file_) {
        ::lseek(u.fd_, static_cast<off_t>(position + static_cast<std::int64_t>(done)), SEEK_SET);
        if (done > 0 || u.cut_pending_) cut_error = cut_back(u, done);
      }
      return ERR_WRITE;
    }
    position += static_cast<std::int64_t>(done);
    if (u.cut_pending_) {
      u.cut_pending_ = false;
      if (::ftruncate(u.fd_, static_cast<off_t>(position)) != 0) {
        error = errno;
        ::lseek(u.fd_, static_cast<off_t>(position), SEEK_SET);
        return ERR_WRITE;
      }
    }
    return IO_OK;
  }
};

namespace {

bool is_blank(char c) { return c == ' '; }

// Drops leading blanks, then trailing blanks and NULs; a tab stays.
std::string_view trim_name(std::string_view name) {
  while (!name.empty() && is_blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && (is_blank(name.back()) || name.back() == '\0')) name.remove_suffix(1);
  return name;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (std::toupper(x) != std::toupper(y)) return false;
  }
  return true;
}

struct Device {
  std::string_view name;
  int std_fd;               // a standard handle, or -1
  const char* path;         // else the device's path
  bool takes_extension;     // NAME.ext still names the device
};

constexpr Device DEVICES[] = {
    {"CON", STDOUT_FILENO, nullptr, true},      {"CONOUT$", STDOUT_FILENO, nullptr, false},
    {"USER", STDOUT_FILENO, nullptr, false},    {"CONIN$", STDIN_FILENO, nullptr, false},
    {"ERR", STDERR_FILENO, nullptr, false},     {"NUL", -1, "/dev/null", true},
};

const Device* find_device(std::string_view name) {
  std::size_t dot = name.rfind('.');
  std::string_view base = dot == std::string_view::npos ? name : name.substr(0, dot);
  bool has_extension = dot != std::string_view::npos && dot + 1 < name.size();
  for (const Device& d : DEVICES)
    if (equals_ignoring_case(base, d.name) && (!has_extension || d.takes_extension)) return &d;
  return nullptr;
}

// The current folder joined with a relative name, "." and ".." and repeated
// slashes resolved as text; the name itself when that is not possible.
std::string full_path(std::string_view name) {
  std::string joined;
  if (!name.empty() && name.front() == '/') {
    joined = name;
  } else {
    std::vector<char> cwd(4096);
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) return std::string(name);
    joined = std::string(cwd.data()) + "/" + std::string(name);
  }
  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string path;
  for (std::string_view part : parts) {
    path.push_back('/');
    path.append(part);
  }
  if (path.empty()) path.push_back('/');
  if (path.size() >= MAX_FULL_PATH) return std::string(name);
  return path;
}

std::int32_t open_error(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ERR_FILE_NOT_FOUND;
    case EMFILE:
    case ENFILE:
      return ERR_OPEN_FAILURE;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return ERR_PERMISSION;
    case ENXIO:
    case ENODEV:
      return ERR_NO_DEVICE;
    case ENAMETOOLONG:
      return ERR_FILE_NAME;
    default:
      return ERR_OPEN_FAILURE;
  }
}

// Refusals whose text the report shows in a platform line.
bool keeps_platform_code(std::int32_t error) { return error == ERR_OPEN_FAILURE; }

// The same file under every name, link or hard link.
bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A file kept by hold_file, one for each unit, and a descriptor of its own
// on it until let_go_of_held_files (-1 after).
struct HeldFile {
  std::int32_t number;
  struct stat file;
  std::string what;
  int fd;
};

std::vector<HeldFile>& held_files() {
  static std::vector<HeldFile> files;
  return files;
}

// Why a file opened "unknown", which the run writes, may not be written:
// the line that refuses it, naming the file that the run holds and that it
// is; empty when it is none. Only regular files count: a terminal or the
// null device takes what is written to it and loses nothing. Standard input
// counts only when a unit reads it as a file (the points from "-"): as the
// console it has given its answers already.
std::string held_file_refusal(OpenStatus status, const struct stat& file) {
  if (status != OpenStatus::Unknown || !S_ISREG(file.st_mode)) return {};
  auto refusal = [](std::string_view what) { return "the result file is " + std::string(what); };
  for (const HeldFile& held : held_files())
    if (same_file(held.file, file)) return refusal(held.what);
  const auto& table = UnitTable::table();
  const bool input_read = std::any_of(table.begin(), table.end(), UnitTable::reads_standard_input);
  struct Stream {
    int fd;
    bool counts;
    std::string_view what;
  };
  const Stream streams[] = {{STDIN_FILENO, input_read, "the file of standard input"},
                            {STDOUT_FILENO, true, "the file of standard output"},
                            {STDERR_FILENO, true, "the file of standard error"}};
  for (const Stream& stream : streams) {
    struct stat st;
    if (stream.counts && ::fstat(stream.fd, &st) == 0 && same_file(st, file))
      return refusal(stream.what);
  }
  return {};
}

}  // namespace

void hold_file(const Unit& u, std::string_view what) {
  const std::int32_t number = u.number_;
  struct stat st;
  if (!u.connected_ || ::fstat(u.fd_, &st) != 0 || !S_ISREG(st.st_mode)) return;
  auto& held = held_files();
  // A process that makes one run after another (a fuzz target) holds each
  // run's file in place of the one before: the list stays that short.
  std::erase_if(held, [number](const HeldFile& h) {
    if (h.number == number && h.fd >= 0) ::close(h.fd);
    return h.number == number;
  });
  // Opened again through the unit's descriptor, not duplicated: the unit's
  // lock ends with the unit. Where that cannot be (no /proc), the file is
  // known by its device and inode alone.
  const std::string again_path = "/proc/self/fd/" + std::to_string(u.fd_);
  int fd = ::open(again_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  struct stat again;
  if (fd >= 0 && (::fstat(fd, &again) != 0 || !same_file(again, st))) {
    ::close(fd);
    fd = -1;
  }
  held.push_back({number, st, std::string(what), fd});
}

void let_go_of_held_files() {
  for (HeldFile& held : held_files())
    if (held.fd >= 0) {
      ::close(held.fd);
      held.fd = -1;
    }
}

void forget_held_files() {
  let_go_of_held_files();
  held_files().clear();
}

void close_all_units() {
  for (Unit& u : UnitTable::table())
    if (u.connected_ && u.owns_fd_) ::close(u.fd_);
}

Unit& console_input() { return unit(CONSOLE_INPUT); }
Unit& console_output() { return unit(CONSOLE_OUTPUT); }

Unit& unit(std::int32_t number) {
  auto& table = UnitTable::table();
  for (Unit& u : table)
    if (u.number_ == number) return u;
  for (Unit& u : table)
    if (u.number_ == NO_UNIT) {
      u.number_ = number;
      return u;
    }
  // More numbers than slots: take over one that is not connected.
  for (Unit& u : table)
    if (!u.connected_) {
      u.number_ = number;
      return u;
    }
  throw_failure(ERR_NO_MEMORY);
}

OpenedUnit open_unit(std::int32_t number, std::string_view name, OpenStatus status,
                     StatusMode mode) {
  Unit& u = unit(number);
  return {u, UnitTable::connect(u, name, status, mode)};
}

IoStatus UnitTable::connect(Unit& u, std::string_view name, OpenStatus status, StatusMode mode) {
  if (u.connected_) close_unit(u, StatusMode::Fatal);
  std::string_view trimmed = trim_name(name);

  // The report of a refused open names the file as this open named it; a
  // refusal of the program's own gives its reason in place of the
  // platform's.
  auto refuse = [&](std::int32_t error, int code, std::string_view reason = {}) {
    std::string name_for_report = std::move(u.file_name_);
    UnitTable::disconnect(u);
    u.file_name_ = std::move(name_for_report);
    u.refusal_ = code;
    if (!reason.empty() && mode == StatusMode::Fatal) throw_failure(u, error, reason);
    IoStatus result = fail_io(u, error, keeps_platform_code(error) ? code : 0, mode);
    u.file_name_.clear();
    return result;
  };

  if (const Device* device = find_device(trimmed)) {
    u.file_name_ = device->name;
    int fd = device->std_fd;
    if (device->path != nullptr) {
      fd = ::open(device->path, O_RDWR | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) return refuse(open_error(errno), errno);
    }
    struct stat st;
    if (::fstat(fd, &st) == 0) {
      if (const std::string held = held_file_refusal(status, st); !held.empty()) {
        if (device->path != nullptr) ::close(fd);
        return refuse(ERR_OPEN_FAILURE, 0, held);
      }
    }
    u.connected_ = true;
    u.fd_ = fd;
    u.owns_fd_ = device->path != nullptr;
    u.disk_file_ = u.cut_pending_ = u.read_only_ = false;
    u.input_.reset();
    if (fd == STDIN_FILENO && u.number_ != CONSOLE_INPUT)
      u.shared_input_ = &unit(CONSOLE_INPUT).input_;
    u.record_number_ = 0;
    return IO_OK;
  }

  std::string path = full_path(trimmed);
  u.file_name_ = path;
  std::string file(trimmed);
  if (file.find('\0') != std::string::npos) return refuse(ERR_FILE_NAME, EINVAL);

  const int create = status == OpenStatus::Unknown ? O_CREAT : 0;
  const int common = O_CLOEXEC | O_NOCTTY | create;
  bool read_only = false;
  struct stat st;
  int fd = -1;
  // A pipe opened for writing as well would never see the end of its input.
  // Read only, its open waits for a writer, which an output file never gets:
  // that one is opened for writing like any file.
  if (status == OpenStatus::Old && ::stat(file.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
    fd = ::open(file.c_str(), O_RDONLY | common);
    read_only = true;
  } else {
    fd = ::open(file.c_str(), O_RDWR | common, 0666);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
      fd = ::open(file.c_str(), O_RDONLY | common, 0666);
      read_only = true;
    }
  }
  if (fd < 0) return refuse(open_error(errno), errno);
  if (::fstat(fd, &st) != 0) {
    int error = errno;
    ::close(fd);
    return refuse(ERR_OPEN_FAILURE, error);
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return refuse(ERR_PERMISSION, EISDIR);
  }
  if (const std::string held = held_file_refusal(status, st); !held.empty()) {
    ::close(fd);
    return refuse(ERR_OPEN_FAILURE, 0, held);
  }
  const bool disk_file = S_ISREG(st.st_mode);
  // Others may read a connected file but not write it. A file opened "old" is
  // one that the run only reads (the grid, the points): its lock is shared,
  // so that parallel runs may share their inputs. The result file, opened
  // "unknown", is locked for this connection alone: a second connection to
  // it, or to an input being read, in this process or another, meets the lock.
  const int lock = status == OpenStatus::Old ? LOCK_SH : LOCK_EX;
  if (disk_file && ::flock(fd, lock | LOCK_NB) != 0) {
    int error = errno;
    ::close(fd);
    return refuse(ERR_OPEN_FAILURE, error);
  }
  u.connected_ = true;
  u.fd_ = fd;
  u.owns_fd_ = true;
  u.disk_file_ = u.cut_pending_ = disk_file;
  u.read_only_ = read_only;
  u.platform_error_ = 0;
  u.input_.reset();
  u.record_number_ = 0;
  return IO_OK;
}

void limit_records(Unit& u, std::size_t bytes) {
  (u.shared_input_ != nullptr ? *u.shared_input_ : u.input_).set_record_limit(bytes);
}

IoStatus close_unit(Unit& u, StatusMode mode) {
  if (!u.connected_) return IO_OK;
  if (u.owns_fd_ && ::close(u.fd_) != 0 && errno != EINTR) {
    int error = errno;
    u.connected_ = false;  // the descriptor is gone whatever close said
    IoStatus status = fail_io(u, ERR_CLOSE, error, mode);
    UnitTable::disconnect(u);
    return status;
  }
  UnitTable::disconnect(u);
  return IO_OK;
}

IoStatus rewind_unit(Unit& u, StatusMode mode) {
  if (!u.connected_) return IO_OK;
  if (::lseek(u.fd_, 0, SEEK_SET) < 0) return fail_io(u, ERR_REWIND, errno, mode);
  UnitTable::input_of(u).reset();
  u.record_number_ = 0;
  u.cut_pending_ = u.disk_file_;
  return IO_OK;
}

IoStatus empty_unwritten(Unit& u, StatusMode mode) {
  if (disk_file_size(u) <= 0) return IO_OK;
  if (u.read_only_) return fail_io(u, ERR_WRITE_READONLY, 0, mode);
  if (::ftruncate(u.fd_, 0) != 0) return fail_io(u, ERR_WRITE, errno, mode);
  ::lseek(u.fd_, 0, SEEK_SET);
  u.cut_pending_ = false;
  return IO_OK;
}

IoStatus read_record(Unit& u, std::string_view& record, StatusMode mode) {
  assert(u.connected_);
  int platform = 0;
  IoStatus status = UnitTable::input_of(u).next_record(u.fd_, record, platform);
  if (status == IO_OK) {
    ++u.record_number_;
    // A record made of one Ctrl-Z marks the end of the input.
    if (record.size() == 1 && record[0] == '\x1a') return fail_io(u, IO_END_OF_FILE, 0, mode);
    return IO_OK;
  }
  if (status == IO_END_OF_FILE) return fail_io(u, IO_END_OF_FILE, 0, mode);
  return fail_io(u, status, platform, mode);
}

IoStatus read_ahead(Unit& u, std::size_t wanted, std::string_view& block, bool& at_end) {
  assert(u.connected_);
  int platform = 0;
  return UnitTable::input_of(u).read_ahead(u.fd_, wanted, block, at_end, platform);
}

void skip_records(Unit& u, std::size_t bytes, std::int64_t records) {
  UnitTable::input_of(u).skip(bytes);
  u.record_number_ += records;
}

std::int64_t unread_position(const Unit& u) {
  if (!u.connected_ || !u.disk_file_) return -1;
  const off_t position = ::lseek(u.fd_, 0, SEEK_CUR);
  if (position < 0) return -1;
  return position - static_cast<std::int64_t>(UnitTable::input_of(u).waiting());
}

std::int64_t read_at(const Unit& u, std::int64_t position, char* into, std::size_t bytes) {
  for (;;) {
    const ssize_t got = ::pread(u.fd_, into, bytes, static_cast<off_t>(position));
    if (got >= 0 || errno != EINTR) return got;
  }
}

void resume_at(Unit& u, std::int64_t position, std::int64_t records) {
  assert(u.disk_file_);
  UnitTable::input_of(u).reset();
  ::lseek(u.fd_, static_cast<off_t>(position), SEEK_SET);
  u.record_number_ += records;
}

IoStatus write_record(Unit& u, std::string_view bytes, StatusMode mode) {
  return write_records(u, bytes.data(), bytes.size(), 1, mode);
}

IoStatus write_records(Unit& u, const char* records, std::size_t record_bytes, std::size_t count,
                       StatusMode mode) {
  assert(u.connected_);
  if (count == 0) return IO_OK;
  if (u.read_only_) return fail_io(u, ERR_WRITE_READONLY, 0, mode);
  int error = 0;
  int cut_error = 0;
  IoStatus status = IO_OK;
  // A disk file's records are written at their places, the descriptor's
  // position set once after them: a request that names its place takes no
  // lock on the position, which a file held by two tables of open files
  // (the point loop's writer's and the process's) would take at each.
  std::int64_t position = 0;
  if (u.disk_file_) {
    const off_t at = ::lseek(u.fd_, 0, SEEK_CUR);
    if (at < 0) return fail_io(u, ERR_WRITE, errno, mode);
    position = at;
  }
  // A console write may block for good; only disk records are waited for.
  if (u.disk_file_) detail::disk_record_begins();
  for (std::size_t k = 0; k < count && status == IO_OK; ++k)
    status = UnitTable::write_and_cut(u, std::string_view(records + k * record_bytes, record_bytes),
                                      position, error, cut_error);
  if (u.disk_file_) {
    detail::disk_record_ends();
    if (status == IO_OK) ::lseek(u.fd_, static_cast<off_t>(position), SEEK_SET);
  }
  if (status == IO_OK) return IO_OK;
  if (cut_error != 0 && mode == StatusMode::Fatal)
    write_report_line(std::string(std::strerror(cut_error)) +
                      ": the file could not be cut back to its last whole record, unit " +
                      std::to_string(u.number_) + ", file " + u.file_name_);
  return fail_io(u, status, error, mode);
}

bool is_terminal(const Unit& u) { return u.connected_ && ::isatty(u.fd_) == 1; }

std::int64_t disk_file_size(const Unit& u) {
  struct stat st;
  if (!u.connected_ || !u.disk_file_ || ::fstat(u.fd_, &st) != 0) return -1;
  return st.st_size;
}

double share_read(const Unit& u) {
  const std::int64_t size = disk_file_size(u);
  if (size <= 0) return -1.0;
  const off_t position = ::lseek(u.fd_, 0, SEEK_CUR);
  if (position < 0) return -1.0;
  return std::min(1.0, static_cast<double>(position) / static_cast<double>(size));
}

}  // namespace quilmeran
