// The command line, end to end through the real program: a table of
// command lines with the exact output, standard error, exit status and
// result file of each.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <vector>

#include "console_text.hpp"
#include "run_program.hpp"
#include "shell_command.hpp"

namespace quilmeran::testing {
namespace {

RunOptions with_args(std::vector<std::string> args) {
  RunOptions o;
  o.args = std::move(args);
  return o;
}

const std::string POINTS = "1 50.3 10.2 100.0 31.0\n2 50.7 10.3 10 31.5\n";
const std::string STATISTICS =
    STATISTICS_HEAD + "       2     0.352     0.420     0.386     0.048     0.387\r\n";
const std::string RECORDS =
    "     1  50.30000000  10.20000000  100.00000   0.352  31.000  30.648\r\n"
    "     2  50.70000000  10.30000000   10.00000   0.420  31.500  31.080\r\n";
// Without a grid: every record without a grid value, no difference counted.
const std::string NO_STATISTICS =
    STATISTICS_HEAD + "       0 NaN       NaN       NaN       NaN       NaN      \r\n";
const std::string NO_GRID_RECORDS =
    "     1  50.30000000  10.20000000  100.000001030.990  31.000-999.990\r\n"
    "     2  50.70000000  10.30000000   10.000001031.490  31.500-999.990\r\n";
const std::string NO_GRID_NOTE =
    "quilmeran: note: 2 of 2 points have no grid value and are left out of the statistics\n";
const std::string PROMPTS = GRID_PROMPT + POINT_PROMPT + RESULT_PROMPT;
const std::string SEE_HELP = "; see 'quilmeran --help'\n";

std::string padded(const std::string& name) { return name + std::string(50 - name.size(), ' '); }

struct Case {
  std::vector<std::string> args;
  std::string input;  // standard input; closed when empty, so a read of it is an error
  std::string out;
  std::string err;
  int status;
  std::optional<std::string> result;  // r.txt afterwards; nullopt: not made
};

// In a folder with the grid g.txt and the points p.txt and -x.
void expect_case(const Case& c) {
  TempFolder dir;
  dir.write("g.txt", SMALL_GRID);
  dir.write("p.txt", POINTS);
  dir.write("-x", POINTS);
  std::string line;
  for (const std::string& a : c.args) line += " [" + a + "]";
  ProgramRun run = run_program(dir.path(), c.input, with_args(c.args));
  EXPECT_EQ(run.out, c.out) << line;
  EXPECT_EQ(run.err, c.err) << line;
  EXPECT_EQ(run.exit_status, c.status) << line;
  if (c.result)
    EXPECT_EQ(dir.read("r.txt"), *c.result) << line;
  else
    EXPECT_FALSE(dir.exists("r.txt")) << line;
}

TEST(CommandLine, FileNamesAsOperands) {
  const std::string answers = "g.txt\np.txt\nr.txt\n";
  const Case cases[] = {
      // The dialogue's run with the three answers, nothing read.
      {{"g.txt", "p.txt", "r.txt"}, "", BANNER + PROMPTS + STATISTICS, "", 0, RECORDS},
      {{"-q", "g.txt", "p.txt", "r.txt"}, "", STATISTICS, "", 0, RECORDS},
      {{"--quiet", "--no-progress", "g.txt", "p.txt", "r.txt"}, "", STATISTICS, "", 0, RECORDS},
      // Options after the operands, as GNU tools take them.
      {{"g.txt", "p.txt", "r.txt", "-q"}, "", STATISTICS, "", 0, RECORDS},
      // - is standard input for the points; -- lets a file be named -x.
      {{"-q", "g.txt", "-", "r.txt"}, POINTS, STATISTICS, "", 0, RECORDS},
      {{"-q", "--", "g.txt", "-x", "r.txt"}, "", STATISTICS, "", 0, RECORDS},
      // Options without operands: the dialogue, quiet.
      {{"-q"}, answers, STATISTICS, "", 0, RECORDS},
      // A grid that cannot be opened: records and statistics without it,
      // and the open's error number as exit status.
      {{"nog.txt", "p.txt", "r.txt"}, "",
       BANNER + GRID_PROMPT + " Error occured opening file " + padded("nog.txt") + "\r\n" +
           POINT_PROMPT + RESULT_PROMPT + NO_STATISTICS,
       NO_GRID_NOTE, 29, NO_GRID_RECORDS},
      {{"-q", "nog.txt", "p.txt", "r.txt"}, "", NO_STATISTICS,
       "quilmeran: cannot open grid file 'nog.txt': No such file or directory\n" + NO_GRID_NOTE, 29,
       NO_GRID_RECORDS},
      {{"-q", ".", "p.txt", "r.txt"}, "", NO_STATISTICS,
       "quilmeran: cannot open grid file '.': Is a directory\n" + NO_GRID_NOTE, 9, NO_GRID_RECORDS},
      {{"-q", "", "p.txt", "r.txt"}, "", NO_STATISTICS,
       "quilmeran: cannot open grid file '': No such file or directory\n" + NO_GRID_NOTE, 29,
       NO_GRID_RECORDS},
      {{"-q"}, "nog.txt\np.txt\nr.txt\n", NO_STATISTICS,
       "quilmeran: cannot open grid file 'nog.txt': No such file or directory\n" + NO_GRID_NOTE, 29,
       NO_GRID_RECORDS},
      // A point file that cannot be opened: no acknowledgement to wait for.
      {{"g.txt", "nop.txt", "r.txt"}, "",
       BANNER + GRID_PROMPT + POINT_PROMPT + " Error opening file, press any key to exit \r\n", "",
       29, std::nullopt},
      {{"-q", "g.txt", "nop.txt", "r.txt"}, "", "",
       "quilmeran: cannot open point file 'nop.txt': No such file or directory\n", 29, std::nullopt},
      {{"-q", "nog.txt", "nop.txt", "r.txt"}, "", "",
       "quilmeran: cannot open grid file 'nog.txt': No such file or directory\n"
       "quilmeran: cannot open point file 'nop.txt': No such file or directory\n",
       29, std::nullopt},
  };
  for (const Case& c : cases) expect_case(c);
}

// A wrong command line: one line on standard error, exit status 2, and no
// run (no banner, nothing read, no file made).
TEST(CommandLine, UsageErrors) {
  const auto wrong = [](std::vector<std::string> args, const std::string& message) {
    return Case{std::move(args), "g.txt\np.txt\nr.txt\n", "", "quilmeran: " + message + SEE_HELP,
                2, std::nullopt};
  };
  const Case cases[] = {
      wrong({"g.txt"}, "three file names wanted (GRID POINTS RESULT), 1 given"),
      wrong({"-q", "g.txt", "p.txt"}, "three file names wanted (GRID POINTS RESULT), 2 given"),
      wrong({"g.txt", "p.txt", "r.txt", "x"}, "three file names wanted (GRID POINTS RESULT), 4 given"),
      wrong({""}, "three file names wanted (GRID POINTS RESULT), 1 given"),
      wrong({"-q", "g.txt", "-x", "r.txt"}, "unknown option '-x'"),
      wrong({"-qz"}, "unknown option '-z'"),
      wrong({"--HELP"}, "unknown option '--HELP'"),
      wrong({"--help="}, "unknown option '--help='"),
      wrong({"--progress=yes"}, "unknown option '--progress=yes'"),
      wrong({"--versions"}, "unknown option '--versions'"),
      wrong({"-"}, "three file names wanted (GRID POINTS RESULT), 1 given"),
      // The statistics read the result file back: it must be a file.
      wrong({"g.txt", "p.txt", "-"},
            "the result file cannot be - (standard output): it is read back for the statistics, "
            "so it must be a file"),
      wrong({"--strict", "-q", "g.txt", "-", "-"},
            "the result file cannot be - (standard output): it is read back for the statistics, "
            "so it must be a file"),
      wrong({"--strict=1"}, "unknown option '--strict=1'"),
      // A wrong option wins over --help and --version before or after it.
      wrong({"--help", "-x"}, "unknown option '-x'"),
      wrong({"--bogus", "--version"}, "unknown option '--bogus'"),
  };
  for (const Case& c : cases) expect_case(c);
}

TEST(CommandLine, HelpAndVersion) {
  const std::string version = "quilmeran " QUILMERAN_VERSION "\n";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-V"}, {"--version"}, {"--vers"}, {"-Vh"}, {"--version", "--help"}, {"-V", "a"}})
    expect_case({args, "", version, "", 0, std::nullopt});

  TempFolder dir;
  for (const char* help : {"-h", "--help"}) {
    ProgramRun run = run_program(dir.path(), "", with_args({help}));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("Usage: quilmeran [OPTIONS] GRID POINTS RESULT\n", 0), 0u) << run.out;
    // Every option and form is listed; a message text, not records: no CR,
    // no banner.
    for (const char* word : {"-q, --quiet", "--progress", "--no-progress", "--strict",
                             "--wrap-longitudes", "-h, --help", "-V, --version", "--  ",
                             "POINTS may be -", "RESULT may not", "65 after --strict",
                             "quilmeran(1)"})
      EXPECT_NE(run.out.find(word), std::string::npos) << word;
    EXPECT_EQ(run.out.find('\r'), std::string::npos);
    EXPECT_EQ(run.out.find("PROGRAM QUILMERAN"), std::string::npos);
  }
}

// Answered in the dialogue, - is a file name, as it always was.
TEST(CommandLine, AnsweredResultFileNamedMinus) {
  TempFolder dir;
  dir.write("g.txt", SMALL_GRID);
  dir.write("p.txt", POINTS);
  ProgramRun run = run_program(dir.path(), "g.txt\np.txt\n-\n", with_args({"-q"}));
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, STATISTICS);
  EXPECT_EQ(dir.read("-"), RECORDS);
}

// With -q a fatal report is its platform line and its report line, without
// the traceback; without -q the traceback follows.
TEST(CommandLine, QuietFatalReportsWithoutTraceback) {
  TempFolder dir;
  dir.write("g.txt", SMALL_GRID);
  dir.write("p.txt", POINTS);
  const std::string missing = (dir.path() / "no" / "r.txt").string();
  struct Fatal {
    std::vector<std::string> args;
    std::string err;
    int status;
  } cases[] = {
      {{"-q", "g.txt", "p.txt", "no/r.txt"},
       "quilmeran: severe (29): file not found, unit 22, file " + missing + "\n", 29},
      {{"-q", "g.txt", "p.txt", "/dev/full"},
       "quilmeran: No space left on device\n"
       "quilmeran: severe (38): error during write, unit 22, file /dev/full\n",
       38},
  };
  for (const Fatal& c : cases) {
    ProgramRun run = run_program(dir.path(), "", with_args(c.args));
    EXPECT_EQ(run.err, c.err) << c.args.back();
    EXPECT_EQ(run.exit_status, c.status) << c.args.back();
    std::vector<std::string> loud(c.args.begin() + 1, c.args.end());
    run = run_program(dir.path(), "", with_args(loud));
    EXPECT_EQ(run.err.rfind(c.err + "Image              PC        Routine", 0), 0u) << run.err;
  }
}

// The answer to an option is written like any record: a refused write is the
// program's report for console output, not a silent success.
TEST(CommandLine, UnwritableStandardOutputIsReported) {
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

// The progress line goes to standard error only, and only when asked for
// where standard error is no terminal: then one line a drawing, nothing
// else changed.
TEST(CommandLine, ProgressOnlyWhenAskedFor) {
  TempFolder dir;
  dir.write("g.txt", SMALL_GRID);
  std::string points;
  for (int i = 0; i < 3000; ++i) points += POINTS;
  dir.write("p.txt", points);
  ProgramRun plain = run_program(dir.path(), "", with_args({"-q", "g.txt", "p.txt", "r.txt"}));
  EXPECT_EQ(plain.err, "");
  const std::string records = dir.read("r.txt");

  ProgramRun shown =
      run_program(dir.path(), "", with_args({"--progress", "-q", "g.txt", "p.txt", "r.txt"}));
  EXPECT_EQ(shown.exit_status, 0);
  EXPECT_EQ(shown.out, plain.out);
  EXPECT_EQ(dir.read("r.txt"), records);
  ASSERT_FALSE(shown.err.empty());
  EXPECT_EQ(shown.err.back(), '\n');
  std::size_t lines = 0;
  for (std::size_t at = 0; at < shown.err.size(); at = shown.err.find('\n', at) + 1, ++lines) {
    const std::string line = shown.err.substr(at, shown.err.find('\n', at) - at);
    EXPECT_TRUE(std::regex_match(line, std::regex("quilmeran: [0-9]+ points, [0-9]+% read, "
                                                  "[0-9]+ points/s, [0-9]+:[0-9][0-9] left")))
        << line;
  }
  EXPECT_GE(lines, 1u);

  // The last of --progress and --no-progress decides.
  ProgramRun off = run_program(
      dir.path(), "", with_args({"--progress", "--no-progress", "-q", "g.txt", "p.txt", "r.txt"}));
  EXPECT_EQ(off.err, "");
  EXPECT_EQ(off.out, plain.out);
}

}  // namespace
}  // namespace quilmeran::testing
