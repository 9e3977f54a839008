// The grid loader on grid files of every layout the format allows.
#include "app/unit_numbers.hpp"
#include "grid/grid.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fatal_failure.hpp"
#include "run_program.hpp"
#include "io/unit.hpp"

namespace quilmeran {
namespace {

class GridLoad : public ::testing::Test {
 protected:
  // Loads a grid file holding `text` as the dialogue does: unit 12 opened,
  // then load_grid, which must leave it connected for the dialogue to close.
  Grid load(const std::string& text) {
    const std::string path = folder_.write("grid.txt", text).string();
    EXPECT_EQ(units.try_open(GRID_UNIT, path, OpenStatus::Old).status, IO_OK);
    Grid grid;
    load_grid(grid, units.unit(GRID_UNIT));
    EXPECT_TRUE(units.unit(GRID_UNIT).is_connected());
    units.unit(GRID_UNIT).close();
    return grid;
  }

  // All values, row by row.
  static std::vector<double> values(const Grid& grid) {
    std::vector<double> all;
    for (std::int32_t i = 1; i <= grid.nrow; ++i)
      for (std::int32_t j = 1; j <= grid.ncol; ++j) all.push_back(grid.value(i, j));
    return all;
  }

  testing::TempFolder folder_;
  UnitTable units;
};

// The value written at row i, column j of a generated grid.
double node(std::int32_t i, std::int32_t j) { return i + j / 1000.0; }

// Rows of generated values, `per_line` to a line, each row on lines of its own.
std::string rows(std::int32_t nrow, std::int32_t ncol, std::int32_t per_line) {
  std::string text;
  char value[32];
  for (std::int32_t i = 1; i <= nrow; ++i) {
    for (std::int32_t j = 1; j <= ncol; ++j) {
      std::snprintf(value, sizeof value, "%.3f", node(i, j));
      text += value;
      text += (j % per_line == 0 || j == ncol) ? "\n" : " ";
    }
  }
  return text;
}

struct CountCase {
  const char* header;
  std::int32_t nrow;
  std::int32_t ncol;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.header; }

class GridCounts : public GridLoad, public ::testing::WithParamInterface<CountCase> {};

TEST_P(GridCounts, ComeFromTheHeaderAndSayWhatIsRead) {
  const CountCase& c = GetParam();
  // Rows of 10 values to a line; what follows the rows is never read.
  const std::string body = c.nrow > 0 ? rows(c.nrow, c.ncol > 0 ? c.ncol : 0, 10) : "";
  std::string text = std::string(c.header) + "\n" + body;
  if (c.nrow > 0 && c.ncol <= 0)
    for (std::int32_t i = 0; i < c.nrow; ++i) text += "line without values\n";
  text += "not a number\n";
  const Grid grid = load(text);
  EXPECT_EQ(grid.nrow, c.nrow);
  EXPECT_EQ(grid.ncol, c.ncol);
  for (std::int32_t i = 1; i <= grid.nrow; ++i)
    for (std::int32_t j = 1; j <= grid.ncol; ++j) ASSERT_EQ(grid.value(i, j), node(i, j)) << i << "," << j;
}

INSTANTIATE_TEST_SUITE_P(Headers, GridCounts, ::testing::Values(
    CountCase{"50 51 10 11.5 0.5 0.5", 3, 4},
    // (57.3 - 47) / 0.1 + 1.0 is 103.99999999999997: rounded, not truncated.
    CountCase{"47 57.3 5 15.7 0.1 0.1", 104, 108},
    CountCase{"51 50 10 11.5 0.5 0.5", -1, 4},
    // A zero spacing divides by zero: an infinity, which counts as no entries.
    CountCase{"50 51 10 11.5 0 0.5", INT32_MIN, 4},
    CountCase{"50 51 10 11.5 0.5 0", 3, INT32_MIN},
    CountCase{"50 50 10 10 0.5 0.5", 1, 1},
    CountCase{"50 50 10 11.5 0.5 0.5", 1, 4},
    CountCase{"50 51 10 10 0.5 0.5", 3, 1},
    CountCase{"0 0 0 0 0 0", INT32_MIN, INT32_MIN},
    // A null value leaves a header value at the 0 of the empty grid.
    CountCase{",51 10 11.5 0.5 0.5", 103, 4}));

TEST_F(GridLoad, ReadsTheExampleGrid) {
  const Grid grid = load(
      "50.0 51.0 10.0 11.5 0.5 0.5\n"
      "31.2 31.4 31.9 32.3\n"
      "30.8 31.0 31.5 -999.99\n"
      "30.1 30.6 31.1 31.7\n");
  EXPECT_EQ(grid.lat1, 50.0);
  EXPECT_EQ(grid.lat2, 51.0);
  EXPECT_EQ(grid.lon1, 10.0);
  EXPECT_EQ(grid.lon2, 11.5);
  EXPECT_EQ(grid.dlat, 0.5);
  EXPECT_EQ(grid.dlon, 0.5);
  EXPECT_EQ(values(grid), (std::vector<double>{31.2, 31.4, 31.9, 32.3, 30.8, 31.0, 31.5, -999.99,
                                               30.1, 30.6, 31.1, 31.7}));
}

TEST_F(GridLoad, TakesAnyLayoutOfTheValues) {
  const std::vector<double> example = {31.2, 31.4, 31.9, 32.3, 30.8, 31.0, 31.5, -999.99,
                                       30.1, 30.6, 31.1, 31.7};
  struct LayoutCase {
    const char* text;
    std::vector<double> values;
  };
  const LayoutCase layouts[] = {
      // The header over two lines, with text after its sixth value.
      {"50.0 51.0 10.0\n11.5 0.5 0.5 header end\n"
       "31.2 31.4 31.9 32.3\n30.8 31.0 31.5 -999.99\n30.1 30.6 31.1 31.7\n",
       example},
      // CR LF line ends, tabs, commas, blank lines, no line end at the end.
      {"50.0,51.0,10.0,11.5,0.5,0.5\r\n\r\n"
       "31.2\t31.4\t31.9\t32.3\r\n  \r\n30.8, 31.0, 31.5, -999.99\r\n30.1 30.6 31.1 31.7",
       example},
      // Each row over lines of two values, or of one, three and none.
      {"50.0 51.0 10.0 11.5 0.5 0.5\n"
       "31.2 31.4\n31.9 32.3\n30.8\n31.0 31.5 -999.99\n\n30.1 30.6\n31.1\n31.7\n",
       example},
      // Surplus values end with their line; the next row begins on the next.
      {"50.0 51.0 10.0 11.5 0.5 0.5 99\n"
       "31.2 31.4 31.9 32.3 99\n30.8 31.0 31.5 -999.99 99 99\n30.1 30.6 31.1 31.7 99\n",
       example},
      // Other spellings; 3*31.5 fills the last two values of the second row
      // with 31.5, and its third copy is dropped with the end of the row.
      {"5.0E1 .51D2 +10 1.15+1 5e-1 .5\n"
       "312e-1 31.40 3.19d1 32.3\n30.8 31. 3*31.5 -999.99 99\n30.1 30.6 31.1 31.7\n",
       {31.2, 31.4, 31.9, 32.3, 30.8, 31.0, 31.5, 31.5, 30.1, 30.6, 31.1, 31.7}},
  };
  for (const LayoutCase& c : layouts) {
    SCOPED_TRACE(c.text);
    const Grid grid = load(c.text);
    ASSERT_EQ(grid.nrow, 3);
    ASSERT_EQ(grid.ncol, 4);
    EXPECT_EQ(grid.lon2, 11.5);
    EXPECT_EQ(values(grid), c.values);
  }
}

TEST_F(GridLoad, ValuesWithoutTextHoldZero) {
  const Grid grid = load(
      "50 51 10 11.5 0.5 0.5\n"
      "1,,3 4\n"
      "5 6/ 7 8\n"
      "2* 11 12\n");
  EXPECT_EQ(values(grid), (std::vector<double>{1, 0, 3, 4, 5, 6, 0, 0, 0, 0, 11, 12}));
}

// A grid of 3 rows of 4 values that ends one value short.
const char* const SHORT_GRID = "50 51 10 11.5 0.5 0.5\n1 2 3 4\n5 6 7 8\n9 10 11\n";

// A grid that cannot be read ends the run with the report of the first
// read that failed, which names the grid's unit and file, then the traceback.
TEST_F(GridLoad, UnreadableValueIsFatal) {
  const struct {
    const char* text;
    std::int32_t status;
    const char* message;
  } cases[] = {
      {SHORT_GRID, 24, "end-of-file during read"},
      {"", 24, "end-of-file during read"},
      {"50 51 10 11.5 0.5 0.5\n1 2 3 4\n5 6 7;5 8\n", 59, "list-directed I/O syntax error"},
      {"50 51 10 11.5 0.5 0.5\n1 2 3 4\n5 1e400 7 8\n", 64, "input conversion error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const FatalFailure failure = testing::expect_failure([&] { load(c.text); });
    EXPECT_EQ(fatal_exit_status(failure), c.status);
    EXPECT_TRUE(testing::report_matches(
        failure, "quilmeran: severe \\(" + std::to_string(c.status) + "\\): " + c.message +
                     ", unit 12, file /.*/grid\\.txt\n"
                     "Image +PC +Routine +Line +Source"));
  }
}

// 2,000,000,001 rows of as many values, far beyond any address space: the
// allocation is refused at once, nothing is read and nothing crashes.
TEST_F(GridLoad, HugeHeaderIsOutOfMemory) {
  for (const char* header : {"0 2e9 0 2e9 1 1\n", "0 1e9 0 1e9 1 1\n", "-2e9 0 0 1e9 1 1\n"}) {
    const FatalFailure failure = testing::expect_failure([&] { load(header); });
    EXPECT_EQ(fatal_exit_status(failure), 41) << header;
    EXPECT_TRUE(testing::report_matches(failure,
                                        "quilmeran: severe \\(41\\): insufficient virtual memory\n"))
        << header;
    static_cast<void>(units.unit(GRID_UNIT).try_close());
  }
}

// The whole program: a grid file one value short ends the run with the
// report for unit 12 before the point file is asked for.
TEST(GridLoadRun, ShortGridEndsTheRunBeforeThePointFile) {
  testing::TempFolder folder;
  folder.write("grid.txt", SHORT_GRID);
  folder.write("points.txt", "1 50.2 10.2 0 31\n");
  const testing::ProgramRun run = testing::run_program(folder.path(), "grid.txt\npoints.txt\nout.txt\n");
  EXPECT_EQ(run.exit_status, 24);
  const std::string report = "quilmeran: severe (24): end-of-file during read, unit 12, file " +
                             (folder.path() / "grid.txt").string() + "\n";
  EXPECT_TRUE(run.err.starts_with(report)) << run.err;
  EXPECT_EQ(run.out.find("point-file"), std::string::npos) << run.out;
  EXPECT_FALSE(folder.exists("out.txt"));
}

}  // namespace
}  // namespace quilmeran
