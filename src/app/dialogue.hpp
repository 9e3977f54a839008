// The program's own entry: the console dialogue and the run sequence.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "app/point_record.hpp"
#include "app/progress.hpp"
#include "app/statistics.hpp"

namespace quilmeran {

class UnitTable;

// The exit status of a run whose strict reading skipped lines: the input
// was not what it should be.
inline constexpr int EXIT_SKIPPED_LINES = 65;

// How a run is made.
struct RunSettings {
  // The grid, point and result file names from the command line, in that
  // order; when empty, they are asked for on console input.
  std::vector<std::string> file_names;
  // No banner and no prompts; a file that cannot be opened is told on
  // standard error, with the reason.
  bool quiet = false;
  ProgressMode progress = ProgressMode::Off;
  // How the points are read; without a file name there, the reports of the
  // strict reading name the point file as it was answered.
  PointReading reading;
  // Where the statistics are handed back instead of printed on the console,
  // for a caller that runs the comparison in its own process; none: printed.
  DiffStats* statistics = nullptr;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// Asks for (or takes) the grid, point and result files, loads the grid,
// processes the points and reports the statistics. Returns the exit status
// of a run that has ended: 0; the error number of the grid file's open when
// the run went on without a grid; else EXIT_SKIPPED_LINES when the strict
// reading skipped any line; the error number of the point file's open when
// it cannot be opened, which ends the run there. A fatal failure is thrown
// as a FatalFailure once the threads of the run are joined; the units are
// left for the caller to close. The run's units are those of `units`: the
// console's, and the files that it opens by number and hands on.
int run_comparison(UnitTable& units, const RunSettings& settings = {});

}  // namespace quilmeran
