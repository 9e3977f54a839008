// A result file that is a file the run already holds (the grid file, standard
// input read as points, the files that standard output and standard error
// write to) is refused before a byte is written, end to end through the real
// program with the shell's own redirections.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console_text.hpp"
#include "run_program.hpp"
#include "shell_command.hpp"

namespace quilmeran::testing {
namespace {

const std::string& POINTS = SMALL_POINTS;
const std::string& RECORDS = SMALL_RECORDS;
const std::string OLD_RESULTS = "old results\r\n";

// Standard error up to the traceback, which is left out of the comparisons.

struct Row {
  const char* name;
  std::string command;  // a shell command line in the folder; "$Q" is the program
  int status;
  std::string err;     // standard error before the traceback; %F: the folder
  std::string victim;  // the file that the row looks at afterwards; none when empty
  std::string after;   // its content before the traceback; %O: its content before the run
};

// The refusal's two lines for a result file reported as `name`.
std::string refused(const std::string& what, const std::string& name) {
  return "quilmeran: the result file is " + what +
         "\nquilmeran: severe (30): open failure, unit 22, file " + name + "\n";
}

std::string replaced(std::string text, const std::string& mark, const std::string& by) {
  for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), by);
  return text;
}

// Runs each row in a fresh folder with the grid g.txt, the points p.txt, old
// results in o.txt and e.txt, and the dialogue's answers.
void expect_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    TempFolder dir;
    dir.write("g.txt", SMALL_GRID);
    dir.write("p.txt", POINTS);
    dir.write("o.txt", OLD_RESULTS);
    dir.write("e.txt", OLD_RESULTS);
    dir.write("answers-grid.txt", "g.txt\np.txt\ng.txt\n");
    dir.write("answers-out.txt", "g.txt\np.txt\no.txt\n");
    dir.write("in.txt", "g.txt\nCONIN$\nin.txt\n" + POINTS);
    const std::string old = row.victim.empty() ? "" : dir.read(row.victim);
    const CommandResult r =
        run_command("Q=" + shell_quoted(program_path().string()) + "; " + row.command, dir.path());
    const std::string folder = dir.path().string();
    EXPECT_EQ(r.exit_status, row.status) << row.name << "\n" << r.err;
    EXPECT_EQ(before_traceback(r.err), replaced(row.err, "%F", folder)) << row.name;
    if (!row.victim.empty()) {
      EXPECT_EQ(before_traceback(dir.read(row.victim)),
                replaced(replaced(row.after, "%O", old), "%F", folder))
          << row.name;
    }
  }
}

TEST(HeldResultFile, IsRefusedBeforeAByteIsWritten) {
  const std::string grid = refused("the grid file", "%F/g.txt");
  const std::string input = "the file of standard input";
  const std::string output = "the file of standard output";
  const std::string error = "the file of standard error";
  expect_rows({
      // Regression: the grid was overwritten by the records, under any name.
      {"grid by its name", R"("$Q" -q g.txt p.txt g.txt)", 30, grid, "g.txt", "%O"},
      {"grid by a symbolic link", R"(ln -s g.txt link && "$Q" -q g.txt p.txt link)", 30,
       refused("the grid file", "%F/link"), "g.txt", "%O"},
      {"grid by a hard link", R"(ln g.txt hard && "$Q" -q g.txt p.txt hard)", 30,
       refused("the grid file", "%F/hard"), "g.txt", "%O"},
      {"grid read through a link", R"(ln -s g.txt link && "$Q" -q link p.txt ./g.txt)", 30, grid,
       "g.txt", "%O"},
      // Regression: the points read from standard input were overwritten.
      {"standard input read as points", R"("$Q" -q g.txt - p.txt < p.txt)", 30,
       refused(input, "%F/p.txt"), "p.txt", "%O"},
      {"standard input by a hard link", R"(ln p.txt hard && "$Q" -q g.txt - hard < p.txt)", 30,
       refused(input, "%F/hard"), "p.txt", "%O"},
      // Regression: the statistics lines overwrote the first records.
      {"standard output", R"("$Q" -q g.txt p.txt o.txt >> o.txt)", 30, refused(output, "%F/o.txt"),
       "o.txt", "%O"},
      {"standard output by its descriptor", R"("$Q" -q g.txt p.txt /proc/self/fd/1 >> o.txt)",
       30, refused(output, "/proc/self/fd/1"), "o.txt", "%O"},
      {"standard output by the device name", R"("$Q" -q g.txt p.txt CON >> o.txt)", 30,
       refused(output, "CON"), "o.txt",
       "%O"},
      // Regression: the note about points without a grid value overwrote a record.
      {"standard error", R"("$Q" -q g.txt p.txt e.txt 2>> e.txt)", 30, "", "e.txt",
       "%O" + refused(error, "%F/e.txt")},
      // When two apply, the first in the order grid, input, output, error.
      {"grid before standard output", R"("$Q" -q g.txt p.txt g.txt >> g.txt)", 30, grid, "g.txt",
       "%O"},
      {"grid before standard error", R"("$Q" -q g.txt p.txt g.txt 2>> g.txt)", 30, "", "g.txt",
       "%O" + grid},
      {"standard input before standard output", R"("$Q" -q g.txt - p.txt < p.txt >> p.txt)", 30,
       refused(input, "%F/p.txt"), "p.txt", "%O"},
      {"standard output before standard error", R"("$Q" -q g.txt p.txt o.txt >> o.txt 2>&1)", 30,
       "", "o.txt", "%O" + refused(output, "%F/o.txt")},
      // The dialogue, the answers typed.
      {"dialogue: grid", R"("$Q" < answers-grid.txt)", 30, grid, "g.txt", "%O"},
      {"dialogue: points from standard input", R"("$Q" < in.txt)", 30, refused(input, "%F/in.txt"),
       "in.txt", "%O"},
      {"dialogue: standard output", R"("$Q" < answers-out.txt >> o.txt)", 30,
       refused(output, "%F/o.txt"), "o.txt", "%O" + BANNER + GRID_PROMPT + POINT_PROMPT + RESULT_PROMPT},
      // What the run does not hold is written as before.
      {"standard input not read as points", R"("$Q" -q g.txt p.txt o.txt < o.txt)", 0, "",
       "o.txt", RECORDS},
      {"a copy of the grid", R"(cp g.txt copy.txt && "$Q" -q g.txt p.txt copy.txt)", 0, "",
       "copy.txt", RECORDS},
      // Regression: the grid file closed after its load and replaced under its
      // name (the answers typed meanwhile) handed its inode on to the new
      // result file, which then passed for the grid file.
      {"the grid file replaced while the dialogue waits for the result file's name",
       R"(mkfifo a; s=0; for i in 1 2 3 4 5; do
            "$Q" < a > out$i 2> err$i & pid=$!; exec 3> a; printf 'g.txt\np.txt\n' >&3
            until grep -qs output-file out$i; do sleep 0.01; done
            cp g.txt new.txt; mv new.txt g.txt; printf 'r%s.txt\n' $i >&3; exec 3>&-
            wait $pid || { s=$?; cat err$i >&2; }
          done; exit $s)",
       0, "", "r5.txt", RECORDS},
      // A pipe is no file to lose: the records go through it, and the
      // statistics cannot read them back, as from any pipe.
      {"a pipe as standard output and result",
       R"(mkfifo f && { cat f > piped.txt & } && "$Q" -q g.txt p.txt f > f; s=$?; wait; exit $s)",
       20, "quilmeran: Illegal seek\nquilmeran: severe (20): REWIND error, unit 22, file %F/f\n",
       "piped.txt", RECORDS},
  });
}

// A device is no file to lose either. The node is made in the folder.
TEST(HeldResultFile, ADeviceAsStandardOutputAndResultIsWritten) {
  TempFolder probe;
  if (run_command("mknod n c 1 3", probe.path()).exit_status != 0)
    GTEST_SKIP() << "device nodes cannot be made here (mknod needs the privilege)";
  expect_rows({
      {"the null device as standard output and result",
       R"(mknod n c 1 3 && "$Q" -q g.txt p.txt n > n; s=$?; test -c n || s=99; exit $s)", 24,
       "quilmeran: severe (24): end-of-file during read, unit 22, file %F/n\n", "", ""},
  });
}

}  // namespace
}  // namespace quilmeran::testing
