// The command line of quilmeran-grid.
#pragma once

namespace quilmeran {

// Runs one subcommand and returns the exit status: 0 done, 1 a file that
// cannot be converted (one line on standard error), 2 a wrong command line.
// A text grid that the loader refuses ends the process with the program's
// own fatal report and exit status.
int run_grid_tool(int argc, char** argv);

}  // namespace quilmeran
