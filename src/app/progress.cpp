/*
 * Paces and draws a status line by point count, so that most points cost no clock reading. The
 * constructor sets the first count to check, update moves it on and redraws when progress_due
 * agrees, and finish ends the checks. Since due tests equality, the caller must ask at every
 * count: one stepped over leaves the line silent.
 */
#include "app/progress.hpp"

#include <cmath>
#include <string>

#include "runtime/error_stream.hpp"
#include "runtime/fatal_report.hpp"
#include "runtime/progress_timing.hpp"

namespace quilmeran {

namespace {

using namespace std::chrono_literals;

constexpr auto CHECK_INTERVAL_LOW = 5ms;       // the clock is read about every
constexpr auto CHECK_INTERVAL_HIGH = 20ms;     // 5 to 20 ms of the loop
constexpr std::int32_t MAX_STRIDE = 1 << 20;

}  // namespace

ProgressLine::ProgressLine(ProgressMode mode, const Unit& points, Clock::time_point run_start,
                           bool below_open_line)
    : points_(&points),
      always_(mode == ProgressMode::Always),
      below_open_line_(below_open_line),
      run_start_(run_start),
      loop_start_(Clock::now()),
      last_check_(loop_start_) {
  const bool visible = always_ || (mode == ProgressMode::WhenSlow && error_stream_is_terminal());
  next_check_ = visible ? stride_ : 0;
}

void ProgressLine::update(std::int32_t points_done) {
  const Clock::time_point now = Clock::now();
  const auto since_check = now - last_check_;
  // Doubling a gap under 5 ms keeps it under 10, and halving one over 20 ms keeps it over 10, so
  // at steady speed the stride settles.
  if (since_check < CHECK_INTERVAL_LOW && stride_ < MAX_STRIDE) stride_ *= 2;
  if (since_check > CHECK_INTERVAL_HIGH && stride_ > 1) stride_ /= 2;
  last_check_ = now;
  // Near INT32_MAX the sum would overflow; 0 ends the checks instead, with a stride of 1048576
  // from 2146435072 points on.
  next_check_ = points_done <= INT32_MAX - stride_ ? points_done + stride_ : 0;

  if (!progress_due(now, run_start_, drawn_, last_draw_, always_)) return;
  last_draw_ = now;

  const double seconds = std::chrono::duration<double>(now - loop_start_).count();
  std::string line = std::string(REPORT_PREFIX) + ": " + std::to_string(points_done) + " points";
  const double share = points_->share_read();
  // A negative share means no percentage can be shown.
  if (share >= 0.0) line += ", " + std::to_string(std::lround(share * 100.0)) + "% read";
  if (seconds > 0.0)
    line += ", " + std::to_string(std::lround(points_done / seconds)) + " points/s";
  line += time_left(seconds, share);
  draw_status_line(line, below_open_line_);
  drawn_ = true;
}

void ProgressLine::finish() {
  if (drawn_) clear_status_line();
  drawn_ = false;
  next_check_ = 0;
}

}  // namespace quilmeran
