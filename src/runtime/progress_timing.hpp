// When the progress lines of all three commands are drawn, and the times
// they show.
#pragma once

#include <chrono>
#include <string>

namespace quilmeran {

using ProgressClock = std::chrono::steady_clock;

// Whether a progress line is drawn at `now` for work that started at
// `start`: not before the work has taken a second (unless `always`), then
// at most ten times a second, `last_draw` being the last drawing while
// `drawn`.
bool progress_due(ProgressClock::time_point now, ProgressClock::time_point start, bool drawn,
                  ProgressClock::time_point last_draw, bool always = false);

// A time of a progress line: "1:05" or "2:03:07".
std::string clock_time(double seconds);

// ", 1:05 left" for work `share` done in `seconds`; empty before any share.
std::string time_left(double seconds, double share);

}  // namespace quilmeran
