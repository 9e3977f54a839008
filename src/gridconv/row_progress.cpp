/*
 * Draws a one-line status for row-by-row work, fed by calls with the running total of rows done.
 * Each call may return without drawing: when standard error is no terminal, during the first
 * second, or within 100 ms of the last redraw. The destructor clears the line if one was drawn.
 */
#include "gridconv/row_progress.hpp"

#include <cmath>

#include "app/progress.hpp"
#include "runtime/error_stream.hpp"

namespace quilmeran {

namespace {

using namespace std::chrono_literals;

constexpr auto REDRAW_INTERVAL = 100ms;
constexpr auto QUIET_START = 1s;

}  // namespace

RowProgress::RowProgress(std::string what, std::int64_t rows)
    : what_(std::move(what)), rows_(rows), shown_(error_stream_is_terminal()) {}

RowProgress::~RowProgress() {
  if (drawn_) clear_status_line();
}

void RowProgress::update(std::int64_t rows_done) {
  if (!shown_) return;
  const Clock::time_point now = Clock::now();
  // The quiet start also keeps `seconds` at 1 or more, so the rate below never divides by zero.
  if (now - start_ < QUIET_START || (drawn_ && now - last_draw_ < REDRAW_INTERVAL)) return;
  last_draw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double share = rows_ > 0 ? static_cast<double>(rows_done) / static_cast<double>(rows_) : 0.0;
  std::string line = "quilmeran-grid: " + what_ + ": " + std::to_string(rows_done) + " of " +
                     std::to_string(rows_) + " rows, " +
                     std::to_string(std::lround(share * 100.0)) + "%, " +
                     std::to_string(std::lround(static_cast<double>(rows_done) / seconds)) +
                     " rows/s";
  // With a quarter done after 4 s, the whole is 4 / 0.25 = 16 s, so 12 s are left.
  if (share > 0.0) line += ", " + clock_time(seconds / share - seconds) + " left";
  draw_status_line(line);
  drawn_ = true;
}

}  // namespace quilmeran
