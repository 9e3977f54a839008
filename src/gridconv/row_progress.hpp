// The progress line of a conversion or a summary that goes row by row.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace quilmeran::gridconv {

// Rows done, their share, rows per second and the time left, on standard
// error when it is a terminal and the work has taken more than a second,
// redrawn at most ten times a second, removed by the destructor.
class RowProgress {
 public:
  RowProgress(std::string what, std::int64_t rows);
  ~RowProgress();
  RowProgress(const RowProgress&) = delete;
  RowProgress& operator=(const RowProgress&) = delete;

  void update(std::int64_t rows_done);

 private:
  using Clock = std::chrono::steady_clock;

  std::string what_;
  std::int64_t rows_;
  bool shown_;
  bool drawn_ = false;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_draw_{};
};

}  // namespace quilmeran::gridconv
