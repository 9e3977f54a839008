// What a user reads of a run, end to end through the real program, each row
// with the names given (-q) and typed in the dialogue, which must tell the
// same: a result file that holds the run's records and no old ones, the
// warning for a record the statistics cannot read back, the root mean square
// of one difference, the seam of a wrapped grid, the hints for a header
// line, for longitudes that wrapping brings in and for a raster given as the
// grid. Then memory that runs out at any allocation of a run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console_text.hpp"
#include "run_program.hpp"

namespace quilmeran::testing {
namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool THREAD_SANITIZER = true;
#else
constexpr bool THREAD_SANITIZER = false;
#endif

// Rows at latitudes 20 to -10 by 10, columns at -180 to 180 by 90.
const std::string WORLD_GRID =
    "-10 20 -180 180 10 90\n"
    " 1  2  3  4  5\n"
    " 6  7  8  9 10\n"
    "11 12 13 14 15\n"
    "16 17 18 19 20\n";

const std::string OLD_RESULT = [] {
  std::string text;
  for (int k = 1; k <= 100; ++k)
    text += "     1  10.00000000   0.00000000    0.00000   1.000   9.000   8.000\r\n";
  return text;
}();

constexpr std::size_t RESULT_BYTES = 69;  // a record and its line end

const std::string STRICT_NOTE = "quilmeran: note: --strict skips lines that are not points\n";
const std::string HEADER_WARNING =
    "quilmeran: warning (59): list-directed I/O syntax error, unit 21, file %s/pts.txt; points "
    "from line 1 on are not processed\n";
const std::string NO_STATISTICS = "       0 NaN       NaN       NaN       NaN       NaN      \r\n";
std::string too_wide(const std::string& field, int point, int first, int last) {
  return "quilmeran: warning: the " + field + " of point " + std::to_string(point) +
         " does not fit columns " + std::to_string(first) + " to " + std::to_string(last) +
         " of its record; it is written as asterisks and the statistics cannot read it back\n";
}
const std::string UNREADABLE_RESULT =
    "quilmeran: severe (64): input conversion error, unit 22, file %s/out.txt\n";

struct Row {
  const char* name;
  std::string grid;
  std::string points;
  std::optional<std::string> old_result;  // the result file before the run
  std::vector<std::string> options;
  int status;
  std::string err;  // the report lines, tracebacks left out; %s the folder
  std::optional<std::string> result;  // none: no result file after the run
  std::string statistics;             // the values line, when printed
  bool read_only_result = false;
};

const Row ROWS[] = {
    {"a header line and no point: the old result is cut to nothing", WORLD_GRID,
     "id lat lon h N\n1 10 0 0 9\n", OLD_RESULT, {}, 0, HEADER_WARNING + STRICT_NOTE, "",
     NO_STATISTICS},
    {"an empty point file: the old result is cut to nothing", WORLD_GRID, "", OLD_RESULT, {}, 0,
     "", "", NO_STATISTICS},
    {"no point and no old result: an empty one", WORLD_GRID, "", std::nullopt, {}, 0, "", "",
     NO_STATISTICS},
    {"no point and an old result that may not be written: 47, as for a record", WORLD_GRID,
     "# nothing\n", OLD_RESULT, {"--strict"}, 47,
     "quilmeran: severe (47): write to READONLY file, unit 22, file %s/out.txt\n", OLD_RESULT,
     "", true},
    {"a seven-digit id: said at its point, once", WORLD_GRID,
     "999999 10 0 0 9\n1000000 10 0 0 9\n1000001 10 0 0 9\n", std::nullopt, {}, 64,
     too_wide("id", 2, 1, 6) + UNREADABLE_RESULT,
     "999999  10.00000000   0.00000000    0.00000   1.000   9.000   8.000\r\n"
     "******  10.00000000   0.00000000    0.00000   1.000   9.000   8.000\r\n"
     "******  10.00000000   0.00000000    0.00000   1.000   9.000   8.000\r\n",
     ""},
    {"a height too wide, after the warning of the same point", WORLD_GRID,
     "1 10 0 0 9\n2 10 0 123456 9 9\n", std::nullopt, {}, 64,
     "quilmeran: warning: line 2 holds more than the five values of point 2; the rest of the "
     "line is not read\n" +
         too_wide("height", 2, 33, 43) + UNREADABLE_RESULT,
     "     1  10.00000000   0.00000000    0.00000   1.000   9.000   8.000\r\n"
     "     2  10.00000000   0.00000000***********   1.000   9.000   8.000\r\n",
     ""},
    {"a difference too wide", WORLD_GRID, "1 10 0 0 -999\n", std::nullopt, {}, 64,
     too_wide("difference", 1, 44, 51) + UNREADABLE_RESULT,
     "     1  10.00000000   0.00000000    0.00000********-999.000   8.000\r\n", ""},
    {"an id too wide without a grid value: the statistics pass it over", WORLD_GRID,
     "1000000 80 0 0 9\n", std::nullopt, {}, 0,
     "quilmeran: note: 1 of 1 points have no grid value and are left out of the statistics\n",
     "******  80.00000000   0.00000000    0.000001008.990   9.000-999.990\r\n", NO_STATISTICS},
    {"one negative difference: rms is its size", WORLD_GRID, "1 10 0 0 -2\n", std::nullopt, {},
     0, "", "     1  10.00000000   0.00000000    0.00000 -10.000  -2.000   8.000\r\n",
     "       1   -10.000   -10.000   -10.000     0.000    10.000\r\n"},
    {"just west of the seam, wrapped: used as given", WORLD_GRID, "1 10 179.99999999999997 0 0\n",
     std::nullopt, {"--wrap-longitudes"}, 0, "",
     "     1  10.00000000 180.00000000    0.00000 -10.000   0.000  10.000\r\n",
     "       1   -10.000   -10.000   -10.000     0.000    10.000\r\n"},
    {"just west of the seam, not wrapped", WORLD_GRID, "1 10 179.99999999999997 0 0\n",
     std::nullopt, {}, 0, "",
     "     1  10.00000000 180.00000000    0.00000 -10.000   0.000  10.000\r\n",
     "       1   -10.000   -10.000   -10.000     0.000    10.000\r\n"},
    {"longitudes of 0 to 360: the hint, counting those wrapping brings in", WORLD_GRID,
     "1 10 270 0 0\n2 10 0 0 0\n3 80 270 0 0\n4 10 -90 0 0\n", std::nullopt, {}, 0,
     "quilmeran: note: 2 of 4 points have no grid value and are left out of the statistics\n"
     "quilmeran: note: 1 of them lie within 360 degrees of the grid's longitudes: "
     "--wrap-longitudes brings them in\n",
     "     1  10.00000000 270.00000000    0.00000 999.990   0.000-999.990\r\n"
     "     2  10.00000000   0.00000000    0.00000  -8.000   0.000   8.000\r\n"
     "     3  80.00000000 270.00000000    0.00000 999.990   0.000-999.990\r\n"
     "     4  10.00000000 -90.00000000    0.00000  -7.000   0.000   7.000\r\n",
     "       2    -8.000    -7.000    -7.500     0.707     7.517\r\n"},
    {"outside the grid whichever way: no hint", WORLD_GRID, "3 80 270 0 0\n", std::nullopt, {},
     0, "quilmeran: note: 1 of 1 points have no grid value and are left out of the statistics\n",
     "     3  80.00000000 270.00000000    0.00000 999.990   0.000-999.990\r\n", NO_STATISTICS},
    {"a raster given as the grid: the hint after the report", std::string("II*\0\x08\0\0\0", 8),
     "1 10 0 0 0\n", std::nullopt, {}, 59,
     "quilmeran: severe (59): list-directed I/O syntax error, unit 12, file %s/grid.txt\n"
     "quilmeran: note: grid.txt is not a text grid (it holds a NUL byte); quilmeran-grid "
     "to-text converts rasters\n",
     std::nullopt, ""},
    {"a text grid that fails to read: no hint", "-10 20 x\n", "1 10 0 0 0\n", std::nullopt, {},
     59, "quilmeran: severe (59): list-directed I/O syntax error, unit 12, file %s/grid.txt\n",
     std::nullopt, ""},
};

// The report lines of standard error: the traceback's table left out.
std::string report_lines(const std::string& err) {
  std::istringstream in(err);
  std::string kept;
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("quilmeran: ")) kept += line + "\n";
  return kept;
}

std::string with_folder(std::string text, const std::string& folder) {
  for (std::size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at))
    text.replace(at, 2, folder);
  return text;
}

TEST(UserReads, ResultsWarningsAndHintsWithTheNamesGivenAndTyped) {
  for (const Row& row : ROWS) {
    for (const bool typed : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (typed ? ", names typed" : ", names given"));
      TempFolder dir;
      dir.write("grid.txt", row.grid);
      dir.write("pts.txt", row.points);
      if (row.old_result) dir.write("out.txt", *row.old_result);
      RunOptions options;
      if (row.read_only_result) {
        ::chmod(dir.path().c_str(), 0777);
        ::chmod((dir.path() / "out.txt").c_str(), 0444);
        if (const std::string why = cannot_run_unprivileged(dir.path()); !why.empty())
          GTEST_SKIP() << why;
        options.unprivileged = true;
      }
      options.args = row.options;
      std::string input;
      if (typed) {
        input = "grid.txt\npts.txt\nout.txt\n";
      } else {
        options.args.insert(options.args.begin(), "-q");
        options.args.insert(options.args.end(), {"grid.txt", "pts.txt", "out.txt"});
      }
      const ProgramRun run = run_program(dir.path(), input, options);
      EXPECT_EQ(run.exit_status, row.status) << run.err;
      EXPECT_EQ(report_lines(run.err), with_folder(row.err, dir.path().string()));
      if (row.result)
        EXPECT_EQ(dir.read("out.txt"), *row.result);
      else
        EXPECT_FALSE(dir.exists("out.txt"));
      if (!row.statistics.empty())
        EXPECT_TRUE(run.out.ends_with(row.statistics)) << run.out;
      else
        EXPECT_EQ(run.out.find("Statistics"), std::string::npos) << run.out;
    }
  }
}

// Memory that runs out at the n-th allocation and stays out, for every n of
// a run, names given and typed, on a point file that the readers share out
// to every core: the run ends normally or with error 41 and its report, its
// records whole, never with an uncaught failure.
TEST(UserReads, MemoryThatRunsOutAnywhereIsError41) {
  if (ADDRESS_SANITIZER || THREAD_SANITIZER)
    GTEST_SKIP() << "a sanitizer's allocator cannot be replaced by a preloaded one";
  TempFolder dir;
  dir.write("grid.txt", WORLD_GRID);
  std::string points;
  for (int k = 1; k <= 60000; ++k)
    points += std::to_string(k) + " 10 " + std::to_string(k % 360 - 180) + ".5 0 1\n";
  dir.write("pts.txt", points);
  dir.write("few.txt", "1 10 0 0 0\n2 10 270 0 0\n");
  const std::string no_memory = "quilmeran: severe (41): insufficient virtual memory\n";
  struct Mode {
    const char* name;
    std::vector<std::string> args;
    std::string input;
  } modes[] = {
      {"many points, names given", {"-q", "grid.txt", "pts.txt", "out.txt"}, ""},
      {"few points, names typed", {}, "grid.txt\nfew.txt\nout.txt\n"},
  };
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    RunOptions options;
    options.args = mode.args;
    const ProgramRun normal = run_program(dir.path(), mode.input, options);
    ASSERT_EQ(normal.exit_status, 0) << normal.err;
    const std::string normal_result = dir.read("out.txt");
    bool ended_normally = false;
    for (int n = 1; n < 20000 && !ended_normally; ++n) {
      options.environment = {std::string("LD_PRELOAD=") + QUILMERAN_FAILING_ALLOCATION,
                             "QUILMERAN_FAIL_ALLOCATION_AFTER=" + std::to_string(n)};
      const ProgramRun run = run_program(dir.path(), mode.input, options);
      ASSERT_TRUE(run.exit_status == 0 || run.exit_status == 41)
          << "failing from allocation " << n << ": " << run.exit_status << "\n" << run.err;
      const std::string result = dir.read("out.txt");
      EXPECT_EQ(result.size() % RESULT_BYTES, 0u) << n;
      EXPECT_EQ(result, normal_result.substr(0, result.size())) << n;
      if (run.exit_status == 41) {
        const std::string lines = report_lines(run.err);
        ASSERT_TRUE(lines.ends_with(no_memory)) << n << "\n" << run.err;
        // Nothing after the report; before it, what the run said so far.
        EXPECT_TRUE(normal.err.starts_with(lines.substr(0, lines.size() - no_memory.size())))
            << n << "\n" << run.err;
      } else {
        ended_normally = run.out == normal.out && run.err == normal.err;
      }
    }
    EXPECT_TRUE(ended_normally);
  }
}

}  // namespace
}  // namespace quilmeran::testing
