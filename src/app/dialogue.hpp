// The program's own entry: the console dialogue and the run sequence.
#pragma once

namespace quilmeran {

// Asks for the grid, point and result files, loads the grid, processes the
// points and reports the statistics. Returns when the run has ended normally.
void run_comparison();

}  // namespace quilmeran
