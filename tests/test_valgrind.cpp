// Memcheck on the README's example run: no memory error and no leak.
//
// The run ends with _exit, as every end of the run does, so static storage
// is not destroyed: the record buffers of the units, their file names and
// the one record buffer of the edit formats are "still reachable", which is
// no leak. Skipped without valgrind, and in builds with sanitizers, which
// do not run under it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "run_program.hpp"

namespace quilmeran::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

bool valgrind_installed() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && ::access((std::filesystem::path(dir) / "valgrind").c_str(), X_OK) == 0)
      return true;
  return false;
}

TEST(Valgrind, ExampleRunHasNoErrorAndNoLeak) {
  if (SANITIZED) GTEST_SKIP() << "built with sanitizers";
  if (!valgrind_installed()) GTEST_SKIP() << "valgrind is not installed";
  // The example writes its result beside its inputs: a copy.
  TempFolder dir;
  const std::filesystem::path source = QUILMERAN_SOURCE_DIR;
  std::filesystem::copy(source / "examples", dir.path() / "examples",
                        std::filesystem::copy_options::recursive);
  const std::string answers = dir.read("examples/answers.txt");

  RunOptions options;
  options.wrapper = {"valgrind",
                     "--error-exitcode=99",
                     "--leak-check=full",
                     "--show-leak-kinds=definite,indirect,possible",
                     "--errors-for-leak-kinds=definite,indirect,possible",
                     "--suppressions=" + (source / "tests" / "valgrind.supp").string()};
  options.timeout_seconds = 120;
  const ProgramRun run = run_program(dir.path() / "examples", answers, options);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.err.find("ERROR SUMMARY: 0 errors"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find(" Statistics of geoid differences "), std::string::npos) << run.out;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "examples" / "example-result.txt"));
}

}  // namespace
}  // namespace quilmeran::testing
