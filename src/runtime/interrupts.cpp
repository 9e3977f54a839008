// Signals: console interrupts and their handshake with the writer of a disk
// record; for the companion commands, the removal of their one temporary
// when a signal ends them. The only place where a signal ends the process.
#include "runtime/interrupts.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

#include "runtime/error_stream.hpp"
#include "runtime/fatal_report.hpp"

namespace quilmeran {

namespace {

// A console interrupt ends the run between two records of a disk file, never
// inside one: a process that ends while a write request is under way can
// leave part of the record in the file. The writer announces each record (or
// a run of records already made, a few milliseconds of writing) and
// withdraws the announcement once the last is complete; the interrupt
// announces itself. Each looks at the other's flag after setting its own, so
// at least one of them sees the other: an interrupt that sees no record under
// way ends the run at once, a writer that sees the interrupt ends it itself,
// before its record or right after it.
//
// "At least one sees the other" needs sequential consistency on both sides:
// each side stores its flag and then loads the other's, and only one total
// order of the four operations keeps both loads from reading the flags as
// they were. With release stores and acquire loads each side's load may
// take effect before its own store, both sides may miss the other, and the
// interrupt could end the process in the middle of a record. Every access
// to these two flags keeps the default order.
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
      if (CONSOLE_EVENTS[k].signal == signal)
        write_error_stream_from_signal(event_reports[k]);
    // 128 plus the signal, as a shell reports a process ended by it (130
    // after control-C): an interrupted run must not pass for a finished one,
    // which the event's own number would do for control-C, whose number is 0.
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

// The temporary of a companion command, as the signal handler sees it.
enum TemporaryKind : int { NO_TEMPORARY, TEMPORARY_FILE, TEMPORARY_FOLDER };
char temporary_path[PATH_MAX];
volatile std::sig_atomic_t temporary_kind = NO_TEMPORARY;
constexpr int OUTPUT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Removes the files of a folder (it holds no folders) and the folder, with
// system calls alone, which a signal handler may make.
void remove_folder_from_signal(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    alignas(8) char entries[4096];
    long got = 0;
    while ((got = ::syscall(SYS_getdents64, fd, entries, sizeof entries)) > 0) {
      for (long at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) ::unlinkat(fd, name, 0);
        at += entry->d_reclen;
      }
    }
    ::close(fd);
  }
  ::rmdir(path);
}

void remove_temporary_and_end(int signal) {
  if (temporary_kind == TEMPORARY_FILE) ::unlink(temporary_path);
  if (temporary_kind == TEMPORARY_FOLDER) remove_folder_from_signal(temporary_path);
  temporary_kind = NO_TEMPORARY;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  ::sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::raise(signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::_exit(128 + signal);  // not reached: the signal ends the process
}

}  // namespace

void prepare_interrupts() {
  static sigset_t events;
  sigemptyset(&events);
  for (std::size_t k = 0; k < event_reports.size(); ++k) {
    sigaddset(&events, CONSOLE_EVENTS[k].signal);
    event_reports[k] =
        std::string(REPORT_PREFIX) + ": error (200): " +
        expand_message(error_message(ERR_CONSOLE_EVENT), 0, CONSOLE_EVENTS[k].name) + "\n";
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

void prepare_output_signals() {
  std::signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = remove_temporary_and_end;
  sigfillset(&action.sa_mask);
  // A signal ignored by whoever started the process (nohup, a shell that
  // ignores SIGPIPE) stays ignored.
  for (int signal : OUTPUT_SIGNALS) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

OutputSignalsDeferred::OutputSignalsDeferred() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : OUTPUT_SIGNALS) sigaddset(&set, signal);
  pthread_sigmask(SIG_BLOCK, &set, &old_);
}

OutputSignalsDeferred::~OutputSignalsDeferred() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

// The handler is kept away from the temporary while it changes.
void hold_temporary(const std::string& path, bool folder) {
  const OutputSignalsDeferred deferred;
  if (path.size() >= sizeof temporary_path) return;  // too long for any open anyway
  std::memcpy(temporary_path, path.c_str(), path.size() + 1);
  temporary_kind = folder ? TEMPORARY_FOLDER : TEMPORARY_FILE;
}

void release_temporary() {
  const OutputSignalsDeferred deferred;
  temporary_kind = NO_TEMPORARY;
}

void disk_record_begins() {
  disk_write_under_way.store(true);
  end_if_interrupted();
}

void disk_record_ends() {
  disk_write_under_way.store(false);
  end_if_interrupted();
}

}  // namespace quilmeran
