#include "runtime/error_stream.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

#include "runtime/terminal_text.hpp"
#include "runtime/write_all.hpp"

namespace quilmeran {

namespace {

// The status line of standard error, shared by the reports of any thread:
// every write to standard error holds its lock. `drawn_length` and
// `run_ended` are atomic so that the interrupt report, which may come from a
// signal handler, can read and set them without the lock.
struct StatusLine {
  std::mutex mutex;
  const bool on_terminal = ::isatty(STDERR_FILENO) == 1;
  std::atomic<std::size_t> drawn_length{0};  // length of the line on the terminal, 0 when none
  std::atomic<bool> run_ended{false};
  ErrorStreamTap tap = nullptr;  // under the lock
  void* tap_context = nullptr;

  // Blanks the line and brings the cursor back to its start, without
  // allocating (a signal handler calls it too).
  void clear() {
    static constexpr std::string_view BLANKS =
        "                                                                "
        "                                                                ";
    std::size_t left = drawn_length.exchange(0);
    if (left == 0) return;
    write_all(STDERR_FILENO, "\r");
    for (; left > 0; left -= std::min(left, BLANKS.size()))
      write_all(STDERR_FILENO, BLANKS.substr(0, std::min(left, BLANKS.size())));
    write_all(STDERR_FILENO, "\r");
  }
};
StatusLine status_line;

}  // namespace

// On a terminal the text is shown safe (a name of a file can hold any
// byte); elsewhere its bytes are written as they are, for scripts and logs.
// Nothing is allocated: the report of a failed allocation comes this way.
void write_error_stream(std::string_view text, bool ends_run) {
  const std::lock_guard<std::mutex> lock(status_line.mutex);
  if (ends_run) status_line.run_ended.store(true);
  status_line.clear();
  if (status_line.on_terminal)
    write_terminal_text(STDERR_FILENO, text);
  else
    write_all(STDERR_FILENO, text);
  if (status_line.tap != nullptr) status_line.tap(text, status_line.tap_context);
}

void write_error_stream_from_signal(std::string_view text) {
  status_line.run_ended.store(true);
  status_line.clear();
  write_all(STDERR_FILENO, text);
}

void draw_status_line(std::string_view text, bool on_a_new_line) {
  const std::lock_guard<std::mutex> lock(status_line.mutex);
  if (status_line.run_ended.load()) return;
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
  const std::size_t before = status_line.drawn_length.load();
  write_all(STDERR_FILENO, on_a_new_line && before == 0 ? "\n\r" : "\r");
  write_terminal_text(STDERR_FILENO, text);
  if (before > text.size())
    write_all(STDERR_FILENO, std::string(before - text.size(), ' '));
  status_line.drawn_length.store(text.size());
}

void clear_status_line() {
  const std::lock_guard<std::mutex> lock(status_line.mutex);
  status_line.clear();
}

void write_error_text(std::string_view text) { write_error_stream(text, false); }

void tap_error_stream(ErrorStreamTap tap, void* context) {
  const std::lock_guard<std::mutex> lock(status_line.mutex);
  status_line.tap = tap;
  status_line.tap_context = context;
}

bool error_stream_is_terminal() { return status_line.on_terminal; }

}  // namespace quilmeran
