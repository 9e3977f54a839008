// The progress line of the point loop, on standard error.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "io/unit.hpp"

namespace quilmeran {

enum class ProgressMode {
  Off,       // never drawn
  WhenSlow,  // drawn on a terminal once the run has taken more than a second
  Always,    // drawn from the first points on, wherever standard error goes
};

// Points done, the share of the point file read, points per second and the
// time left, redrawn at most ten times a second. The point loop pays one
// counter comparison a point: the clock is read only every `stride_` points,
// a number that follows the speed of the loop. Used by one thread, the
// writer's, which also reads the point unit's share through it; drawing
// goes through the error stream's lock.
class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  // Off: never due.
  ProgressLine() = default;
  // `points` is the point file's unit; `below_open_line` when console output
  // has left its line open (a prompt) on the terminal.
  ProgressLine(ProgressMode mode, const Unit& points, Clock::time_point run_start,
               bool below_open_line);

  // Whether the loop, with this many points done, should call update.
  bool due(std::int32_t points_done) const { return points_done == next_check_; }
  void update(std::int32_t points_done);
  // Removes the line, if drawn, before anything else is written.
  void finish();

 private:
  const Unit* points_ = nullptr;
  bool always_ = false;
  bool below_open_line_ = false;
  bool drawn_ = false;
  // Never reached while off: the count is at least 1 when looked at.
  std::int32_t next_check_ = 0;
  std::int32_t stride_ = 64;
  Clock::time_point run_start_{};
  Clock::time_point loop_start_{};
  Clock::time_point last_check_{};
  Clock::time_point last_draw_{};
};

}  // namespace quilmeran
