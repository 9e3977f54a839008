// The options of the command line, end to end through the real program.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "run_program.hpp"
#include "shell_command.hpp"

namespace quilmeran::testing {
namespace {

RunOptions with_args(std::vector<std::string> args) {
  RunOptions o;
  o.args = std::move(args);
  return o;
}

// Answers that a run would take: an option must not start one.
const std::string ANSWERS = "grid.txt\npts.txt\nout.txt\n";

TEST(Options, HelpPrintsUsageAndNothingElse) {
  TempFolder dir;
  ProgramRun run = run_program(dir.path(), ANSWERS, with_args({"--help"}));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.rfind("Usage: quilmeran\n", 0), 0u) << run.out;
  for (const char* word : {"--help", "--version", "quilmeran(1)"})
    EXPECT_NE(run.out.find(word), std::string::npos) << word;
  // A message text, not records: no CR, and no banner.
  EXPECT_EQ(run.out.find('\r'), std::string::npos);
  EXPECT_EQ(run.out.find("PROGRAM QUILMERAN"), std::string::npos);
  EXPECT_FALSE(dir.exists("out.txt"));
}

TEST(Options, VersionIsTheProjectVersion) {
  TempFolder dir;
  ProgramRun run = run_program(dir.path(), ANSWERS, with_args({"--version"}));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "quilmeran " QUILMERAN_VERSION "\n");
  EXPECT_EQ(run.err, "");
}

TEST(Options, TheFirstOptionDecides) {
  TempFolder dir;
  EXPECT_EQ(run_program(dir.path(), "", with_args({"--version", "--help"})).out,
            "quilmeran " QUILMERAN_VERSION "\n");
  EXPECT_EQ(run_program(dir.path(), "", with_args({"--help", "--version"})).out.rfind("Usage:", 0),
            0u);
}

// The answer to an option is written like any record: a refused write is the
// program's report for console output, not a silent success.
TEST(Options, UnwritableStandardOutputIsReported) {
  TempFolder dir;
  for (const char* redirect : {">&-", "> /dev/full"}) {
    CommandResult r = run_command(shell_quoted(program_path().string()) + " --version " + redirect,
                                  dir.path());
    EXPECT_EQ(r.exit_status, 38) << redirect;
    EXPECT_NE(r.err.find("quilmeran: severe (38): error during write, unit -1, file CONOUT$\n"),
              std::string::npos)
        << r.err;
  }
}

// Every argument that is not an option: one line naming the first such, exit
// status 2, and no run (no banner, no answer read, no file made).
TEST(Options, AnyOtherArgumentIsRefused) {
  struct Case {
    std::vector<std::string> args;
    std::string named;
  };
  const Case cases[] = {
      {{"x"}, "x"},
      {{"-h"}, "-h"},
      {{"--HELP"}, "--HELP"},
      {{"--help="}, "--help="},
      {{"--versions"}, "--versions"},
      {{""}, ""},
      {{"grid.txt"}, "grid.txt"},
      {{"it's"}, "it's"},
      // A refused argument wins over an option before or after it.
      {{"--help", "x"}, "x"},
      {{"y", "--version"}, "y"},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    dir.write("grid.txt", "50 51 10 11 0.5 0.5\n1 1 1\n1 1 1\n1 1 1\n");
    dir.write("pts.txt", "1 50.2 10.2 0 1\n");
    ProgramRun run = run_program(dir.path(), ANSWERS, with_args(c.args));
    EXPECT_EQ(run.exit_status, 2) << c.named;
    EXPECT_EQ(run.err, "quilmeran: unknown argument '" + c.named + "'; see 'quilmeran --help'\n");
    EXPECT_EQ(run.out, "") << c.named;
    EXPECT_FALSE(dir.exists("out.txt")) << c.named;
  }
}

}  // namespace
}  // namespace quilmeran::testing
