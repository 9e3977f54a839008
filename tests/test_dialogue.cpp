// The console dialogue, the opens and every end of the run, end to end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <regex>
#include <vector>

#include "console_text.hpp"
#include "output_checks.hpp"
#include "run_program.hpp"
#include "shell_command.hpp"

namespace quilmeran::testing {
namespace {

const std::string TRACEBACK_HEADER =
    "Image              PC        Routine            Line        Source             \n";

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

TEST(Dialogue, FullRunWritesTheExactConsoleBytes) {
  TempFolder dir;
  dir.write("grid.txt", SMALL_GRID);
  dir.write("pts.txt", "1 50.3 10.2 100.0 31.0\n2 50.7 10.3 10 31.5\n");
  ProgramRun run = run_program(dir.path(), "grid.txt\npts.txt\nout.txt\n");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, BANNER + GRID_PROMPT + POINT_PROMPT + RESULT_PROMPT + STATISTICS_HEAD +
                         "       2     0.352     0.420     0.386     0.048     0.387\r\n");
}

TEST(Dialogue, MissingGridFileGoesOnWithoutGrid) {
  TempFolder dir;
  dir.write("pts.txt", "1 50.3 10.2 100.0 31.0\n");
  ProgramRun run = run_program(dir.path(), "nogrid12\npts.txt\nout.txt\n");
  // Records of -999.990 are no success: the open's error number says so.
  EXPECT_EQ(run.exit_status, 29) << run.err;
  const std::string message = " Error occured opening file nogrid12" + std::string(42, ' ') + "\r\n";
  EXPECT_EQ(run.out.substr(0, BANNER.size() + GRID_PROMPT.size() + message.size() +
                                  POINT_PROMPT.size()),
            BANNER + GRID_PROMPT + message + POINT_PROMPT);
  EXPECT_EQ(dir.read("out.txt").substr(59), "-999.990\r\n");
}

TEST(Dialogue, LongGridFileNameIsShownWhole) {
  TempFolder dir;
  dir.write("pts.txt", "");
  const std::string name(70, 'g');
  ProgramRun run = run_program(dir.path(), name + "\npts.txt\nout.txt\n");
  EXPECT_NE(run.out.find(" Error occured opening file " + name + "\r\n"), std::string::npos);
}

TEST(Dialogue, MissingPointFileWaitsForAValueThenEnds) {
  TempFolder dir;
  // Empty and blank lines do not end the wait; the letter does.
  ProgramRun run = run_program(dir.path(), "nogrid\nnopoints\n\n   \ny\n");
  EXPECT_EQ(run.exit_status, 29) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string grid_message = " Error occured opening file nogrid" + std::string(44, ' ') + "\r\n";
  EXPECT_EQ(run.out, BANNER + GRID_PROMPT + grid_message + POINT_PROMPT +
                         " Error opening file, press any key to exit \r\n");
}

TEST(Dialogue, MissingPointFileAndInputEndingDuringTheWait) {
  TempFolder dir;
  ProgramRun run = run_program(dir.path(), "nogrid\nnopoints\n\n");
  EXPECT_EQ(run.exit_status, 24);
  EXPECT_EQ(first_line(run.err), "quilmeran: severe (24): end-of-file during read, unit -4, file CONIN$\n");
}

TEST(Dialogue, EndOfInputWhileANameIsRead) {
  TempFolder dir;
  for (const std::string input : {"", "grid.txt\n", "g\np\n"}) {
    ProgramRun run = run_program(dir.path(), input);
    EXPECT_EQ(run.exit_status, 24) << input;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1 + TRACEBACK_HEADER.size()),
              "quilmeran: severe (24): end-of-file during read, unit -4, file CONIN$\n" +
                  TRACEBACK_HEADER);
  }
}

TEST(Dialogue, ResultFileInAMissingFolder) {
  TempFolder dir;
  dir.write("pts.txt", "1 50.3 10.2 100.0 31.0\n");
  ProgramRun run = run_program(dir.path(), "nogrid\npts.txt\n  new/out.txt\n");
  EXPECT_EQ(run.exit_status, 29);
  EXPECT_EQ(first_line(run.err), "quilmeran: severe (29): file not found, unit 22, file " +
                                     (dir.path() / "new/out.txt").string() + "\n");
  EXPECT_EQ(run.out.find("Statistics"), std::string::npos);
}

// A line of a fatal report's traceback: the file of the code and the routine.
struct TracebackLine {
  std::string image, routine;
};

// The lines of a fatal report's traceback, each checked against the table's
// columns.
std::vector<TracebackLine> traceback_lines(const std::string& err) {
  const std::size_t header = err.find(TRACEBACK_HEADER);
  EXPECT_NE(header, std::string::npos) << err;
  if (header == std::string::npos) return {};
  const std::string table = err.substr(header + TRACEBACK_HEADER.size());
  const std::regex line("([^ ].{16})  [0-9A-F]{8}  (.{17})     Unknown  Unknown");
  const auto trimmed = [](const std::string& column) {
    return column.substr(0, column.find_last_not_of(' ') + 1);
  };
  std::vector<TracebackLine> lines;
  for (std::size_t at = 0; at < table.size();) {
    const std::size_t end = table.find('\n', at);
    EXPECT_NE(end, std::string::npos) << table;
    if (end == std::string::npos) break;
    std::smatch m;
    const std::string text = table.substr(at, end - at);
    EXPECT_TRUE(std::regex_match(text, m, line)) << text;
    if (!m.empty()) lines.push_back({trimmed(m[1].str()), trimmed(m[2].str())});
    at = end + 1;
  }
  return lines;
}

using LineAt = std::vector<TracebackLine>::const_iterator;

// The first line from `from` on that names `routine`, or the end.
LineAt find_routine(const std::vector<TracebackLine>& lines, LineAt from, const std::string& routine) {
  return std::find_if(from, lines.end(), [&](const TracebackLine& l) { return l.routine == routine; });
}

// The traceback names the program's routines, from the one that takes the
// traceback where the failure happened down to main, the most recent first:
// the exported ones from the dynamic symbols, the ones local to their file
// (the point loop's writer) from the executable's own symbol table. A
// routine without a symbol reads "Unknown", never its neighbour's name.
TEST(Dialogue, TracebackNamesTheRoutinesOfTheFailure) {
  TempFolder dir;
  if (const std::string why = make_full_device(dir.path() / "full"); !why.empty()) GTEST_SKIP() << why;
  dir.write("pts.txt", "1 50.3 10.2 100.0 31.0\n");
  ProgramRun run = run_program(dir.path(), "nogrid\npts.txt\nfull\n");
  ASSERT_EQ(run.exit_status, 38);
  const std::vector<TracebackLine> lines = traceback_lines(run.err);
  // (A sanitizer's own routine of the traceback may come first.)
  const auto taken = find_routine(lines, lines.begin(), "capture_traceback");
  const auto main_line = find_routine(lines, taken, "main");
  ASSERT_NE(main_line, lines.end()) << run.err;
  for (auto call = taken; call != main_line; ++call) {
    if (call->image == program_path().filename()) {
      EXPECT_NE(call->routine, "Unknown") << run.err;
    }
  }
  // (write_records hands the failure to fail_io as its last act, which
  // takes its place on the stack.)
  const std::vector<std::string> expected = {"capture_traceback", "throw_failure", "fail_io",
                                             "process_points", "run_comparison", "main"};
  auto from = lines.begin();
  for (const std::string& name : expected) {
    from = find_routine(lines, from, name);
    ASSERT_NE(from, lines.end()) << name << " missing or out of order in\n" << run.err;
  }
  for (const TracebackLine& l : lines)
    EXPECT_TRUE(l.routine == "Unknown" ||
                std::count_if(lines.begin(), lines.end(), [&](const TracebackLine& other) {
                  return other.routine == l.routine;
                }) == 1)
        << l.routine << " named twice in\n" << run.err;
}

// A stripped executable (as the package installs it) has no table of its
// own: its local routines read "Unknown", and the exported ones keep their
// names.
TEST(Dialogue, TracebackOfAStrippedProgram) {
  if (!have_program("strip")) GTEST_SKIP() << "strip is not installed";
  TempFolder dir;
  if (const std::string why = make_full_device(dir.path() / "full"); !why.empty()) GTEST_SKIP() << why;
  const std::filesystem::path stripped = dir.path() / "stripped";
  std::filesystem::copy_file(program_path(), stripped);
  const CommandResult strip = run_command("strip " + shell_quoted(stripped.string()), dir.path());
  ASSERT_EQ(strip.exit_status, 0) << strip.err;
  dir.write("pts.txt", "1 50.3 10.2 100.0 31.0\n");
  RunOptions options;
  options.program = stripped;
  ProgramRun run = run_program(dir.path(), "nogrid\npts.txt\nfull\n", options);
  ASSERT_EQ(run.exit_status, 38);
  const std::vector<TracebackLine> lines = traceback_lines(run.err);
  const auto taken = find_routine(lines, lines.begin(), "capture_traceback");
  ASSERT_NE(taken, lines.end()) << run.err;
  EXPECT_EQ(taken->image, "stripped") << run.err;
  ASSERT_GE(lines.end() - taken, 3) << run.err;
  EXPECT_EQ(taken[1].routine, "throw_failure") << run.err;
  EXPECT_EQ(taken[2].routine, "fail_io") << run.err;
  // The point loop's writer, local to its file, has no name left.
  const auto loop = find_routine(lines, taken, "process_points");
  ASSERT_NE(loop, lines.end()) << run.err;
  EXPECT_TRUE(std::any_of(taken, loop, [](const TracebackLine& l) {
    return l.image == "stripped" && l.routine == "Unknown";
  })) << run.err;
}

TEST(Dialogue, PointFileNamedAsResultFileIsASharingConflict) {
  TempFolder dir;
  const std::string points = "1 50.3 10.2 100.0 31.0\n";
  dir.write("pts.txt", points);
  ProgramRun run = run_program(dir.path(), "nogrid\npts.txt\n./pts.txt\n");
  EXPECT_EQ(run.exit_status, 30);
  EXPECT_EQ(before_traceback(run.err),
            "quilmeran: Resource temporarily unavailable\n"
            "quilmeran: severe (30): open failure, unit 22, file " +
                (dir.path() / "pts.txt").string() + "\n");
  EXPECT_EQ(dir.read("pts.txt"), points);
}

TEST(Dialogue, ReadOnlyResultFile) {
  TempFolder dir;
  ::chmod(dir.path().c_str(), 0777);
  dir.write("pts.txt", "1 50.3 10.2 100.0 31.0\n");
  dir.write("empty.txt", "");
  dir.write("out.txt", "old\r\n");
  ::chmod((dir.path() / "out.txt").c_str(), 0444);
  if (const std::string why = cannot_run_unprivileged(dir.path()); !why.empty()) GTEST_SKIP() << why;
  ProgramRun run = run_program(dir.path(), "nogrid\npts.txt\nout.txt\n", as_unprivileged());
  EXPECT_EQ(run.exit_status, 47);
  EXPECT_EQ(first_line(run.err),
            "quilmeran: severe (47): write to READONLY file, unit 22, file " +
                (dir.path() / "out.txt").string() + "\n");
  EXPECT_EQ(dir.read("out.txt"), "old\r\n");
  // With no points the old content cannot be cut away: the same failure,
  // rather than an old result taken for the new one.
  run = run_program(dir.path(), "nogrid\nempty.txt\nout.txt\n", as_unprivileged());
  EXPECT_EQ(run.exit_status, 47) << run.err;
  EXPECT_EQ(first_line(run.err),
            "quilmeran: severe (47): write to READONLY file, unit 22, file " +
                (dir.path() / "out.txt").string() + "\n");
  EXPECT_EQ(dir.read("out.txt"), "old\r\n");
  // An empty read-only file already holds what the run wrote: nothing.
  dir.write("none.txt", "");
  ::chmod((dir.path() / "none.txt").c_str(), 0444);
  run = run_program(dir.path(), "nogrid\nempty.txt\nnone.txt\n", as_unprivileged());
  EXPECT_EQ(run.exit_status, 29) << run.err;
  EXPECT_EQ(run.err.find("(47)"), std::string::npos) << run.err;
}

TEST(Dialogue, FullDiskEndsTheRunWithAWriteError) {
  TempFolder dir;
  const std::filesystem::path full = dir.path() / "full";
  if (const std::string why = make_full_device(full); !why.empty()) GTEST_SKIP() << why;
  dir.write("pts.txt", "1 50.3 10.2 100.0 31.0\n");
  ProgramRun run = run_program(dir.path(), "nogrid\npts.txt\nfull\n");
  EXPECT_EQ(run.exit_status, 38);
  EXPECT_EQ(before_traceback(run.err),
            "quilmeran: No space left on device\n"
            "quilmeran: severe (38): error during write, unit 22, file " + full.string() + "\n");
}

TEST(Dialogue, ResultFileReplacesALongerOldFile) {
  TempFolder dir;
  dir.write("pts.txt", "1 50.3 10.2 100.0 31.0\n");
  dir.write("out.txt", std::string(1000, 'x'));
  ProgramRun run = run_program(dir.path(), "nogrid\npts.txt\nout.txt\n");
  EXPECT_EQ(run.exit_status, 29) << run.err;
  EXPECT_EQ(dir.read("out.txt").size(), 69u);
  // With no points it holds what the run wrote: nothing.
  dir.write("empty.txt", "");
  run = run_program(dir.path(), "nogrid\nempty.txt\nout.txt\n");
  EXPECT_EQ(dir.read("out.txt").size(), 0u);
}

TEST(Dialogue, DeviceNamesConnectTheConsole) {
  TempFolder dir;
  dir.write("pts.txt", "1 50.3 10.2 100.0 31.0\n");
  ProgramRun run = run_program(dir.path(), "nogrid\npts.txt\ncon.txt\n");
  EXPECT_NE(run.out.find(RESULT_PROMPT + "     1  50.30000000"), std::string::npos);
  EXPECT_FALSE(dir.exists("con.txt"));
  // The console cannot be rewound to read the differences back.
  EXPECT_EQ(run.exit_status, 20);
  EXPECT_EQ(first_line(run.err.substr(run.err.find('\n') + 1)),
            "quilmeran: severe (20): REWIND error, unit 22, file CON\n");
  // The null device gives nothing back.
  run = run_program(dir.path(), "nogrid\npts.txt\nNUL\n");
  EXPECT_EQ(first_line(run.err), "quilmeran: severe (24): end-of-file during read, unit 22, file NUL\n");
  // Points from standard input follow the answers there.
  run = run_program(dir.path(), "nogrid\nCONIN$\nout.txt\n1 50.3 10.2 100.0 31.0\n2 0 0 0 0\n");
  EXPECT_EQ(run.exit_status, 29) << run.err;
  EXPECT_EQ(dir.read("out.txt").size(), 2u * 69);
  // Names that are devices elsewhere are ordinary files here.
  run = run_program(dir.path(), "nogrid\npts.txt\nERR.txt\n");
  EXPECT_TRUE(dir.exists("ERR.txt"));
}

TEST(Dialogue, ConsoleInterruptAtAPromptEndsTheRun) {
  TempFolder dir;
  struct Case {
    int signal;
    const char* event;
  } cases[] = {{SIGINT, "control-C"}, {SIGQUIT, "control-BREAK"}, {SIGHUP, "window-CLOSE"}};
  for (const Case& c : cases) {
    ProgramRun run = run_program(dir.path(), "nogrid\n",
                                 interrupted_at(c.signal, POINT_PROMPT));
    // An interrupted run does not report success: 128 plus the signal.
    EXPECT_EQ(run.exit_status, 128 + c.signal) << c.event;
    EXPECT_EQ(run.err, std::string("quilmeran: error (200): program aborting due to ") + c.event +
                           " event\n");
  }
}

}  // namespace
}  // namespace quilmeran::testing
