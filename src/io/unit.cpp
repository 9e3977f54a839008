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

#include "numbers/char_classes.hpp"
#include "runtime/fatal_report.hpp"
#include "runtime/interrupts.hpp"
#include "runtime/same_file.hpp"
#include "runtime/write_all.hpp"

namespace quilmeran {

namespace {

// A unit's file name is the full path when that needs fewer characters.
constexpr std::size_t MAX_FULL_PATH = 256;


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

}  // namespace

struct UnitTable::HeldFile {
  std::int32_t number;
  struct stat file;
  std::string what;
  int fd;
};

Unit::Unit(std::int32_t number, int fd, std::string_view name)
    : number_(number), connected_(true), file_name_(name), fd_(fd) {}

void Unit::disconnect() {
  connected_ = false;
  fd_ = -1;
  owns_fd_ = false;
  file_name_.clear();
  disk_file_ = read_only_ = cut_pending_ = false;
  platform_error_ = 0;
  input_.reset();
  input_.set_record_limit(0);
  shared_input_ = nullptr;
  record_number_ = 0;
}

bool Unit::reads_standard_input() const {
  return connected_ && fd_ == STDIN_FILENO && number_ != CONSOLE_INPUT;
}

bool Unit::regular_file(struct stat& file) const {
  return connected_ && ::fstat(fd_, &file) == 0 && S_ISREG(file.st_mode);
}

// Opened again through the unit's descriptor, not duplicated: the unit's
// lock ends with the unit.
int Unit::open_again() const {
  const std::string again_path = "/proc/self/fd/" + std::to_string(fd_);
  return ::open(again_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

void Unit::release() {
  if (connected_ && owns_fd_) ::close(fd_);
}

// Only the regular files count: a terminal or the null device takes what
// is written to it and loses nothing. Standard input counts only when a
// unit reads it as a file (the points from "-"): as the console it has
// given its answers already.
std::string UnitTable::held_file_refusal(OpenStatus status, const struct stat& file) const {
  if (status != OpenStatus::Unknown || !S_ISREG(file.st_mode)) return {};
  auto refusal = [](std::string_view what) { return "the result file is " + std::string(what); };
  for (const HeldFile& held : held_)
    if (same_file(held.file, file)) return refusal(held.what);
  const bool input_read = std::any_of(units_.begin(), units_.end(), [](const auto& u) {
    return u && u->reads_standard_input();
  });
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

UnitTable::UnitTable() {
  units_[0].emplace(CONSOLE_INPUT, STDIN_FILENO, "CONIN$");
  units_[1].emplace(CONSOLE_OUTPUT, STDOUT_FILENO, "CONOUT$");
}

UnitTable::~UnitTable() {
  close_all();
  let_go_of_held_files();
}

void UnitTable::hold_file(const Unit& u, std::string_view what) {
  const std::int32_t number = u.number();
  struct stat st;
  if (!u.regular_file(st)) return;
  // A process that makes one run after another (a fuzz target) holds each
  // run's file in place of the one before: the list stays that short.
  std::erase_if(held_, [number](const HeldFile& h) {
    if (h.number == number && h.fd >= 0) ::close(h.fd);
    return h.number == number;
  });
  // Where the file cannot be opened again (no /proc), it is known by its
  // device and inode alone.
  int fd = u.open_again();
  struct stat again;
  if (fd >= 0 && (::fstat(fd, &again) != 0 || !same_file(again, st))) {
    ::close(fd);
    fd = -1;
  }
  held_.push_back({number, st, std::string(what), fd});
}

void UnitTable::let_go_of_held_files() {
  for (HeldFile& held : held_)
    if (held.fd >= 0) {
      ::close(held.fd);
      held.fd = -1;
    }
}

void UnitTable::close_all() {
  for (auto& u : units_)
    if (u) u->release();
}

Unit& UnitTable::unit(std::int32_t number) {
  for (auto& u : units_)
    if (u && u->number() == number) return *u;
  for (auto& u : units_)
    if (!u) return u.emplace(number);
  // More numbers than slots: take over one that is not connected.
  for (auto& u : units_)
    if (!u->is_connected()) return u.emplace(number);
  throw_failure(ERR_NO_MEMORY);
}

Unit& UnitTable::open(std::int32_t number, std::string_view name, OpenStatus status) {
  Unit& u = unit(number);
  u.connect(name, status, *this);
  return u;
}

OpenedUnit UnitTable::try_open(std::int32_t number, std::string_view name, OpenStatus status) {
  Unit& u = unit(number);
  return {u, u.try_connect(name, status, *this)};
}

// The report of a refused open names the file as this open named it.
void Unit::refuse(const Refusal& refusal) {
  std::string name_for_report = std::move(file_name_);
  disconnect();
  file_name_ = std::move(name_for_report);
  refusal_ = refusal.code;
}

void Unit::connect(std::string_view name, OpenStatus status, UnitTable& table) {
  const Refusal refusal = connect_any(name, status, table);
  if (refusal.error == IO_OK) return;
  refuse(refusal);
  // A refusal of the program's own gives its reason in place of the platform's.
  if (!refusal.reason.empty()) throw_failure(refusal.error, refusal.reason);
  failed(refusal.error, keeps_platform_code(refusal.error) ? refusal.code : 0);
  fail_io(refusal.error);
}

IoStatus Unit::try_connect(std::string_view name, OpenStatus status, UnitTable& table) {
  const Refusal refusal = connect_any(name, status, table);
  if (refusal.error == IO_OK) return IO_OK;
  refuse(refusal);
  const IoStatus result =
      failed(refusal.error, keeps_platform_code(refusal.error) ? refusal.code : 0);
  file_name_.clear();
  return result;
}

Unit::Refusal Unit::connect_any(std::string_view name, OpenStatus status, UnitTable& table) {
  if (connected_) close();
  const std::string_view trimmed = trim_name(name);
  if (const Device* device = find_device(trimmed))
    return connect_device(device->name, device->std_fd, device->path, status, table);
  return connect_file(trimmed, status, table);
}

Unit::Refusal Unit::connect_device(std::string_view device, int std_fd, const char* path,
                                   OpenStatus status, UnitTable& table) {
  file_name_ = device;
  int fd = std_fd;
  if (path != nullptr) {
    fd = ::open(path, O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {open_error(errno), errno, {}};
  }
  struct stat st;
  if (::fstat(fd, &st) == 0) {
    if (std::string held = table.held_file_refusal(status, st); !held.empty()) {
      if (path != nullptr) ::close(fd);
      return {ERR_OPEN_FAILURE, 0, std::move(held)};
    }
  }
  connected_ = true;
  fd_ = fd;
  owns_fd_ = path != nullptr;
  disk_file_ = cut_pending_ = read_only_ = false;
  input_.reset();
  if (fd == STDIN_FILENO && number_ != CONSOLE_INPUT)
    shared_input_ = &table.console_input().input_;
  record_number_ = 0;
  return {};
}

namespace {

// The file opened for an open of `status`: the descriptor, or -1 with errno
// set. A pipe opened for writing as well would never see the end of its
// input. Read only, its open waits for a writer, which an output file never
// gets: that one is opened for writing like any file.
int open_descriptor(const std::string& file, OpenStatus status, bool& read_only) {
  const int create = status == OpenStatus::Unknown ? O_CREAT : 0;
  const int common = O_CLOEXEC | O_NOCTTY | create;
  struct stat st;
  read_only = false;
  if (status == OpenStatus::Old && ::stat(file.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
    read_only = true;
    return ::open(file.c_str(), O_RDONLY | common);
  }
  int fd = ::open(file.c_str(), O_RDWR | common, 0666);
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    fd = ::open(file.c_str(), O_RDONLY | common, 0666);
    read_only = true;
  }
  return fd;
}

}  // namespace

Unit::Refusal Unit::connect_file(std::string_view name, OpenStatus status,
                                 const UnitTable& table) {
  file_name_ = full_path(name);
  const std::string file(name);
  if (file.find('\0') != std::string::npos) return {ERR_FILE_NAME, EINVAL, {}};

  bool read_only = false;
  const int fd = open_descriptor(file, status, read_only);
  if (fd < 0) return {open_error(errno), errno, {}};
  const auto refused = [fd](Refusal refusal) {
    ::close(fd);
    return refusal;
  };
  struct stat st;
  if (::fstat(fd, &st) != 0) return refused({ERR_OPEN_FAILURE, errno, {}});
  if (S_ISDIR(st.st_mode)) return refused({ERR_PERMISSION, EISDIR, {}});
  if (std::string held = table.held_file_refusal(status, st); !held.empty())
    return refused({ERR_OPEN_FAILURE, 0, std::move(held)});
  const bool disk_file = S_ISREG(st.st_mode);
  // Others may read a connected file but not write it. A file opened "old" is
  // one that the run only reads (the grid, the points): its lock is shared,
  // so that parallel runs may share their inputs. The result file, opened
  // "unknown", is locked for this connection alone: a second connection to
  // it, or to an input being read, in this process or another, meets the lock.
  const int lock = status == OpenStatus::Old ? LOCK_SH : LOCK_EX;
  if (disk_file && ::flock(fd, lock | LOCK_NB) != 0) return refused({ERR_OPEN_FAILURE, errno, {}});
  connected_ = true;
  fd_ = fd;
  owns_fd_ = true;
  disk_file_ = cut_pending_ = disk_file;
  read_only_ = read_only;
  platform_error_ = 0;
  input_.reset();
  record_number_ = 0;
  return {};
}

void Unit::limit_records(std::size_t bytes) { input().set_record_limit(bytes); }

void Unit::close() {
  if (!connected_) return;
  if (owns_fd_ && ::close(fd_) != 0 && errno != EINTR) {
    const int error = errno;
    connected_ = false;  // the descriptor is gone whatever close said
    failed(ERR_CLOSE, error);
    fail_io(ERR_CLOSE);
  }
  disconnect();
}

IoStatus Unit::try_close() {
  if (!connected_) return IO_OK;
  if (owns_fd_ && ::close(fd_) != 0 && errno != EINTR) {
    // The descriptor is gone whatever close said.
    disconnect();
    return ERR_CLOSE;
  }
  disconnect();
  return IO_OK;
}

void Unit::rewind() {
  if (const IoStatus status = try_rewind()) fail_io(status);
}

IoStatus Unit::try_rewind() {
  if (!connected_) return IO_OK;
  if (::lseek(fd_, 0, SEEK_SET) < 0) return failed(ERR_REWIND, errno);
  input().reset();
  record_number_ = 0;
  cut_pending_ = disk_file_;
  return IO_OK;
}

void Unit::empty_unwritten() {
  if (disk_file_size() <= 0) return;
  if (read_only_) fail_io(ERR_WRITE_READONLY);
  if (::ftruncate(fd_, 0) != 0) {
    failed(ERR_WRITE, errno);
    fail_io(ERR_WRITE);
  }
  ::lseek(fd_, 0, SEEK_SET);
  cut_pending_ = false;
}

void Unit::read_record(std::string_view& record) {
  if (const IoStatus status = try_read_record(record)) fail_io(status);
}

IoStatus Unit::try_read_record(std::string_view& record) {
  assert(connected_);
  int platform = 0;
  const IoStatus status = input().next_record(fd_, record, platform);
  if (status == IO_OK) {
    ++record_number_;
    // A record made of one Ctrl-Z marks the end of the input.
    if (record.size() == 1 && record[0] == '\x1a') return failed(IO_END_OF_FILE, 0);
    return IO_OK;
  }
  if (status == IO_END_OF_FILE) return failed(IO_END_OF_FILE, 0);
  return failed(status, platform);
}

IoStatus Unit::try_read_ahead(std::size_t wanted, std::string_view& block, bool& at_end) {
  assert(connected_);
  int platform = 0;
  return input().read_ahead(fd_, wanted, block, at_end, platform);
}

void Unit::skip_records(std::size_t bytes, std::int64_t records) {
  input().skip(bytes);
  record_number_ += records;
}

std::int64_t Unit::unread_position() const {
  if (!connected_ || !disk_file_) return -1;
  const off_t position = ::lseek(fd_, 0, SEEK_CUR);
  if (position < 0) return -1;
  return position - static_cast<std::int64_t>(input().waiting());
}

std::int64_t Unit::read_at(std::int64_t position, char* into, std::size_t bytes) const {
  for (;;) {
    const ssize_t got = ::pread(fd_, into, bytes, static_cast<off_t>(position));
    if (got >= 0 || errno != EINTR) return got;
  }
}

void Unit::resume_at(std::int64_t position, std::int64_t records) {
  assert(disk_file_);
  input().reset();
  ::lseek(fd_, static_cast<off_t>(position), SEEK_SET);
  record_number_ += records;
}

// Cuts a disk file back to `start`, the start of a record that the file
// system took only in part (`done` bytes of it), or that was to cut off the
// file's old content: the file then holds whole records only, and the
// descriptor stands at `start`. Where the cut is refused, the bytes taken
// stay and the descriptor stands after them. Returns errno of a refused
// cut, else 0.
int Unit::cut_back(std::int64_t start, std::size_t done) {
  if (::ftruncate(fd_, static_cast<off_t>(start)) != 0) {
    const int error = errno;
    ::lseek(fd_, static_cast<off_t>(start + static_cast<std::int64_t>(done)), SEEK_SET);
    return error;
  }
  if (::lseek(fd_, static_cast<off_t>(start), SEEK_SET) < 0) return errno;
  return 0;
}

// The record and the cut after it, with errno of a refusal in `error` and,
// when the file could not be cut back after a refused record, in `cut_error`.
// A disk file's record goes to `position`, which moves past it; the
// descriptor's position is the caller's to set (see write_records).
IoStatus Unit::write_and_cut(std::string_view bytes, std::int64_t& position, int& error,
                             int& cut_error) {
  std::size_t done = 0;
  const bool written = disk_file_ ? write_all_at(fd_, bytes, position, done)
                                  : write_all(fd_, bytes, done);
  if (!written) {
    error = errno;
    if (disk_file_) {
      if (done > 0 || cut_pending_)
        cut_error = cut_back(position, done);
      else
        ::lseek(fd_, static_cast<off_t>(position), SEEK_SET);
    }
    return ERR_WRITE;
  }
  position += static_cast<std::int64_t>(done);
  if (cut_pending_) {
    cut_pending_ = false;
    if (::ftruncate(fd_, static_cast<off_t>(position)) != 0) {
      error = errno;
      ::lseek(fd_, static_cast<off_t>(position), SEEK_SET);
      return ERR_WRITE;
    }
  }
  return IO_OK;
}

void Unit::write_record(std::string_view bytes) { write_records(bytes.data(), bytes.size(), 1); }

void Unit::write_records(const char* records, std::size_t record_bytes, std::size_t count) {
  int cut_error = 0;
  const IoStatus status = try_write_records(records, record_bytes, count, cut_error);
  if (status == IO_OK) return;
  if (cut_error != 0)
    write_report_line(std::string(std::strerror(cut_error)) +
                      ": the file could not be cut back to its last whole record, unit " +
                      std::to_string(number_) + ", file " + file_name_);
  fail_io(status);
}

IoStatus Unit::try_write_records(const char* records, std::size_t record_bytes,
                                 std::size_t count, int& cut_error) {
  assert(connected_);
  if (count == 0) return IO_OK;
  if (read_only_) return failed(ERR_WRITE_READONLY, 0);
  int error = 0;
  IoStatus status = IO_OK;
  // A disk file's records are written at their places, the descriptor's
  // position set once after them: a request that names its place takes no
  // lock on the position, which a file held by two tables of open files
  // (the point loop's writer's and the process's) would take at each.
  std::int64_t position = 0;
  if (disk_file_) {
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) return failed(ERR_WRITE, errno);
    position = at;
  }
  // A console write may block for good; only disk records are waited for.
  if (disk_file_) disk_record_begins();
  for (std::size_t k = 0; k < count && status == IO_OK; ++k)
    status = write_and_cut(std::string_view(records + k * record_bytes, record_bytes), position,
                           error, cut_error);
  if (disk_file_) {
    disk_record_ends();
    if (status == IO_OK) ::lseek(fd_, static_cast<off_t>(position), SEEK_SET);
  }
  if (status == IO_OK) return IO_OK;
  return failed(status, error);
}

bool Unit::is_terminal() const { return connected_ && ::isatty(fd_) == 1; }

std::int64_t Unit::disk_file_size() const {
  struct stat st;
  if (!connected_ || !disk_file_ || ::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

double Unit::share_read() const {
  const std::int64_t size = disk_file_size();
  if (size <= 0) return -1.0;
  const off_t position = ::lseek(fd_, 0, SEEK_CUR);
  if (position < 0) return -1.0;
  return std::min(1.0, static_cast<double>(position) / static_cast<double>(size));
}

}  // namespace quilmeran
