// The README's two commands: the first, run in a fresh copy of the source,
// builds the commands alone and runs the example; the second is the one CI
// runs. And the README stays a user's page.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.hpp"
#include "shell_command.hpp"

namespace quilmeran::testing {
namespace {

namespace fs = std::filesystem;

const fs::path SOURCE = QUILMERAN_SOURCE_DIR;

// The README's command lines: the indented lines that begin with "cmake -S".
std::vector<std::string> readme_commands() {
  std::istringstream readme(slurp(SOURCE / "README.md"));
  std::vector<std::string> commands;
  for (std::string line; std::getline(readme, line);)
    if (line.rfind("    cmake -S . -B build && ", 0) == 0) commands.push_back(line.substr(4));
  return commands;
}

TEST(Readme, TheSecondCommandIsTheOneCiRunsAndThePageIsSmall) {
  const std::vector<std::string> commands = readme_commands();
  ASSERT_GE(commands.size(), 2u);
  EXPECT_NE(commands[1].find("ctest --test-dir build"), std::string::npos) << commands[1];
  std::istringstream ci(slurp(SOURCE / ".ci" / "run"));
  bool found = false;
  for (std::string line; std::getline(ci, line);) found = found || line == commands[1];
  EXPECT_TRUE(found) << ".ci/run does not run the README's test command: " << commands[1];
  EXPECT_LE(fs::file_size(SOURCE / "README.md"), 12u * 1024u);
}

// From the files that git tracks, copied as a clone has them: the commands
// are built (the tests are not) and the example's statistics printed, its
// result and page written. The build takes four jobs, not every core, as
// the suite shares the machine.
TEST(Readme, TheFirstCommandBuildsTheCommandsAndRunsTheExample) {
  if (!have_program("git")) GTEST_SKIP() << "git is not installed";
  const std::vector<std::string> commands = readme_commands();
  ASSERT_GE(commands.size(), 2u);
  std::string first = commands[0];
  const std::string all_cores = "cmake --build build -j ";
  const std::size_t at = first.find(all_cores);
  ASSERT_NE(at, std::string::npos) << first;
  first.replace(at, all_cores.size(), "cmake --build build -j 4 ");

  TempFolder clone;
  const CommandResult listed =
      run_command("git -C " + shell_quoted(SOURCE.string()) + " ls-files -z", clone.path());
  if (listed.exit_status != 0) GTEST_SKIP() << "the source is not a git work tree";
  std::istringstream files(listed.out);
  for (std::string file; std::getline(files, file, '\0');) {
    if (!fs::is_regular_file(SOURCE / file)) continue;  // removed from the work tree
    fs::create_directories((clone.path() / file).parent_path());
    fs::copy_file(SOURCE / file, clone.path() / file);
  }

  const CommandResult run = run_command(first, clone.path());
  ASSERT_EQ(run.exit_status, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0)
                                << run.err;
  const std::string stdout_of_example = slurp(SOURCE / "examples" / "expected-stdout.txt");
  const std::string statistics =
      stdout_of_example.substr(stdout_of_example.find(" Statistics of geoid differences"));
  EXPECT_NE(run.out.find(statistics), std::string::npos) << run.out;
  EXPECT_EQ(clone.read("build/example-result.txt"),
            slurp(SOURCE / "examples" / "expected-result.txt"));
  EXPECT_TRUE(clone.exists("build/example-result.html"));
  EXPECT_TRUE(clone.exists("build/quilmeran-report"));
#ifdef QUILMERAN_GRID_TOOL
  EXPECT_TRUE(clone.exists("build/quilmeran-grid"));
#endif
  EXPECT_FALSE(clone.exists("build/quilmeran_tests")) << "the first command built the tests";
}

}  // namespace
}  // namespace quilmeran::testing
