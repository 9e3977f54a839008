#include "textio/unit.hpp"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <cfenv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <exception>
#include <new>
#include <thread>
#include <vector>

#include "textio/line_end.hpp"

namespace quilmeran {

namespace {

constexpr std::string_view REPORT_PREFIX = "quilmeran";

// Records are read in blocks of this size; a longer record grows the buffer.
constexpr std::size_t READ_BLOCK = std::size_t{1} << 20;
// A disk file read ahead in parallel is read in pieces of this size.
constexpr std::size_t READ_PIECE = std::size_t{1} << 20;

// A unit's file name is the full path when that needs fewer characters.
constexpr std::size_t MAX_FULL_PATH = 256;

struct CatalogueEntry {
  std::int32_t number;
  std::string_view text;
};

constexpr CatalogueEntry CATALOGUE[] = {
    {ERR_PERMISSION, "permission to access file denied, unit %d, file %s"},
    {ERR_REWIND, "REWIND error, unit %d, file %s"},
    {ERR_RECORD_TOO_LONG, "input record too long, unit %d, file %s"},
    {ERR_END_OF_FILE, "end-of-file during read, unit %d, file %s"},
    {ERR_CLOSE, "CLOSE error, unit %d, file %s"},
    {ERR_FILE_NOT_FOUND, "file not found, unit %d, file %s"},
    {ERR_OPEN_FAILURE, "open failure, unit %d, file %s"},
    {ERR_WRITE, "error during write, unit %d, file %s"},
    {ERR_READ, "error during read, unit %d, file %s"},
    {ERR_NO_MEMORY, "insufficient virtual memory"},
    {ERR_NO_DEVICE, "no such device, unit %d, file %s"},
    {ERR_FILE_NAME, "file name specification error, unit %d, file %s"},
    {ERR_WRITE_READONLY, "write to READONLY file, unit %d, file %s"},
    {ERR_SYNTAX, "list-directed I/O syntax error, unit %d, file %s"},
    {ERR_OUTPUT_CONVERSION, "output conversion error, unit %d, file %s"},
    {ERR_INPUT_CONVERSION, "input conversion error, unit %d, file %s"},
    {ERR_RECORD_OVERFLOW, "output statement overflows record, unit %d, file %s"},
    {ERR_CONSOLE_EVENT, "program aborting due to %s event"},
};

// The program's files, the console units and the units of tests.
constexpr std::size_t UNIT_SLOTS = 16;
constexpr std::int32_t NO_UNIT = INT32_MIN;

std::array<Unit, UNIT_SLOTS>& unit_table() {
  static std::array<Unit, UNIT_SLOTS> table = [] {
    std::array<Unit, UNIT_SLOTS> t;
    for (Unit& u : t) u.number = NO_UNIT;
    auto console = [](Unit& u, std::int32_t number, int fd, std::string_view name) {
      u.number = number;
      u.connected = true;
      u.fd = fd;
      u.file_name = name;
    };
    console(t[0], CONSOLE_INPUT, STDIN_FILENO, "CONIN$");
    console(t[1], CONSOLE_OUTPUT, STDOUT_FILENO, "CONOUT$");
    return t;
  }();
  return table;
}

// Writes all of a text to a descriptor, going on after interruptions and
// short writes; `done` counts the bytes that went out, also on a refusal.
bool write_all(int fd, std::string_view bytes, std::size_t& done) {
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

bool write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  return write_all(fd, bytes, done);
}

std::string expand_message(std::string_view text, std::int32_t number, std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd') {
      out += std::to_string(number);
      ++i;
    } else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
      out += name;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Appends text left-aligned in a column of `width`, cut to it.
void append_column(std::string& line, std::string_view text, std::size_t width) {
  text = text.substr(0, width);
  line.append(text);
  line.append(width - text.size(), ' ');
}

// The traceback of a severe report: a header, then one line per active call.
void append_traceback(std::string& text) {
  append_column(text, "Image", 19);
  append_column(text, "PC", 10);
  append_column(text, "Routine", 19);
  append_column(text, "Line", 12);
  append_column(text, "Source", 19);
  text += '\n';
  constexpr int MAX_FRAMES = 20;
  void* frames[MAX_FRAMES];
  int count = ::backtrace(frames, MAX_FRAMES);
  for (int i = 0; i < count; ++i) {
    std::string_view module = "Unknown";
    std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(frames[i]);
    Dl_info info;
    if (::dladdr(frames[i], &info) != 0 && info.dli_fname != nullptr) {
      module = info.dli_fname;
      if (std::size_t slash = module.rfind('/'); slash != std::string_view::npos)
        module.remove_prefix(slash + 1);
      offset -= reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    }
    // module(17)  PC as 8 hex digits  routine(17)  line right-aligned(10)  source
    char pc[9];
    std::snprintf(pc, sizeof pc, "%08X", static_cast<unsigned>(offset & 0xFFFFFFFFu));
    append_column(text, module, 17);
    text.append("  ").append(pc).append("  ");
    append_column(text, "Unknown", 17);
    text.append("     Unknown  Unknown\n");
  }
}

RecordBuffer& input_of(Unit& u) { return u.shared_input != nullptr ? *u.shared_input : u.input; }

void close_all_units() {
  for (Unit& u : unit_table())
    if (u.connected && u.owns_fd) ::close(u.fd);
}

void disconnect(Unit& u) {
  u.connected = false;
  u.fd = -1;
  u.owns_fd = false;
  u.file_name.clear();
  u.disk_file = u.read_only = u.cut_pending = false;
  u.platform_error = 0;
  u.input.reset();
  u.shared_input = nullptr;
  u.record_number = 0;
}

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

detail::FatalHook fatal_hook = nullptr;

// A console interrupt ends the run between two records of a disk file, never
// inside one: a process that ends while a write request is under way can
// leave part of the record in the file. The writer announces each record and
// withdraws the announcement once the record is complete; the interrupt
// announces itself. Each looks at the other's flag after setting its own, so
// at least one of them sees the other: an interrupt that sees no record under
// way ends the run at once, a writer that sees the interrupt ends it itself,
// before its record or right after it.
std::atomic<bool> disk_write_under_way{false};
std::atomic<int> console_event{0};  // the signal of the interrupt, 0 before one

// The interrupt waits this long at most for a record being written, which
// normally ends the run itself within microseconds.
constexpr auto MAX_RECORD_WAIT = std::chrono::seconds(2);

struct ConsoleEvent {
  int signal;
  std::string_view name;
};
constexpr ConsoleEvent CONSOLE_EVENTS[] = {
    {SIGINT, "control-C"}, {SIGQUIT, "control-BREAK"}, {SIGHUP, "window-CLOSE"}};
// The interrupt report of each event, made at start-up: a signal handler may
// not allocate.
std::array<std::string, std::size(CONSOLE_EVENTS)> event_reports;

// Writes the interrupt report and ends the process; whoever comes second
// (the interrupt or the writer) waits for the first to end it.
[[noreturn]] void end_by_console_event(int signal) {
  static std::atomic<bool> ending{false};
  if (!ending.exchange(true)) {
    for (std::size_t k = 0; k < event_reports.size(); ++k)
      if (CONSOLE_EVENTS[k].signal == signal) write_all(STDERR_FILENO, event_reports[k]);
    ::_exit(128 + signal);
  }
  for (;;) ::pause();
}

// The interrupt's side of the handshake: ends the run unless a record is
// being written, which then ends it when complete.
void take_console_event(int signal) {
  console_event.store(signal);
  if (!disk_write_under_way.load()) end_by_console_event(signal);
}

// The writer's side: an interrupt that has begun ends the run here.
void end_if_interrupted() {
  if (const int signal = console_event.load()) end_by_console_event(signal);
}

}  // namespace

std::string_view error_message(std::int32_t number) {
  for (const CatalogueEntry& e : CATALOGUE)
    if (e.number == number) return e.text;
  return "unknown error %d, unit %d, file %s";
}

std::string unit_error_text(std::int32_t number, const Unit& u) {
  return expand_message(error_message(number), u.number, u.file_name);
}

// Moves the bytes not yet handed out to the start of the buffer.
void RecordBuffer::compact() {
  if (begin_ == 0) return;
  std::memmove(data_.get(), data_.get() + begin_, end_ - begin_);
  end_ -= begin_;
  scanned_ -= begin_;
  begin_ = 0;
}

bool RecordBuffer::grow_to(std::size_t capacity) {
  std::unique_ptr<char[]> bigger(new (std::nothrow) char[capacity]);
  if (!bigger) return false;
  if (end_ > 0) std::memcpy(bigger.get(), data_.get(), end_);
  data_ = std::move(bigger);
  capacity_ = capacity;
  return true;
}

// One read request into the free end of the buffer.
IoStatus RecordBuffer::read_once(int fd, int& platform_error) {
  for (;;) {
    ssize_t got = ::read(fd, data_.get() + end_, capacity_ - end_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      platform_error = errno;
      return ERR_READ;
    }
    if (got == 0)
      at_end_ = true;
    else
      end_ += static_cast<std::size_t>(got);
    return IO_OK;
  }
}

void RecordBuffer::reset() {
  begin_ = end_ = scanned_ = 0;
  at_end_ = false;
}

IoStatus RecordBuffer::next_record(int fd, std::string_view& record, int& platform_error) {
  for (;;) {
    if (scanned_ < end_) {
      const void* nl = std::memchr(data_.get() + scanned_, '\n', end_ - scanned_);
      if (nl != nullptr) {
        std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(nl) - data_.get());
        const char* const first = data_.get() + begin_;
        record = std::string_view(first, static_cast<std::size_t>(
                                             record_end(first, data_.get() + stop) - first));
        begin_ = scanned_ = stop + 1;
        return IO_OK;
      }
      scanned_ = end_;
    }
    if (at_end_) {
      if (begin_ == end_) return IO_END_OF_FILE;
      // A last line without a line end is a record too.
      record = std::string_view(data_.get() + begin_, end_ - begin_);
      begin_ = scanned_ = end_;
      return IO_OK;
    }
    compact();
    if (end_ == capacity_ && !grow_to(capacity_ == 0 ? READ_BLOCK : capacity_ * 2))
      return ERR_RECORD_TOO_LONG;
    if (IoStatus status = read_once(fd, platform_error)) return status;
  }
}

// Fills the free space after the waiting bytes from the file's current
// position on, one piece of READ_PIECE bytes per job, and moves the position
// past what was read. The pieces count up to the first short one (the end
// of the file) or refused one; a refusal after some bytes is met again by
// the next read. Returns false, having read nothing, where the file has no
// position to read from.
bool RecordBuffer::fill_in_pieces(int fd, const ParallelJobs& parallel, IoStatus& status,
                                  int& platform_error) {
  const off_t position = ::lseek(fd, 0, SEEK_CUR);
  if (position < 0) return false;
  const std::size_t room = capacity_ - end_;
  const std::size_t pieces = (room + READ_PIECE - 1) / READ_PIECE;
  // Bytes read into each piece, or minus errno.
  std::unique_ptr<std::int64_t[]> got(new (std::nothrow) std::int64_t[pieces]);
  if (!got) return false;
  char* const free_space = data_.get() + end_;
  const auto length_of = [&](std::size_t k) { return std::min(READ_PIECE, room - k * READ_PIECE); };
  parallel(pieces, [&](std::size_t k) {
    const std::size_t offset = k * READ_PIECE;
    std::size_t done = 0;
    while (done < length_of(k)) {
      const ssize_t n = ::pread(fd, free_space + offset + done, length_of(k) - done,
                                position + static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        got[k] = -errno;
        return;
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    got[k] = static_cast<std::int64_t>(done);
  });
  std::size_t total = 0;
  status = IO_OK;
  for (std::size_t k = 0; k < pieces; ++k) {
    if (got[k] < 0) {
      if (total == 0) {
        platform_error = static_cast<int>(-got[k]);
        status = ERR_READ;
      }
      break;
    }
    total += static_cast<std::size_t>(got[k]);
    if (static_cast<std::size_t>(got[k]) < length_of(k)) {
      at_end_ = true;
      break;
    }
  }
  end_ += total;
  ::lseek(fd, position + static_cast<off_t>(total), SEEK_SET);
  return true;
}

IoStatus RecordBuffer::read_ahead(int fd, std::size_t wanted, std::string_view& block,
                                  bool& at_end, int& platform_error,
                                  const ParallelJobs* parallel) {
  if (!at_end_ && end_ - begin_ < wanted) {
    compact();
    if (capacity_ < wanted && !grow_to(wanted)) return ERR_RECORD_TOO_LONG;
    IoStatus status = IO_OK;
    if (parallel != nullptr && fill_in_pieces(fd, *parallel, status, platform_error) &&
        status != IO_OK)
      return status;
    while (!at_end_ && end_ < wanted)
      if (IoStatus failure = read_once(fd, platform_error)) return failure;
  }
  block = std::string_view(data_.get() + begin_, end_ - begin_);
  at_end = at_end_;
  return IO_OK;
}

void RecordBuffer::skip(std::size_t count) {
  assert(count <= end_ - begin_);
  begin_ += count;
  scanned_ = std::max(scanned_, begin_);
}

Unit& unit(std::int32_t number) {
  auto& table = unit_table();
  for (Unit& u : table)
    if (u.number == number) return u;
  for (Unit& u : table)
    if (u.number == NO_UNIT) {
      u.number = number;
      return u;
    }
  // More numbers than slots: take over one that is not connected.
  for (Unit& u : table)
    if (!u.connected) {
      u.number = number;
      return u;
    }
  report_error(ERR_NO_MEMORY);
}

IoStatus open_unit(std::int32_t number, std::string_view name, OpenStatus status,
                   StatusMode mode) {
  Unit& u = unit(number);
  u.mode = mode;
  if (u.connected) close_unit(number, StatusMode::Fatal);
  std::string_view trimmed = trim_name(name);

  // The report of a refused open names the file as this open named it.
  auto refuse = [&](std::int32_t error, int code) {
    std::string name_for_report = std::move(u.file_name);
    disconnect(u);
    u.file_name = std::move(name_for_report);
    IoStatus result = fail_io(u, error, keeps_platform_code(error) ? code : 0, mode);
    u.file_name.clear();
    return result;
  };

  if (const Device* device = find_device(trimmed)) {
    u.file_name = device->name;
    int fd = device->std_fd;
    if (device->path != nullptr) {
      fd = ::open(device->path, O_RDWR | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) return refuse(open_error(errno), errno);
    }
    u.connected = true;
    u.fd = fd;
    u.owns_fd = device->path != nullptr;
    u.disk_file = u.cut_pending = u.read_only = false;
    u.input.reset();
    if (fd == STDIN_FILENO && number != CONSOLE_INPUT) u.shared_input = &unit(CONSOLE_INPUT).input;
    u.record_number = 0;
    return IO_OK;
  }

  std::string path = full_path(trimmed);
  u.file_name = path;
  std::string file(trimmed);
  if (file.find('\0') != std::string::npos) return refuse(ERR_FILE_NAME, 0);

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
    return refuse(ERR_PERMISSION, 0);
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
  u.connected = true;
  u.fd = fd;
  u.owns_fd = true;
  u.disk_file = u.cut_pending = disk_file;
  u.read_only = read_only;
  u.platform_error = 0;
  u.input.reset();
  u.record_number = 0;
  return IO_OK;
}

IoStatus close_unit(std::int32_t number, StatusMode mode) {
  Unit& u = unit(number);
  if (!u.connected) return IO_OK;
  if (u.owns_fd && ::close(u.fd) != 0 && errno != EINTR) {
    int error = errno;
    u.connected = false;  // the descriptor is gone whatever close said
    IoStatus status = fail_io(u, ERR_CLOSE, error, mode);
    disconnect(u);
    return status;
  }
  disconnect(u);
  return IO_OK;
}

IoStatus rewind_unit(std::int32_t number, StatusMode mode) {
  Unit& u = unit(number);
  if (!u.connected) return IO_OK;
  if (::lseek(u.fd, 0, SEEK_SET) < 0) return fail_io(u, ERR_REWIND, errno, mode);
  input_of(u).reset();
  u.record_number = 0;
  u.cut_pending = u.disk_file;
  return IO_OK;
}

IoStatus read_record(Unit& u, std::string_view& record, StatusMode mode) {
  assert(u.connected);
  int platform = 0;
  IoStatus status = input_of(u).next_record(u.fd, record, platform);
  if (status == IO_OK) {
    ++u.record_number;
    // A record made of one Ctrl-Z marks the end of the input.
    if (record.size() == 1 && record[0] == '\x1a') return fail_io(u, ERR_END_OF_FILE, 0, mode);
    return IO_OK;
  }
  if (status == IO_END_OF_FILE) return fail_io(u, ERR_END_OF_FILE, 0, mode);
  return fail_io(u, status, platform, mode);
}

IoStatus read_ahead(Unit& u, std::size_t wanted, std::string_view& block, bool& at_end,
                    const ParallelJobs* parallel) {
  assert(u.connected);
  int platform = 0;
  return input_of(u).read_ahead(u.fd, wanted, block, at_end, platform,
                                u.disk_file ? parallel : nullptr);
}

void skip_records(Unit& u, std::size_t bytes, std::int64_t records) {
  input_of(u).skip(bytes);
  u.record_number += records;
}

namespace {

// Cuts a disk file back to the start of a record that the file system took
// only in part (`done` bytes of it), or that was to cut off the file's old
// content: the file then holds whole records only. Returns errno of a
// refused cut, else 0.
int cut_back(Unit& u, std::size_t done) {
  const off_t end = ::lseek(u.fd, 0, SEEK_CUR);
  if (end < 0) return errno;
  const off_t start = end - static_cast<off_t>(done);
  if (::ftruncate(u.fd, start) != 0) return errno;
  if (::lseek(u.fd, start, SEEK_SET) < 0) return errno;
  return 0;
}

// The record and the cut after it, with errno of a refusal in `error` and,
// when the file could not be cut back after a refused record, in `cut_error`.
IoStatus write_and_cut(Unit& u, std::string_view bytes, int& error, int& cut_error) {
  std::size_t done = 0;
  if (!write_all(u.fd, bytes, done)) {
    error = errno;
    if (u.disk_file && (done > 0 || u.cut_pending)) cut_error = cut_back(u, done);
    return ERR_WRITE;
  }
  if (u.cut_pending) {
    u.cut_pending = false;
    off_t position = ::lseek(u.fd, 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(u.fd, position) != 0) {
      error = errno;
      return ERR_WRITE;
    }
  }
  return IO_OK;
}

}  // namespace

IoStatus write_record(Unit& u, std::string_view bytes, StatusMode mode) {
  assert(u.connected);
  if (u.read_only) return fail_io(u, ERR_WRITE_READONLY, 0, mode);
  int error = 0;
  int cut_error = 0;
  IoStatus status = IO_OK;
  if (u.disk_file) {
    // A console write may block for good; only disk records are waited for.
    disk_write_under_way.store(true);
    end_if_interrupted();
    status = write_and_cut(u, bytes, error, cut_error);
    disk_write_under_way.store(false);
    end_if_interrupted();
  } else {
    status = write_and_cut(u, bytes, error, cut_error);
  }
  if (status == IO_OK) return IO_OK;
  if (cut_error != 0 && mode == StatusMode::Fatal)
    write_report_line(std::string(std::strerror(cut_error)) +
                      ": the file could not be cut back to its last whole record, unit " +
                      std::to_string(u.number) + ", file " + u.file_name);
  return fail_io(u, status, error, mode);
}

IoStatus fail_io(Unit& u, std::int32_t error, int platform_code, StatusMode mode) {
  if (mode == StatusMode::ReturnStatus) {
    // Kept for a caller that reports the failure itself; the next failure
    // handed back replaces it.
    u.platform_error = platform_code;
    return error == ERR_END_OF_FILE ? IO_END_OF_FILE : error;
  }
  if (error == ERR_OUTPUT_CONVERSION) return error;
  if (fatal_hook != nullptr) {
    u.platform_error = 0;
    fatal_hook(error);
  }
  std::string text;
  int code = platform_code != 0 ? platform_code : u.platform_error;
  u.platform_error = 0;
  if (code != 0) {
    text.append(REPORT_PREFIX).append(": ").append(std::strerror(code)).append("\n");
  }
  text.append(REPORT_PREFIX).append(": severe (").append(std::to_string(error)).append("): ");
  text += unit_error_text(error, u);
  text += '\n';
  append_traceback(text);
  write_all(STDERR_FILENO, text);
  close_all_units();
  ::_exit(error & 0xFF);
}

void report_error(std::int32_t error) {
  if (fatal_hook != nullptr) fatal_hook(error);
  std::string text;
  text.append(REPORT_PREFIX).append(": severe (").append(std::to_string(error)).append("): ");
  text += error_message(error);
  text += '\n';
  append_traceback(text);
  write_all(STDERR_FILENO, text);
  close_all_units();
  ::_exit(error & 0xFF);
}

void stop_run(int exit_status) {
  close_all_units();
  ::_exit(exit_status);
}

void end_run() { stop_run(0); }

void detail::set_fatal_hook(FatalHook hook) { fatal_hook = hook; }

std::uint64_t machine_memory_bytes() {
  struct sysinfo info;
  if (::sysinfo(&info) != 0) return UINT64_MAX;
  return (static_cast<std::uint64_t>(info.totalram) + info.totalswap) * info.mem_unit;
}

unsigned usable_cores() {
  // The processors of the affinity mask, which a container or taskset may
  // make fewer than the machine's.
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return std::max(std::thread::hardware_concurrency(), 1u);
}

void write_report_line(std::string_view text) {
  std::string line(REPORT_PREFIX);
  line.append(": ").append(text).append("\n");
  write_all(STDERR_FILENO, line);
}

void prepare_run() {
  std::fesetround(FE_TONEAREST);
  std::feclearexcept(FE_ALL_EXCEPT);
  // A standard descriptor closed at start would be taken by the first file
  // opened, and the reports meant for standard error would be written into
  // that file. /dev/null holds it instead, read only: reads see the end of
  // the input and writes fail, as on the closed descriptor.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    int placeholder = ::open("/dev/null", O_RDONLY);
    if (placeholder >= 0 && placeholder != fd) {
      ::dup2(placeholder, fd);
      ::close(placeholder);
    }
  }
  // A closed pipe on standard output is a write failure, not a silent death,
  // and so is a write beyond the file size limit: the record is cut off again
  // and the failure reported, as on a full disk.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  static sigset_t events;
  sigemptyset(&events);
  for (std::size_t k = 0; k < event_reports.size(); ++k) {
    sigaddset(&events, CONSOLE_EVENTS[k].signal);
    event_reports[k] = std::string(REPORT_PREFIX) + ": error (200): " +
                       expand_message(error_message(ERR_CONSOLE_EVENT), 0, CONSOLE_EVENTS[k].name) +
                       "\n";
  }
  pthread_sigmask(SIG_BLOCK, &events, nullptr);
  try {
    std::thread([] {
      int signal = 0;
      while (sigwait(&events, &signal) != 0) {
      }
      take_console_event(signal);
      // A record is under way; its writer ends the run, unless the write hangs.
      std::this_thread::sleep_for(MAX_RECORD_WAIT);
      end_by_console_event(signal);
    }).detach();
  } catch (const std::exception&) {
    // No thread to be had (a limit on processes or memory): the interrupts
    // are taken by a handler instead, on whichever thread they arrive, with
    // the same report and the same whole records. A second interrupt while
    // a write hangs ends the process as the system does.
    struct sigaction action {};
    action.sa_handler = take_console_event;
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigfillset(&action.sa_mask);
    for (const ConsoleEvent& event : CONSOLE_EVENTS) ::sigaction(event.signal, &action, nullptr);
    pthread_sigmask(SIG_UNBLOCK, &events, nullptr);
  }
}

}  // namespace quilmeran
