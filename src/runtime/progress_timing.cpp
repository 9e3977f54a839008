/*
 * Decides from the times passed in when a progress line is due, and formats the durations it
 * shows.
 */
#include "runtime/progress_timing.hpp"

#include <cmath>
#include <cstdio>

namespace quilmeran {

namespace {

using namespace std::chrono_literals;

constexpr auto REDRAW_INTERVAL = 100ms;  // at most ten drawings a second
constexpr auto QUIET_START = 1s;         // a shorter run shows no line

}  // namespace

bool progress_due(ProgressClock::time_point now, ProgressClock::time_point start, bool drawn,
                  ProgressClock::time_point last_draw, bool always) {
  if (!always && now - start < QUIET_START) return false;
  return !(drawn && now - last_draw < REDRAW_INTERVAL);
}

std::string clock_time(double seconds) {
  const long s = std::lround(seconds);
  char text[32];
  if (s < 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

std::string time_left(double seconds, double share) {
  // The negated test also turns away a NaN share, and keeps zero out of the division.
  if (!(share > 0.0)) return {};
  // At an even pace the whole takes seconds / share: 30 seconds for 0.25 gives 120, so 1:30 left.
  return ", " + clock_time(seconds / share - seconds) + " left";
}

}  // namespace quilmeran
