// The example of examples/, run afresh as the README's quick start runs it.
#include <gtest/gtest.h>

#include <filesystem>

#include "run_program.hpp"
#include "shell_command.hpp"

namespace quilmeran::testing {
namespace {

namespace fs = std::filesystem;

const fs::path EXAMPLES = fs::path(QUILMERAN_SOURCE_DIR) / "examples";

// The examples folder alone, wherever the build folder is: the answers
// name files of the current folder only.
TEST(Example, FreshRunGivesTheStoredBytes) {
  TempFolder dir;
  for (const char* name : {"grid.txt", "points.txt", "answers.txt"})
    fs::copy_file(EXAMPLES / name, dir.path() / name);

  ProgramRun run = run_program(dir.path(), slurp(EXAMPLES / "answers.txt"));
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, slurp(EXAMPLES / "expected-stdout.txt"));
  EXPECT_EQ(run.err, slurp(EXAMPLES / "expected-stderr.txt"));
  EXPECT_EQ(dir.read("example-result.txt"), slurp(EXAMPLES / "expected-result.txt"));
  // The grid and the points are read, never written.
  EXPECT_EQ(dir.read("grid.txt"), slurp(EXAMPLES / "grid.txt"));
  EXPECT_EQ(dir.read("points.txt"), slurp(EXAMPLES / "points.txt"));
}

// The README's quick start: the file names as operands, from any folder.
TEST(Example, QuickStartCommandGivesTheStoredResult) {
  TempFolder dir;
  RunOptions options;
  options.args = {(EXAMPLES / "grid.txt").string(), (EXAMPLES / "points.txt").string(),
                  "example-result.txt"};
  ProgramRun run = run_program(dir.path(), "", options);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, slurp(EXAMPLES / "expected-stdout.txt"));
  EXPECT_EQ(dir.read("example-result.txt"), slurp(EXAMPLES / "expected-result.txt"));
}

}  // namespace
}  // namespace quilmeran::testing
