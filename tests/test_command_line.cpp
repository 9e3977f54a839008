// The options every command shares, end to end through the three real
// executables: -h/--help, -V/--version, --, a wrong option, and options
// after the operands, read the same way by each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_text.hpp"
#include "run_program.hpp"
#include "shell_command.hpp"

namespace quilmeran::testing {
namespace {

struct Command {
  std::string name;
  std::string executable;  // empty: not built
  std::string usage;       // the first line of its help
};

const Command QUILMERAN{"quilmeran", QUILMERAN_EXE,
                        "Usage: quilmeran [OPTIONS] GRID POINTS RESULT"};
const Command REPORT{"quilmeran-report", QUILMERAN_REPORT_EXE,
                     "Usage: quilmeran-report RESULT [RESULT-B] [-o PAGE.html] [--grid GRID]"};
#ifdef QUILMERAN_GRID_TOOL
const Command GRID{"quilmeran-grid", QUILMERAN_GRID_EXE,
                   "Usage: quilmeran-grid to-text IN OUT.txt [--decimals N] [--wrap] [--band B]"};
#else
const Command GRID{"quilmeran-grid", "", ""};
#endif

struct Row {
  std::vector<std::string> args;
  int status;
  std::string first_line;  // of standard output ("" for none)
  std::string err;
  std::string made = "";  // a file the run must have made
};

std::string help(const Command& c) { return c.usage; }
std::string version(const Command& c) { return c.name + " " QUILMERAN_VERSION; }
std::string wrong(const Command& c, const std::string& option) {
  return c.name + ": unknown option '" + option + "'; see '" + c.name + " --help'\n";
}

// Each row runs in a folder of its own with a grid (g.txt and -g.txt), a
// point file (p.txt and -p.txt) and a result file (r.txt and -r.txt).
void expect_row(const Command& command, const Row& row) {
  std::string line = shell_quoted(command.executable);
  for (const std::string& a : row.args) line.append(" ").append(shell_quoted(a));
  TempFolder dir;
  for (const char* name : {"g.txt", "-g.txt"}) dir.write(name, SMALL_GRID);
  for (const char* name : {"p.txt", "-p.txt"}) dir.write(name, SMALL_POINTS);
  for (const char* name : {"r.txt", "-r.txt"}) dir.write(name, SMALL_RECORDS);
  const CommandResult r = run_command(line, dir.path());
  EXPECT_EQ(r.exit_status, row.status) << line << "\n" << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), row.first_line) << line;
  EXPECT_EQ(r.err, row.err) << line;
  if (!row.made.empty()) {
    EXPECT_TRUE(dir.exists(row.made)) << line << ": no " << row.made;
  }
}

// The rows of every command, then those of its own operands: options after
// them, as getopt takes them, and -- before one that begins with -.
void expect_rows(const Command& c, const std::vector<Row>& own) {
  std::vector<Row> rows;
  for (const char* h : {"-h", "--help"}) rows.push_back({{h}, 0, help(c), ""});
  for (const char* v : {"-V", "--version"}) rows.push_back({{v}, 0, version(c), ""});
  for (const char* x : {"-x", "--nope"}) rows.push_back({{x}, 2, "", wrong(c, x)});
  // A wrong option wins over help and version, before or after them.
  rows.push_back({{"--help", "-x"}, 2, "", wrong(c, "-x")});
  rows.push_back({{"--nope", "-V"}, 2, "", wrong(c, "--nope")});
  rows.insert(rows.end(), own.begin(), own.end());
  for (const Row& row : rows) expect_row(c, row);
}

const std::string STATISTICS_LINE = " Statistics of geoid differences \r";

TEST(SharedOptions, Quilmeran) {
  expect_rows(QUILMERAN,
              {
                  {{"g.txt", "p.txt", "r.txt", "-q"}, 0, STATISTICS_LINE, "", "r.txt"},
                  {{"g.txt", "p.txt", "r.txt", "--version"}, 0, version(QUILMERAN), ""},
                  {{"-q", "--", "g.txt", "-p.txt", "r.txt"}, 0, STATISTICS_LINE, "", "r.txt"},
              });
}

TEST(SharedOptions, QuilmeranReport) {
  expect_rows(REPORT, {
                          {{"r.txt", "--help"}, 0, help(REPORT), ""},
                          {{"r.txt", "-V"}, 0, version(REPORT), ""},
                          {{"r.txt", "-o", "p.html"}, 0, "", "", "p.html"},
                          {{"--", "-r.txt"}, 0, "", "", "-r.html"},
                      });
}

TEST(SharedOptions, QuilmeranGrid) {
  if (GRID.executable.empty()) GTEST_SKIP() << "quilmeran-grid is not built (no GDAL)";
  expect_rows(GRID, {
                        {{"info", "g.txt", "--band", "1"}, 0, "file: g.txt", ""},
                        {{"info", "g.txt", "-h"}, 0, help(GRID), ""},
                        {{"info", "--", "-g.txt"}, 0, "file: -g.txt", ""},
                        {{"--", "info", "-g.txt"}, 0, "file: -g.txt", ""},
                    });
}

}  // namespace
}  // namespace quilmeran::testing
