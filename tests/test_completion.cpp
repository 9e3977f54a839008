// The bash completion: options for a word beginning with -, file names for
// the operands and for every word after --.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "run_program.hpp"
#include "shell_command.hpp"

namespace quilmeran::testing {
namespace {

const std::filesystem::path COMPLETION =
    std::filesystem::path(QUILMERAN_SOURCE_DIR) / "completion" / "quilmeran.bash";

// The completions bash offers for the last of `words`, one to a line, sorted.
std::string complete(const TempFolder& dir, const std::vector<std::string>& words) {
  std::string script = "source ";
  script.append(shell_quoted(COMPLETION.string())).append("; COMP_WORDS=(quilmeran");
  for (const std::string& w : words) script.append(" ").append(shell_quoted(w));
  script.append("); COMP_CWORD=").append(std::to_string(words.size()));
  script.append("; _quilmeran; printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort");
  std::string command = "cd ";
  command.append(shell_quoted(dir.path().string())).append(" && bash -c ").append(shell_quoted(script));
  CommandResult r = run_command(command, dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.err;
  return r.out;
}

TEST(Completion, OptionsAndFileNames) {
  if (!have_program("bash")) GTEST_SKIP() << "bash is not installed";
  TempFolder dir;
  for (const char* name : {"grid.txt", "grid 2.txt", "points.txt", "-x"}) dir.write(name, "");
  struct Case {
    std::vector<std::string> words;
    std::string offered;
  } cases[] = {
      {{"--pr"}, "--progress\n"},
      {{"--no"}, "--no-progress\n"},
      {{"-q", "--v"}, "--version\n"},
      {{"-"},
       "--\n--help\n--no-progress\n--progress\n--quiet\n--strict\n--version\n"
       "--wrap-longitudes\n-V\n-h\n-q\n"},
      {{"--st"}, "--strict\n"},
      {{"-q", "--wr"}, "--wrap-longitudes\n"},
      {{"gr"}, "grid 2.txt\ngrid.txt\n"},
      {{"-q", "grid.txt", "po"}, "points.txt\n"},
      {{"--", "-"}, "-x\n"},
      {{"--quiet", "--", "grid.txt", "-"}, "-x\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(complete(dir, c.words), c.offered) << c.words.back();
}

}  // namespace
}  // namespace quilmeran::testing
