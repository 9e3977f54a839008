// A fatal failure while other threads of the run still read: the result
// file on a full device, with a point file large enough that the points are
// read ahead on a thread of their own and by a pool. The failure reaches the
// main only once those threads are joined, and the units are closed after
// them: under ThreadSanitizer a close that met a read on the point file
// would be a finding.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "output_checks.hpp"
#include "run_program.hpp"

namespace quilmeran::testing {
namespace {

TEST(ConcurrentFailure, AFullDeviceEndsTheRunAfterTheReadersStop) {
  TempFolder dir;
  const std::string full = (dir.path() / "full").string();
  if (const std::string why = make_memory_device(full, 7); !why.empty()) GTEST_SKIP() << why;
  dir.write("grid.txt", "50 51 10 11.5 0.5 0.5\n1 2 3 4\n5 6 7 8\n9 10 11 12\n");
  // About 2 MB of points, more than is read on one thread.
  std::string points;
  char line[64];
  for (int k = 1; k <= 50'000; ++k) {
    std::snprintf(line, sizeof line, "%d %.6f %.6f %.3f %.3f\n", k, 50.0 + (k % 1000) * 1e-3,
                  10.0 + (k % 1500) * 1e-3, 100.0 + k % 7, 5.0 + (k % 11) * 0.5);
    points += line;
  }
  dir.write("pts.txt", points);
  RunOptions options;
  options.args = {"-q", "grid.txt", "pts.txt", full};
  const ProgramRun run = run_program(dir.path(), "", options);
  EXPECT_EQ(run.exit_status, 38) << run.err;
  const std::string report = "quilmeran: No space left on device\n"
                             "quilmeran: severe (38): error during write, unit 22, file " +
                             full + "\n";
  EXPECT_EQ(run.err, report) << run.err;
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace quilmeran::testing
