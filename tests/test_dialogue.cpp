// The console dialogue, the opens and every end of the run, end to end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <regex>
#include <vector>

#include "console_text.hpp"
#include "run_program.hpp"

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

// The traceback names the routines that the program exports, from the report
// down to main, the most recent first, each line in its columns; a routine
// without a symbol of its own reads "Unknown", never its neighbour's name.
TEST(Dialogue, TracebackNamesTheRoutinesOfTheFailure) {
  TempFolder dir;
  dir.write("pts.txt", "1 50.3 10.2 100.0 31.0\n");
  ProgramRun run = run_program(dir.path(), "nogrid\npts.txt\n/dev/full\n");
  ASSERT_EQ(run.exit_status, 38);
  const std::string table = run.err.substr(run.err.find(TRACEBACK_HEADER) + TRACEBACK_HEADER.size());
  const std::regex line("[^ ].{16}  [0-9A-F]{8}  (.{17})     Unknown  Unknown");
  std::vector<std::string> routines;
  for (std::size_t at = 0; at < table.size();) {
    const std::size_t end = table.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    std::smatch m;
    const std::string text = table.substr(at, end - at);
    ASSERT_TRUE(std::regex_match(text, m, line)) << text;
    const std::string routine = m[1].str();
    routines.push_back(routine.substr(0, routine.find_last_not_of(' ') + 1));
    at = end + 1;
  }
  const std::vector<std::string> expected = {"report_fatal", "fail_io", "write_record",
                                             "process_points", "run_comparison", "main"};
  auto from = routines.begin();
  for (const std::string& name : expected) {
    from = std::find(from, routines.end(), name);
    ASSERT_NE(from, routines.end()) << name << " missing or out of order in\n" << table;
  }
  for (const std::string& name : routines)
    EXPECT_TRUE(name == "Unknown" || std::count(routines.begin(), routines.end(), name) == 1)
        << name << " named twice in\n" << table;
}

TEST(Dialogue, PointFileNamedAsResultFileIsASharingConflict) {
  TempFolder dir;
  const std::string points = "1 50.3 10.2 100.0 31.0\n";
  dir.write("pts.txt", points);
  ProgramRun run = run_program(dir.path(), "nogrid\npts.txt\n./pts.txt\n");
  EXPECT_EQ(run.exit_status, 30);
  EXPECT_EQ(run.err.substr(0, run.err.find("Image")),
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
  // With no points nothing is written, so the read-only file is no error.
  run = run_program(dir.path(), "nogrid\nempty.txt\nout.txt\n", as_unprivileged());
  EXPECT_EQ(run.exit_status, 29) << run.err;
  EXPECT_EQ(run.err.find("(47)"), std::string::npos) << run.err;
}

TEST(Dialogue, FullDiskEndsTheRunWithAWriteError) {
  TempFolder dir;
  dir.write("pts.txt", "1 50.3 10.2 100.0 31.0\n");
  ProgramRun run = run_program(dir.path(), "nogrid\npts.txt\n/dev/full\n");
  EXPECT_EQ(run.exit_status, 38);
  EXPECT_EQ(run.err.substr(0, run.err.find("Image")),
            "quilmeran: No space left on device\n"
            "quilmeran: severe (38): error during write, unit 22, file /dev/full\n");
}

TEST(Dialogue, ResultFileReplacesALongerOldFile) {
  TempFolder dir;
  dir.write("pts.txt", "1 50.3 10.2 100.0 31.0\n");
  dir.write("out.txt", std::string(1000, 'x'));
  ProgramRun run = run_program(dir.path(), "nogrid\npts.txt\nout.txt\n");
  EXPECT_EQ(run.exit_status, 29) << run.err;
  EXPECT_EQ(dir.read("out.txt").size(), 69u);
  // With no points an existing file keeps its content.
  dir.write("empty.txt", "");
  run = run_program(dir.path(), "nogrid\nempty.txt\nout.txt\n");
  EXPECT_EQ(dir.read("out.txt").size(), 69u);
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
