// The point loop and the statistics, end to end through the real program.
#include <gtest/gtest.h>

#include <filesystem>

#include "console_text.hpp"
#include "run_program.hpp"

namespace quilmeran::testing {
namespace {

// A grid of 30.0 everywhere: a point on a node interpolates to exactly 30.
const std::string FLAT_GRID =
    "50.0 51.0 10.0 11.5 0.5 0.5\n"
    "30.0 30.0 30.0 30.0\n30.0 30.0 30.0 30.0\n30.0 30.0 30.0 30.0\n";

struct Outcome {
  std::filesystem::path folder;  // where the run ran, gone after it
  ProgramRun run;
  std::string results;     // the result file
  std::string statistics;  // the console after the last prompt
};

Outcome run_on(const std::string& grid, const std::string& points) {
  TempFolder dir;
  if (!grid.empty()) dir.write("grid.txt", grid);
  dir.write("pts.txt", points);
  Outcome o;
  o.folder = dir.path();
  o.run = run_program(dir.path(), "grid.txt\npts.txt\nout.txt\n");
  o.results = dir.read("out.txt");
  std::size_t prompt = o.run.out.find(RESULT_PROMPT);
  if (prompt != std::string::npos) o.statistics = o.run.out.substr(prompt + RESULT_PROMPT.size());
  return o;
}

TEST(PointLoop, WritesTheExampleRecords) {
  Outcome o = run_on(SMALL_GRID, "1 50.3 10.2 100.0 31.0\n2 49.0 10.2 0.0 40.123\n");
  EXPECT_EQ(o.run.exit_status, 0) << o.run.err;
  EXPECT_EQ(o.results,
            "     1  50.30000000  10.20000000  100.00000   0.352  31.000  30.648\r\n"
            "     2  49.00000000  10.20000000    0.000001040.113  40.123-999.990\r\n");
}

TEST(PointLoop, PointsSpreadOverLinesAndSurplusValues) {
  Outcome o = run_on(FLAT_GRID,
                     "1 50.0 10.0\n 100.0 30.5\n"   // one point over two lines
                     "2 50.0 10.0 7 30.25 99\n"     // the sixth number is ignored
                     "3 50.0 10.0,,30.125\n");      // a null height keeps the previous one
  EXPECT_EQ(o.run.exit_status, 0) << o.run.err;
  // Read as always, with one warning for the first of them.
  EXPECT_EQ(o.run.err, "quilmeran: warning: point 1 takes its values from lines 1 to 2\n");
  EXPECT_EQ(o.results,
            "     1  50.00000000  10.00000000  100.00000   0.500  30.500  30.000\r\n"
            "     2  50.00000000  10.00000000    7.00000   0.250  30.250  30.000\r\n"
            "     3  50.00000000  10.00000000    7.00000   0.125  30.125  30.000\r\n");
}

// The loop still ends at the first unreadable point, but says where.
TEST(PointLoop, AnUnreadablePointEndsTheLoopWithAWarning) {
  struct Case {
    const char* points;
    std::size_t records;
    std::string warning;
  } cases[] = {
      {"1 50 10 0 30.1\n2 50 10 0 30.2\n3 x 10 0 30.3\n4 50 10 0 30.4\n", 2,
       "warning (59): list-directed I/O syntax error, unit 21, file %s; points from line 3 on "
       "are not processed\nquilmeran: note: --strict skips lines that are not points\n"},
      {"1 50 10 0 30.1\n\n\n2 50 10\n", 1,
       "warning (24): end-of-file during read, unit 21, file %s; points from line 4 on are not "
       "processed\n"},
      {"1 50 10 0 30.1\n2 50 10 0 1-2-3\n", 1,
       "warning (64): input conversion error, unit 21, file %s; points from line 2 on are not "
       "processed\n"},
      // A plain end of the file is silent, also after blank lines or Ctrl-Z.
      {"1 50 10 0 30.1\n\n  \n", 1, ""},
      {"1 50 10 0 30.1\n\x1a\n2 50 10 0 30.1\n", 1, ""},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    dir.write("grid.txt", FLAT_GRID);
    dir.write("pts.txt", c.points);
    ProgramRun run = run_program(dir.path(), "grid.txt\npts.txt\nout.txt\n");
    EXPECT_EQ(run.exit_status, 0) << c.points;
    EXPECT_EQ(dir.read("out.txt").size(), 69 * c.records) << c.points;
    std::string expected;
    if (!c.warning.empty()) {
      expected = "quilmeran: " + c.warning;
      expected.replace(expected.find("%s"), 2, (dir.path() / "pts.txt").string());
    }
    EXPECT_EQ(run.err, expected) << c.points;
  }
}

TEST(PointLoop, WithoutGridEveryRecordIsMissing) {
  Outcome o = run_on("", "1 50.3 10.2 100.0 31.0\n2 0 0 0 -1.5\n");
  EXPECT_EQ(o.results,
            "     1  50.30000000  10.20000000  100.000001030.990  31.000-999.990\r\n"
            "     2   0.00000000   0.00000000    0.00000 998.490  -1.500-999.990\r\n");
}

TEST(Statistics, ExamplesOfTheReport) {
  struct Case {
    const char* points;
    const char* values;
  } cases[] = {
      {"1 50 10 0 30.1\n2 50 10 0 30.2\n3 50 10 0 30.6\n",
       "       3     0.100     0.600     0.300     0.265     0.370\r\n"},
      // One difference: rms is its size.
      {"1 50 10 0 29.75\n", "       1    -0.250    -0.250    -0.250     0.000     0.250\r\n"},
      // Differences enter as printed: 0.1234 and 0.1236 as 0.123 and 0.124.
      {"1 50 10 0 30.1234\n2 50 10 0 30.1236\n",
       "       2     0.123     0.124     0.123     0.001     0.124\r\n"},
      // Equal differences: the spread rounds below zero, sig shows 0.
      {"1 50 10 0 30.003\n2 50 10 0 30.003\n3 50 10 0 30.003\n",
       "       3     0.003     0.003     0.003     0.000     0.003\r\n"},
      {"", "       0 NaN       NaN       NaN       NaN       NaN      \r\n"},
  };
  for (const Case& c : cases) {
    Outcome o = run_on(FLAT_GRID, c.points);
    EXPECT_EQ(o.run.exit_status, 0) << o.run.err;
    EXPECT_EQ(o.run.err, "");
    EXPECT_EQ(o.statistics, STATISTICS_HEAD + c.values) << c.points;
  }
}

TEST(Statistics, PointsWithoutGridValueAreLeftOut) {
  Outcome o = run_on(FLAT_GRID, "1 50 10 0 30.1\n2 49 10 0 40.123\n3 50 10 0 30.5\n");
  EXPECT_EQ(o.run.err,
            "quilmeran: note: 1 of 3 points have no grid value and are left out of the statistics\n");
  EXPECT_EQ(o.statistics,
            STATISTICS_HEAD + "       2     0.100     0.500     0.300     0.283     0.361\r\n");
  EXPECT_EQ(o.results.size(), 3u * 69);

  o = run_on("", "1 50 10 0 30.1\n2 49 10 0 40.123\n");
  EXPECT_EQ(o.run.err,
            "quilmeran: note: 2 of 2 points have no grid value and are left out of the statistics\n");
  EXPECT_EQ(o.statistics,
            STATISTICS_HEAD + "       0 NaN       NaN       NaN       NaN       NaN      \r\n");
}

// A value that only rounds to -999.990 is a grid value: its record reads as
// one without, but its difference enters the statistics. Runs of such records
// and a point outside the grid between them.
TEST(Statistics, AValueThatPrintsAsMissingEntersTheStatistics) {
  const std::string grid = "50.0 51.0 10.0 11.5 0.5 0.5\n" +
                           std::string("-999.9899 -999.9899 -999.9899 -999.9899\n") +
                           "-999.9899 -999.9899 -999.9899 -999.9899\n" +
                           "-999.9899 -999.9899 -999.9899 -999.9899\n";
  Outcome o = run_on(grid, "1 50 10 0 -999.5\n2 49 10 0 40.123\n3 50 10 0 -1000\n4 50.5 10.5 0 -999\n");
  EXPECT_EQ(o.results,
            "     1  50.00000000  10.00000000    0.00000   0.490-999.500-999.990\r\n"
            "     2  49.00000000  10.00000000    0.000001040.113  40.123-999.990\r\n"
            "     3  50.00000000  10.00000000    0.00000  -0.010********-999.990\r\n"
            "     4  50.50000000  10.50000000    0.00000   0.990-999.000-999.990\r\n");
  EXPECT_EQ(o.run.err,
            "quilmeran: note: 1 of 4 points have no grid value and are left out of the statistics\n");
  EXPECT_EQ(o.statistics,
            STATISTICS_HEAD + "       3    -0.010     0.990     0.490     0.500     0.638\r\n");
}

TEST(Statistics, ADifferenceTooWideForItsFieldEndsTheRun) {
  Outcome o = run_on(FLAT_GRID, "1 50 10 0 30.1\n2 50 10 0 20000\n3 50 10 0 30.2\n");
  EXPECT_EQ(o.run.exit_status, 64);
  // The report line alone before the traceback: no platform line, since the
  // failure is the program's own reading of the record back.
  EXPECT_EQ(before_traceback(o.run.err),
            "quilmeran: warning: the difference of point 2 does not fit columns 44 to 51 of its "
            "record; it is written as asterisks and the statistics cannot read it back\n"
            "quilmeran: severe (64): input conversion error, unit 22, file " +
                (o.folder / "out.txt").string() + "\n");
  EXPECT_EQ(o.statistics, "");
  EXPECT_EQ(o.results.substr(69 + 43, 8), "********");
  EXPECT_EQ(o.results.size(), 3u * 69);
}

}  // namespace
}  // namespace quilmeran::testing
