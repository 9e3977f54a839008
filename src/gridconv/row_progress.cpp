/*
 * Draws a status line for work done row by row and takes it away when the object goes. Whether
 * standard error is a terminal is asked once, at construction, and without one no update draws.
 * Callers pass the running total of rows, not the rows added since the last call.
 */
#include "gridconv/row_progress.hpp"

#include <cmath>

#include "runtime/error_stream.hpp"
#include "runtime/progress_timing.hpp"

namespace quilmeran::gridconv {

RowProgress::RowProgress(std::string what, std::int64_t rows)
    : what_(std::move(what)), rows_(rows), shown_(error_stream_is_terminal()) {}

RowProgress::~RowProgress() {
  if (drawn_) clear_status_line();
}

void RowProgress::update(std::int64_t rows_done) {
  if (!shown_) return;
  const Clock::time_point now = Clock::now();
  if (!progress_due(now, start_, drawn_, last_draw_)) return;
  last_draw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  // Without rows the share is 0 rather than 0/0, which lround could not turn into a number.
  const double share = rows_ > 0 ? static_cast<double>(rows_done) / static_cast<double>(rows_) : 0.0;
  std::string line = "quilmeran-grid: " + what_ + ": " + std::to_string(rows_done) + " of " +
                     std::to_string(rows_) + " rows, " +
                     std::to_string(std::lround(share * 100.0)) + "%, " +
                     std::to_string(std::lround(static_cast<double>(rows_done) / seconds)) +
                     " rows/s";
  line += time_left(seconds, share);
  draw_status_line(line);
  drawn_ = true;
}

}  // namespace quilmeran::gridconv
