// The point loop run over two opened units, standard error caught: what the
// point loop's tests and fuzz target compare between loops.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/point_loop.hpp"
#include "app/unit_numbers.hpp"
#include "io/unit.hpp"
#include "runtime/fatal_failure.hpp"

namespace quilmeran::testing {

struct PointLoopOutcome {
  std::int32_t n = 0;
  std::int32_t fatal = 0;  // the error of a fatal failure, 0 without one
  std::string records;     // the result file's, read by the caller
  std::string err;         // standard error's, read by the caller
  std::vector<std::int32_t> lookalikes;
  bool operator==(const PointLoopOutcome&) const = default;
};

// Runs the loop from the point unit to the result unit of `units`, with
// standard error sent to `err_fd` from its start, then closes both units.
inline PointLoopOutcome run_point_loop(const Grid& grid, UnitTable& units, int err_fd,
                                       const PointLoopSettings& settings) {
  PointLoopOutcome out;
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(err_fd, STDERR_FILENO);
  ::lseek(STDERR_FILENO, 0, SEEK_SET);
  MissingLookalikes lookalikes;
  try {
    ProgressLine no_progress;
    out.n = process_points(grid, units.unit(POINT_UNIT), units.unit(RESULT_UNIT), lookalikes,
                           no_progress, settings);
  } catch (const FatalFailure& failure) {
    out.fatal = failure.error();
  }
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  static_cast<void>(units.unit(POINT_UNIT).try_close());
  static_cast<void>(units.unit(RESULT_UNIT).try_close());
  for (std::int32_t r = 1; r <= out.n; ++r)
    if (lookalikes.contains(r)) out.lookalikes.push_back(r);
  return out;
}

}  // namespace quilmeran::testing
