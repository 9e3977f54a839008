// The bash completions of the three commands, as installed side by side in a
// folder (whose name has a blank), each loaded alone in a fresh shell and
// its function called as bash calls it: options for a word beginning with -,
// the companions' subcommands and their options, file names where a file is
// wanted, nothing where the value is the user's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_program.hpp"
#include "shell_command.hpp"

namespace quilmeran::testing {
namespace {

namespace fs = std::filesystem;

// Each table row is a command line cut off at the cursor. The test lays out a folder of completion
// scripts and a work folder of sample files, then passes each row to complete(), which builds a
// bash script, runs it in a new shell and returns the sorted candidates for an exact comparison.
// No shell state passes from one row to the next, so the rows can stand in any order.
const char* const COMMANDS[] = {"quilmeran", "quilmeran-report", "quilmeran-grid"};

// The completions offered for the last of `words` after `command`, one to a
// line, sorted: the command's file is sourced as bash-completion loads it,
// and the function that `complete -p` names is called with the command, the
// word and the word before it, COMP_WORDS, COMP_CWORD, COMP_LINE and
// COMP_POINT set.
std::string complete(const fs::path& completions, const fs::path& work, const std::string& command,
                     const std::vector<std::string>& words) {
  // Holds the words unquoted, as COMP_LINE, while COMP_WORDS gets them quoted. An empty last word
  // leaves a trailing blank, as when the cursor stands after a finished word.
  std::string line = command;
  std::string script = "source " + shell_quoted((completions / command).string()) +
                       " || exit 1; COMP_WORDS=(" + shell_quoted(command);
  for (const std::string& w : words) {
    script.append(" ").append(shell_quoted(w));
    line.append(" ").append(w);
  }
  // The command itself is element 0, so the count of words is the index of the last one: {"-q",
  // "--v"} gives 2, with "-q" as the word before. At least one word is needed, or that index would
  // be -1.
  script.append("); COMP_CWORD=").append(std::to_string(words.size()));
  script.append("; COMP_LINE=").append(shell_quoted(line));
  script.append("; COMP_POINT=${#COMP_LINE}; COMP_TYPE=9; COMP_KEY=9");
  // An assignment takes the status of its command substitution, so a script that registered
  // nothing for the command ends here with 1.
  script.append("; completion=$(complete -p ").append(shell_quoted(command)).append(") || exit 1");
  // Cuts everything up to "-F ", then everything from the next blank: "complete -F _f cmd" leaves
  // "_f".
  script.append("; f=${completion#*-F }; f=${f%% *}");
  // Called in this shell and not in a substitution, since COMPREPLY would be lost with a subshell.
  script.append("; \"$f\" \"${COMP_WORDS[0]}\" \"${COMP_WORDS[COMP_CWORD]}\"");
  script.append(" \"${COMP_WORDS[COMP_CWORD-1]}\" || exit 1");
  // One printf for each element keeps a name with a blank on one line and prints nothing for an
  // empty array. The C locale fixes byte order whatever the user's settings: "grid 2.txt" before
  // "grid.txt", "-V" before "-h".
  script.append("; for w in \"${COMPREPLY[@]}\"; do printf '%s\\n' \"$w\"; done | LC_ALL=C sort");
  // Kept apart from the work folder, whose entries are themselves candidates.
  TempFolder scratch;
  // The script is quoted once more because an outer shell parses this line. The cd makes relative
  // names complete against the work folder.
  CommandResult r = run_command(
      "cd " + shell_quoted(work.string()) + " && bash --norc -c " + shell_quoted(script),
      scratch.path());
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // Catches a complaint from inside the function that leaves the exit status at 0.
  EXPECT_EQ(r.err, "");
  return r.out;
}

TEST(Completion, EveryCommandItsOptionsSubcommandsAndFiles) {
  if (!have_program("bash")) GTEST_SKIP() << "bash is not installed";
  TempFolder dir;
  const fs::path completions = dir.path() / "bash completions";
  const fs::path work = dir.path() / "work";
  fs::create_directories(completions);
  fs::create_directories(work);
  for (const char* command : COMMANDS)
    fs::copy_file(fs::path(QUILMERAN_SOURCE_DIR) / "completion" / command, completions / command);
  // "-x" shows whether a word beginning with - is taken as a file name, as after "--" or "-o";
  // "grid 2.txt" shows that a blank does not split a candidate.
  for (const char* name : {"grid.txt", "grid 2.txt", "points.txt", "-x", "model.gtx"})
    std::ofstream(work / name).put('\n');
  struct Case {
    const char* command;
    // The last word is the one completed. Earlier ones need not name existing files: r.txt is
    // never created.
    std::vector<std::string> words;
    std::string offered;
  } cases[] = {
      {"quilmeran", {"--pr"}, "--progress\n"},
      {"quilmeran", {"--no"}, "--no-progress\n"},
      {"quilmeran", {"-q", "--v"}, "--version\n"},
      {"quilmeran",
       {"-"},
       "--\n--help\n--interpolation\n--missing-nodes\n--no-progress\n--progress\n--quiet\n"
       "--strict\n--version\n--wrap-longitudes\n-V\n-h\n-q\n"},
      {"quilmeran", {"--interpolation", ""}, "bicubic\nbilinear\nbiquadratic\nnearest\n"},
      {"quilmeran", {"-q", "--interpolation", "bi"}, "bicubic\nbilinear\nbiquadratic\n"},
      {"quilmeran", {"--missing-nodes", "r"}, "renormalise\n"},
      {"quilmeran", {"--interpolation", "bicubic", "gr"}, "grid 2.txt\ngrid.txt\n"},
      {"quilmeran", {"--st"}, "--strict\n"},
      {"quilmeran", {"-q", "--wr"}, "--wrap-longitudes\n"},
      {"quilmeran", {"gr"}, "grid 2.txt\ngrid.txt\n"},
      {"quilmeran", {"-q", "grid.txt", "po"}, "points.txt\n"},
      {"quilmeran", {"--", "-"}, "-x\n"},
      {"quilmeran", {"--quiet", "--", "grid.txt", "-"}, "-x\n"},
      {"quilmeran-report", {"-"},
       "--\n--fit\n--grid\n--help\n--json\n--lines\n--no-page\n--outlier-k\n--range\n--title\n--version\n-V\n-h\n-o\n"},
      {"quilmeran-report", {"r.txt", "--fit", ""}, ""},
      {"quilmeran-report", {"r.txt", "--outlier-k", ""}, ""},
      {"quilmeran-report", {"r.txt", "--json", "po"}, "points.txt\n"},
      {"quilmeran-report", {"r.txt", "--no"}, "--no-page\n"},
      {"quilmeran-report", {"r.txt", "--fit", "3", "po"}, "points.txt\n"},
      {"quilmeran-report", {"r.txt", "--lines", "gr"}, "grid 2.txt\ngrid.txt\n"},
      {"quilmeran-report", {"r.txt", "--range", ""}, ""},
      {"quilmeran-report", {"po"}, "points.txt\n"},
      {"quilmeran-report", {"r.txt", "--grid", "gr"}, "grid 2.txt\ngrid.txt\n"},
      {"quilmeran-report", {"r.txt", "-o", "-"}, "-x\n"},
      {"quilmeran-report", {"r.txt", "--title", ""}, ""},
      {"quilmeran-report", {"r.txt", "--title", "-x", "--g"}, "--grid\n"},
      {"quilmeran-report", {"--", "-"}, "-x\n"},
      {"quilmeran-grid", {""}, "from-text\ninfo\nsample\nto-text\n"},
      {"quilmeran-grid", {"sample", "model.gtx", "--m"}, "--method\n--missing-nodes\n"},
      {"quilmeran-grid", {"sample", "model.gtx", "-o", "p"}, "points.txt\n"},
      {"quilmeran-grid", {"sample", "-c", ""}, ""},
      {"quilmeran-grid", {"sample", "--no-value", "N"}, ""},
      {"quilmeran-grid", {"sample", "model.gtx", "--c"}, "--columns\n--crlf\n"},
      {"quilmeran-grid", {"to"}, "to-text\n"},
      {"quilmeran-grid", {"--"}, "--help\n--version\n"},
      {"quilmeran-grid", {"-"}, "--help\n--version\n-V\n-h\n"},
      {"quilmeran-grid", {"to-text", "m"}, "model.gtx\n"},
      {"quilmeran-grid", {"to-text", "model.gtx", "-"},
       "--\n--assume-geographic\n--band\n--decimals\n--force\n--wrap\n"},
      {"quilmeran-grid", {"info", "--", "-"}, "-x\n"},
      {"quilmeran-grid", {"to-text", "--decimals", ""}, ""},
      {"quilmeran-grid", {"to-text", "--band", "1", "gr"}, "grid 2.txt\ngrid.txt\n"},
      {"quilmeran-grid", {"from-text", "grid.txt", "--"}, "--\n--format\n"},
      {"quilmeran-grid", {"from-text", "--format", "G"}, ""},
      {"quilmeran-grid", {"info", "-"}, "--\n--assume-geographic\n--band\n"},
      {"quilmeran-grid", {"info", "p"}, "points.txt\n"},
      {"quilmeran-grid", {"convert", "g"}, ""},
      {"quilmeran-grid", {"--help", ""}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(complete(completions, work, c.command, c.words), c.offered)
        << c.command << " ... '" << c.words.back() << "'";
}

}  // namespace
}  // namespace quilmeran::testing
