// The example of examples/, run afresh as the README's quick start runs it.
#include <gtest/gtest.h>

#include <filesystem>

#include "run_program.hpp"
#include "shell_command.hpp"

namespace quilmeran::testing {
namespace {

namespace fs = std::filesystem;

const fs::path EXAMPLES = fs::path(QUILMERAN_SOURCE_DIR) / "examples";

TEST(Example, FreshRunGivesTheStoredBytes) {
  // The answers name ../build/example-result.txt: the same layout, in a
  // temporary folder.
  TempFolder dir;
  fs::create_directory(dir.path() / "examples");
  fs::create_directory(dir.path() / "build");
  for (const char* name : {"grid.txt", "points.txt", "answers.txt"})
    fs::copy_file(EXAMPLES / name, dir.path() / "examples" / name);

  ProgramRun run = run_program(dir.path() / "examples", slurp(EXAMPLES / "answers.txt"));
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, slurp(EXAMPLES / "expected-stdout.txt"));
  EXPECT_EQ(run.err, slurp(EXAMPLES / "expected-stderr.txt"));
  EXPECT_EQ(dir.read("build/example-result.txt"), slurp(EXAMPLES / "expected-result.txt"));
  // The grid and the points are read, never written.
  EXPECT_EQ(dir.read("examples/grid.txt"), slurp(EXAMPLES / "grid.txt"));
  EXPECT_EQ(dir.read("examples/points.txt"), slurp(EXAMPLES / "points.txt"));
}

}  // namespace
}  // namespace quilmeran::testing
