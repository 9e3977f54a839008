#include "textio/unit.hpp"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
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
#include <mutex>
#include <new>
#include <thread>
#include <vector>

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

// Writes all of a text to a descriptor, going on after interruptions.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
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
// leave part of the record in the file. The writer announces each record,
// the interrupt announces itself, and each looks at the other's flag after
// setting its own, so at least one of them sees the other.
std::atomic<bool> disk_write_under_way{false};
std::atomic<bool> interrupt_under_way{false};

// The main thread after a record once an interrupt has begun: it waits for
// the interrupt to end the run.
[[noreturn]] void wait_for_the_end() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// The interrupt waits this long at most for a record being written.
constexpr auto MAX_RECORD_WAIT = std::chrono::seconds(2);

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
        std::size_t length = stop - begin_;
        if (length > 0 && data_[stop - 1] == '\r') --length;
        record = std::string_view(data_.get() + begin_, length);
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
    u.refusal = code;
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
  const bool disk_file = S_ISREG(st.st_mode);
  // Others may read a connected file but not write it: a second connection,
  // in this process or another, meets the lock.
  if (disk_file && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    ::close(fd);
    return refuse(ERR_OPEN_FAILURE, error);
  }
  u.connected = true;
  u.fd = fd;
  u.owns_fd = true;
  u.disk_file = u.cut_pending = disk_file;
  u.read_only = read_only;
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

// The status line of standard error, shared by the reports of any thread.
struct StatusLine {
  std::mutex mutex;
  const bool on_terminal = ::isatty(STDERR_FILENO) == 1;
  std::size_t shown = 0;  // length of the line on the terminal, 0 when none
  bool run_ended = false;

  // What blanks the line and brings the cursor back to its start.
  std::string take_clearing() {
    std::string text;
    if (shown == 0) return text;
    text.reserve(shown + 2);
    text.append(1, '\r').append(shown, ' ').append(1, '\r');
    shown = 0;
    return text;
  }
};
StatusLine status_line;

// A report on standard error, on a line of its own; after one that ends the
// run, no status line is drawn.
void write_error_stream(std::string_view text, bool ends_run) {
  const std::lock_guard<std::mutex> lock(status_line.mutex);
  status_line.run_ended = status_line.run_ended || ends_run;
  std::string bytes = status_line.take_clearing();
  bytes.append(text);
  write_all(STDERR_FILENO, bytes);
}

// The record and the cut after it, with errno of a refusal.
IoStatus write_and_cut(Unit& u, std::string_view bytes, int& error) {
  if (!write_all(u.fd, bytes)) {
    error = errno;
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
  IoStatus status = IO_OK;
  if (u.disk_file) {
    // A console write may block for good; only disk records are waited for.
    disk_write_under_way.store(true);
    if (interrupt_under_way.load()) wait_for_the_end();
    status = write_and_cut(u, bytes, error);
    disk_write_under_way.store(false);
    if (interrupt_under_way.load()) wait_for_the_end();
  } else {
    status = write_and_cut(u, bytes, error);
  }
  return status == IO_OK ? IO_OK : fail_io(u, status, error, mode);
}

IoStatus fail_io(Unit& u, std::int32_t error, int platform_code, StatusMode mode) {
  if (mode == StatusMode::ReturnStatus) {
    u.platform_error = 0;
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
  write_error_stream(text, true);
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
  write_error_stream(text, true);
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
  write_error_stream(line, false);
}

void draw_status_line(std::string_view text, bool on_a_new_line) {
  const std::lock_guard<std::mutex> lock(status_line.mutex);
  if (status_line.run_ended) return;
  if (!status_line.on_terminal) {
    std::string line(text);
    line.append(1, '\n');
    write_all(STDERR_FILENO, line);
    return;
  }
  // A line longer than the terminal would wrap, and the next drawing would
  // begin on the line below.
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
    text = text.substr(0, size.ws_col - 1u);
  // Blanks over what a longer line before it left.
  std::string line(on_a_new_line && status_line.shown == 0 ? "\n\r" : "\r");
  line.append(text);
  if (status_line.shown > text.size()) line.append(status_line.shown - text.size(), ' ');
  write_all(STDERR_FILENO, line);
  status_line.shown = text.size();
}

void clear_status_line() {
  const std::lock_guard<std::mutex> lock(status_line.mutex);
  write_all(STDERR_FILENO, status_line.take_clearing());
}

bool error_stream_is_terminal() { return status_line.on_terminal; }

bool is_terminal(const Unit& u) { return u.connected && ::isatty(u.fd) == 1; }

double share_read(const Unit& u) {
  struct stat st;
  if (!u.connected || !u.disk_file || ::fstat(u.fd, &st) != 0 || st.st_size <= 0) return -1.0;
  const off_t position = ::lseek(u.fd, 0, SEEK_CUR);
  if (position < 0) return -1.0;
  return std::min(1.0, static_cast<double>(position) / static_cast<double>(st.st_size));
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
  // A closed pipe on standard output is a write failure, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);

  static sigset_t events;
  sigemptyset(&events);
  sigaddset(&events, SIGINT);   // control-C
  sigaddset(&events, SIGQUIT);  // control-BREAK
  sigaddset(&events, SIGHUP);   // window-CLOSE
  pthread_sigmask(SIG_BLOCK, &events, nullptr);
  std::thread([] {
    int signal = 0;
    while (sigwait(&events, &signal) != 0) {
    }
    std::string_view name = signal == SIGINT ? "control-C" : signal == SIGQUIT ? "control-BREAK" : "window-CLOSE";
    std::string text(REPORT_PREFIX);
    text.append(": error (200): ").append(expand_message(error_message(ERR_CONSOLE_EVENT), 0, name));
    text += '\n';
    write_error_stream(text, true);
    // Records reach the file system as they are written, so ending the
    // process closes every unit with nothing lost, once a record being
    // written to a disk file is complete.
    interrupt_under_way.store(true);
    const auto give_up = std::chrono::steady_clock::now() + MAX_RECORD_WAIT;
    while (disk_write_under_way.load() && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    ::_exit(128 + signal);
  }).detach();
}

}  // namespace quilmeran
