#include "runtime/error_stream.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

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

  // What blanks the line and brings the cursor back to its start.
  std::string take_clearing() {
    std::string text;
    const std::size_t length = drawn_length.exchange(0);
    if (length == 0) return text;
    text.reserve(length + 2);
    text.append(1, '\r').append(length, ' ').append(1, '\r');
    return text;
  }
};
StatusLine status_line;

}  // namespace

void detail::write_error_stream(std::string_view text, bool ends_run) {
  const std::lock_guard<std::mutex> lock(status_line.mutex);
  if (ends_run) status_line.run_ended.store(true);
  std::string bytes = status_line.take_clearing();
  bytes.append(text);
  detail::write_all(STDERR_FILENO, bytes);
}

void detail::write_error_stream_from_signal(std::string_view text) {
  status_line.run_ended.store(true);
  // A drawn line is never wider than the terminal; this many blanks cover it.
  static constexpr char BLANKS[] = "\r                                                                "
                                   "                                                                "
                                   "                                                                "
                                   "                                                                \r";
  if (std::size_t length = status_line.drawn_length.exchange(0); length != 0) {
    const std::size_t blanks = sizeof BLANKS - 3;
    length = std::min(length, blanks);
    detail::write_all(STDERR_FILENO, std::string_view(BLANKS, length + 1));
    detail::write_all(STDERR_FILENO, "\r");
  }
  detail::write_all(STDERR_FILENO, text);
}

void draw_status_line(std::string_view text, bool on_a_new_line) {
  const std::lock_guard<std::mutex> lock(status_line.mutex);
  if (status_line.run_ended.load()) return;
  if (!status_line.on_terminal) {
    std::string line(text);
    line.append(1, '\n');
    detail::write_all(STDERR_FILENO, line);
    return;
  }
  // A line longer than the terminal would wrap, and the next drawing would
  // begin on the line below.
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
    text = text.substr(0, size.ws_col - 1u);
  // Blanks over what a longer line before it left.
  const std::size_t before = status_line.drawn_length.load();
  std::string line(on_a_new_line && before == 0 ? "\n\r" : "\r");
  line.append(text);
  if (before > text.size()) line.append(before - text.size(), ' ');
  detail::write_all(STDERR_FILENO, line);
  status_line.drawn_length.store(text.size());
}

void clear_status_line() {
  const std::lock_guard<std::mutex> lock(status_line.mutex);
  detail::write_all(STDERR_FILENO, status_line.take_clearing());
}

bool error_stream_is_terminal() { return status_line.on_terminal; }

}  // namespace quilmeran
