// The manual page: it renders cleanly and names what the program prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "console_text.hpp"
#include "runtime/fatal_report.hpp"
#include "shell_command.hpp"
#include "run_program.hpp"
#include "io/unit.hpp"

namespace quilmeran::testing {
namespace {

const std::filesystem::path PAGE = std::filesystem::path(QUILMERAN_SOURCE_DIR) / "doc" / "quilmeran.1";

// The page as plain text, every paragraph on one line, so that a message
// text is found whole wherever the page would have broken it.
std::string rendered_page(const std::filesystem::path& page = PAGE) {
  TempFolder scratch;
  CommandResult r = run_command("groff -man -Tascii -P-cbou -rLL=20000n " +
                                    shell_quoted(page.string()),
                                scratch.path());
  EXPECT_EQ(r.exit_status, 0) << r.err;
  return r.out;
}

class ManualPage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_program("groff")) GTEST_SKIP() << "groff is not installed";
  }
};

// The three commands' pages render cleanly, and each points to the two
// others, which the installed commands have no other way to find.
TEST_F(ManualPage, EveryPageRendersWithoutWarningsAndNamesTheOthers) {
  const char* const commands[] = {"quilmeran", "quilmeran-report", "quilmeran-grid"};
  for (const char* command : commands) {
    const std::filesystem::path page = PAGE.parent_path() / (std::string(command) + ".1");
    TempFolder scratch;
    CommandResult r = run_command("groff -ww -man -z " + shell_quoted(page.string()), scratch.path());
    EXPECT_EQ(r.exit_status, 0) << command;
    EXPECT_EQ(r.err, "") << command;
    const std::string text = rendered_page(page);
    const std::string see_also = text.substr(std::min(text.find("SEE ALSO"), text.size()));
    for (const char* other : commands) {
      if (other == command) continue;
      EXPECT_NE(see_also.find(std::string(other) + "(1)"), std::string::npos)
          << command << " does not name " << other;
    }
  }
}

TEST_F(ManualPage, ShowsTheVersionOfTheProgram) {
  const std::string page = slurp(PAGE);
  const std::string title = page.substr(0, page.find('\n'));
  EXPECT_NE(title.find("\"quilmeran " QUILMERAN_VERSION "\""), std::string::npos) << title;
  EXPECT_NE(rendered_page().find("\"quilmeran " QUILMERAN_VERSION "\""), std::string::npos);
}

// Every message that a run can write, as the program writes it: the page
// must not drift from the catalogue or from the console texts.
TEST_F(ManualPage, QuotesEveryMessageExactly) {
  const std::string page = rendered_page();
  for (std::int32_t number : {ERR_PERMISSION, ERR_REWIND, ERR_RECORD_TOO_LONG, ERR_END_OF_FILE,
                              ERR_CLOSE, ERR_FILE_NOT_FOUND, ERR_OPEN_FAILURE, ERR_WRITE, ERR_READ,
                              ERR_NO_MEMORY, ERR_NO_DEVICE, ERR_FILE_NAME, ERR_WRITE_READONLY,
                              ERR_SYNTAX, ERR_INPUT_CONVERSION, ERR_RECORD_OVERFLOW}) {
    // The page writes the unit number as n and the file name as name.
    std::string text(error_message(number));
    text = std::regex_replace(text, std::regex("%d"), "n");
    text = std::regex_replace(text, std::regex("%s"), "name");
    EXPECT_NE(page.find(text), std::string::npos) << number << ": " << text;
  }
  const std::string texts[] = {
      "quilmeran: error (200): program aborting due to control-C event",
      "quilmeran: unknown option '-x'; see 'quilmeran --help'",
      "quilmeran: three file names wanted (GRID POINTS RESULT), 2 given; see 'quilmeran --help'",
      "quilmeran: cannot open grid file 'g.txt': No such file or directory",
      "quilmeran: cannot open point file 'p.txt': No such file or directory",
      "quilmeran: the result file is the grid file",
      "quilmeran: the result file is the file of standard input",
      "quilmeran: the result file is the file of standard output",
      "quilmeran: the result file is the file of standard error",
      "have no grid value and are left out of the statistics",
      "points from line 3 on are not processed",
      "quilmeran: warning: point 7 takes its values from lines 9 to 10",
      "quilmeran: warning: line 9 holds more than the five values of point 7; the rest of the "
      "line is not read",
      "quilmeran: pts.txt:1: not a point (five numbers: id lat lon height observed): "
      "\"id lat lon h N\"",
      "quilmeran: 12 lines of pts.txt are not points and were skipped",
      "quilmeran: --missing-nodes renormalise goes with --interpolation bilinear only, not with "
      "bicubic; see 'quilmeran --help'",
      "quilmeran: the result file cannot be - (standard output): it is read back for the "
      "statistics, so it must be a file; see 'quilmeran --help'",
      " Error occured opening file ",
      " Error opening file, press any key to exit",
      "Image              PC        Routine            Line        Source",
      " *********    PROGRAM QUILMERAN     *******",
      " * Interpolates values from zelmorin-grid *",
      GRID_PROMPT,
      POINT_PROMPT,
      RESULT_PROMPT,
      " Statistics of geoid differences",
      "   npnts       min       max        av       sig       rms",
  };
  for (const std::string& text : texts) EXPECT_NE(page.find(text), std::string::npos) << text;
}

// Every form of the command line and every option that --help lists, and
// the sections a manual page is looked up by.
TEST_F(ManualPage, DescribesEveryFormAndOption) {
  const std::string page = rendered_page();
  for (const char* text :
       {"quilmeran [OPTIONS] [--] GRID POINTS RESULT", "quilmeran [OPTIONS]",
        "quilmeran -h | --help | -V | --version", "-q, --quiet", "--progress", "--no-progress",
        "--strict", "--wrap-longitudes", "--interpolation METHOD", "--missing-nodes MODE",
        "-h, --help", "-V, --version", "POINTS may be - for standard input", "SEE ALSO",
        "REPORTING BUGS", "Ctrl-C (SIGINT)", "Ctrl-\\ (SIGQUIT"})
    EXPECT_NE(page.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace quilmeran::testing
