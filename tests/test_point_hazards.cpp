// Point files as users have them, end to end through the real program: a
// table of the common hazards of a point file, each read the classic way
// (records as they always were, one warning for the first point that does
// not stand one to a line), with --strict (one point to a line, the other
// lines skipped and reported) and, for longitudes of 0 to 360, with
// --wrap-longitudes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console_text.hpp"
#include "run_program.hpp"

namespace quilmeran::testing {
namespace {

// Rows at latitudes 51, 50.5 and 50, columns at longitudes -180 to 180 by
// 90: a point on a node takes the node's value exactly.
const std::string WORLD_GRID =
    "50.0 51.0 -180.0 180.0 0.5 90.0\n"
    " 1.0  2.0  3.0  4.0  5.0\n"
    " 6.0  7.0  8.0  9.0 10.0\n"
    "11.0 12.0 13.0 14.0 15.0\n";

const std::string WARNING = "quilmeran: warning: ";
const std::string NOT_A_POINT = ": not a point (five numbers: id lat lon height observed): ";

std::string spread(int point, int first, int last) {
  return WARNING + "point " + std::to_string(point) + " takes its values from lines " +
         std::to_string(first) + " to " + std::to_string(last) + "\n";
}
// The warning of a point that cannot be read; %s stands for the file's path.
std::string unreadable(int error, const std::string& message, int line) {
  return "quilmeran: warning (" + std::to_string(error) + "): " + message +
         ", unit 21, file %s; points from line " + std::to_string(line) + " on are not processed\n";
}
// The hint after a text where a point begins, in the classic reading.
const std::string STRICT_NOTE = "quilmeran: note: --strict skips lines that are not points\n";
std::string end_of_file(int line) { return unreadable(24, "end-of-file during read", line); }
std::string skipped(int line, const std::string& text) {
  return "quilmeran: pts.txt:" + std::to_string(line) + NOT_A_POINT + "\"" + text + "\"\n";
}
std::string skipped_count(int lines) {
  return "quilmeran: " + std::to_string(lines) + " lines of pts.txt are not points and were skipped\n";
}

// What a run gives: standard error before the program's own notes, the
// records as those of a classic run on `same_records_as` (one clean point
// to a line), with its console output and notes, and the exit status.
struct Expected {
  std::string err;
  std::string same_records_as;
  int status = 0;
};

struct Hazard {
  std::string name;
  std::string points;
  Expected classic;
  Expected strict;
};

std::string lines(int count, const std::string& line) {
  std::string text;
  for (int k = 0; k < count; ++k) text += line;
  return text;
}

const Hazard HAZARDS[] = {
    {"four columns, an even number of lines",
     "1 50.5 -90 100\n2 50.5 0 200\n3 50.5 90 300\n4 50.5 -90 400\n",
     {spread(1, 1, 2), "1 50.5 -90 100 2\n3 50.5 90 300 4\n"},
     {skipped(1, "1 50.5 -90 100") + skipped(2, "2 50.5 0 200") + skipped(3, "3 50.5 90 300") +
          skipped(4, "4 50.5 -90 400") + skipped_count(4),
      "", 65}},
    {"four columns, an odd number of lines", "1 50.5 -90 100\n2 50.5 0 200\n3 50.5 90 300\n",
     {spread(1, 1, 2) + end_of_file(3), "1 50.5 -90 100 2\n"},
     {skipped(1, "1 50.5 -90 100") + skipped(2, "2 50.5 0 200") + skipped(3, "3 50.5 90 300") +
          skipped_count(3),
      "", 65}},
    {"six columns", "1 50.5 -90 100 7.5 1\n2 50.5 0 200 8.5 2\n",
     {surplus_warning(1, 1), "1 50.5 -90 100 7.5\n2 50.5 0 200 8.5\n"},
     {skipped(1, "1 50.5 -90 100 7.5 1") + skipped(2, "2 50.5 0 200 8.5 2") + skipped_count(2), "",
      65}},
    // Each comma separates two values: 50,5 is 50 and 5.
    {"decimal commas", "1 50,5 -90 100 7,5\n2 50,5 0 200 8,5\n",
     {surplus_warning(1, 1), "1 50 5 -90 100\n2 50 5 0 200\n"},
     {skipped(1, "1 50,5 -90 100 7,5") + skipped(2, "2 50,5 0 200 8,5") + skipped_count(2), "",
      65}},
    // Control characters are shown as '?'.
    {"a header line", "id\tlat\tlon\th\tN\n1 50.5 -90 100 7.5\n",
     {unreadable(59, "list-directed I/O syntax error", 1) + STRICT_NOTE, ""},
     {skipped(1, "id?lat?lon?h?N") + skipped_count(1), "1 50.5 -90 100 7.5\n", 65}},
    {"# lines", "# survey of 2024\n1 50.5 -90 100 7.5\n  \t# end\n",
     {unreadable(59, "list-directed I/O syntax error", 1) + STRICT_NOTE, ""},
     {"", "1 50.5 -90 100 7.5\n", 0}},
    {"blank lines", "\n1 50.5 -90 100 7.5\n\n \t \n2 50.5 0 200 8.5\n\n",
     {"", "1 50.5 -90 100 7.5\n2 50.5 0 200 8.5\n"},
     {"", "1 50.5 -90 100 7.5\n2 50.5 0 200 8.5\n", 0}},
    // The first such point only; the blank line before a point is no part of it.
    {"a point over two lines", "1 50.5 -90\n100 7.5\n\n2 50.5 0 200 8.5\n3 50.5\n\n90 300 9.5\n",
     {spread(1, 1, 2), "1 50.5 -90 100 7.5\n2 50.5 0 200 8.5\n3 50.5 90 300 9.5\n"},
     {skipped(1, "1 50.5 -90") + skipped(2, "100 7.5") + skipped(5, "3 50.5") +
          skipped(7, "90 300 9.5") + skipped_count(4),
      "2 50.5 0 200 8.5\n", 65}},
    {"a point over two lines after a comma", "1 50.5 -90 100,\n7.5\n",
     {spread(1, 1, 2), "1 50.5 -90 100 7.5\n"},
     {skipped(1, "1 50.5 -90 100,") + skipped(2, "7.5") + skipped_count(2), "", 65}},
    // The copy left over from the repeat count is no text on the line.
    {"a repeat count", "1 2 3 3*7\n", {"", "1 2 3 7 7\n"},
     {skipped(1, "1 2 3 3*7") + skipped_count(1), "", 65}},
    {"a surplus after a slash", "1 50.5 -90 100 7.5 / A\n",
     {surplus_warning(1, 1), "1 50.5 -90 100 7.5\n"},
     {skipped(1, "1 50.5 -90 100 7.5 / A") + skipped_count(1), "", 65}},
    // A slash that ends a point's values ends its line too.
    {"a slash that ends a point", "1 50.5 -90 100 7.5\n2 50.5 0 / from the old survey\n",
     {"", "1 50.5 -90 100 7.5\n2 50.5 0 100 7.5\n"},
     {skipped(2, "2 50.5 0 / from the old survey") + skipped_count(1), "1 50.5 -90 100 7.5\n",
      65}},
    {"trailing commas and blanks", "1, 50.5 ,-90,100,7.5,\n2\t50.5\t0\t200\t8.5 \t\n",
     {"", "1 50.5 -90 100 7.5\n2 50.5 0 200 8.5\n"},
     {skipped(1, "1, 50.5 ,-90,100,7.5,") + skipped_count(1), "2 50.5 0 200 8.5\n", 65}},
    // A null value on one line leaves nothing unread.
    {"a null value", "1 50.5 -90 100 7.5\n2 50.5 0,,8.5\n3 50.5 90 300 9.5\n",
     {"", "1 50.5 -90 100 7.5\n2 50.5 0 100 8.5\n3 50.5 90 300 9.5\n"},
     {skipped(2, "2 50.5 0,,8.5") + skipped_count(1), "1 50.5 -90 100 7.5\n3 50.5 90 300 9.5\n",
      65}},
    // Cut short by the end of the file: the end-of-file warning alone.
    {"a point cut short at the end", "1 50.5 -90 100 7.5\n2 50.5 0\n",
     {end_of_file(2), "1 50.5 -90 100 7.5\n"},
     {skipped(2, "2 50.5 0") + skipped_count(1), "1 50.5 -90 100 7.5\n", 65}},
    {"0..360 longitudes", "1 50.5 270 100 7.5\n2 50.5 90 200 9.5\n",
     {"", "1 50.5 270 100 7.5\n2 50.5 90 200 9.5\n"},
     {"", "1 50.5 270 100 7.5\n2 50.5 90 200 9.5\n", 0}},
    // The classic forms of a number are numbers; a truth value is not.
    {"numbers in their classic forms", "1.9 5.05D1 -9+1 1E2 .75E1\n2 50.5 0 T 8.5\n",
     {"", "1 50.5 -90 100 7.5\n2 50.5 0 -1 8.5\n"},
     {skipped(2, "2 50.5 0 T 8.5") + skipped_count(1), "1 50.5 -90 100 7.5\n", 65}},
    // Ten lines are shown, cut to 60 characters; all are counted.
    {"many lines that are no points",
     lines(12, "1 50.5 -90 100 7.5 " + std::string(60, 'x') + "\n"),
     {surplus_warning(1, 1), lines(12, "1 50.5 -90 100 7.5\n")},
     {[] {
        std::string err;
        const std::string shown = ("1 50.5 -90 100 7.5 " + std::string(60, 'x')).substr(0, 60);
        for (int line = 1; line <= 10; ++line) err += skipped(line, shown);
        return err + skipped_count(12);
      }(),
      "", 65}},
    // A line of Ctrl-Z ends the file in both readings.
    {"a Ctrl-Z line", "1 50.5 -90 100 7.5\n\x1a\nid lat lon h N\n",
     {"", "1 50.5 -90 100 7.5\n"},
     {"", "1 50.5 -90 100 7.5\n", 0}},
};

struct Outcome {
  ProgramRun run;
  std::optional<std::string> records;  // nullopt: no result file made
};

Outcome run_with(const TempFolder& dir, const std::string& points,
                 const std::vector<std::string>& options) {
  dir.write("pts.txt", points);
  std::filesystem::remove(dir.path() / "out.txt");
  RunOptions o;
  o.args = options;
  for (const char* name : {"grid.txt", "pts.txt", "out.txt"}) o.args.emplace_back(name);
  Outcome out;
  out.run = run_program(dir.path(), "", o);
  if (dir.exists("out.txt")) out.records = dir.read("out.txt");
  return out;
}

void expect_outcome(const TempFolder& dir, const Hazard& h, const Expected& e,
                    const std::vector<std::string>& options) {
  const std::string mode = h.name + (options.empty() ? "" : ", " + options.front());
  const Outcome reference = run_with(dir, e.same_records_as, {});
  ASSERT_EQ(reference.run.err.find("warning"), std::string::npos) << mode;
  const Outcome got = run_with(dir, h.points, options);
  std::string err = e.err;
  if (const std::size_t at = err.find("%s"); at != std::string::npos)
    err.replace(at, 2, (dir.path() / "pts.txt").string());
  EXPECT_EQ(got.run.err, err + reference.run.err) << mode;
  EXPECT_EQ(got.records, reference.records) << mode;
  EXPECT_EQ(got.run.out, reference.run.out) << mode;
  EXPECT_EQ(got.run.exit_status, e.status) << mode;
}

TEST(PointHazards, ClassicAndStrictReadings) {
  TempFolder dir;
  dir.write("grid.txt", WORLD_GRID);
  for (const Hazard& h : HAZARDS) {
    expect_outcome(dir, h, h.classic, {});
    expect_outcome(dir, h, h.strict, {"--strict"});
  }
}

// Longitudes of 0 to 360 against a grid of -180 to 180: looked up a whole
// turn west, and written as given.
TEST(PointHazards, WrappedLongitudes) {
  TempFolder dir;
  dir.write("grid.txt", WORLD_GRID);
  const std::string points =
      "1 50.5 270 100 7.5\n"    // the node at -90
      "2 50.5 360 100 8.5\n"    // at 0
      "3 50.5 -90 100 7.5\n"    // in the grid already
      "4 50.5 -450 100 7.5\n"   // a turn east
      "5 50.5 180 100 10.5\n"   // the eastern edge is the western one
      "6 50.5 540 100 7.5\n";   // and so is a turn beyond it
  const std::string wrapped =
      "     1  50.50000000 270.00000000  100.00000   0.500   7.500   7.000\r\n"
      "     2  50.50000000 360.00000000  100.00000   0.500   8.500   8.000\r\n"
      "     3  50.50000000 -90.00000000  100.00000   0.500   7.500   7.000\r\n"
      "     4  50.50000000-450.00000000  100.00000   0.500   7.500   7.000\r\n"
      "     5  50.50000000 180.00000000  100.00000   4.500  10.500   6.000\r\n"
      "     6  50.50000000 540.00000000  100.00000   1.500   7.500   6.000\r\n";
  const Outcome got = run_with(dir, points, {"--wrap-longitudes"});
  EXPECT_EQ(got.run.exit_status, 0);
  EXPECT_EQ(got.records, wrapped);
  EXPECT_EQ(got.run.err, "");
  // Without the option only the third is in the grid, and the note says
  // what brings the others in.
  const Outcome classic = run_with(dir, points, {});
  ASSERT_TRUE(classic.records);
  EXPECT_EQ(classic.run.err,
            "quilmeran: note: 5 of 6 points have no grid value and are left out of the "
            "statistics\n"
            "quilmeran: note: 5 of them lie within 360 degrees of the grid's longitudes: "
            "--wrap-longitudes brings them in\n");
  // With --strict as well, the same records.
  EXPECT_EQ(run_with(dir, points, {"--strict", "--wrap-longitudes"}).records, wrapped);
}

// The status of a run that ends so anyway wins over the skipped lines'; the
// reports name the point file as it was answered.
TEST(PointHazards, StrictStatusAndNames) {
  TempFolder dir;
  dir.write("pts.txt", "id lat lon h N\n1 50.5 -90 100 7.5\n");
  RunOptions o;
  o.args = {"--strict", "-q", "nogrid.txt", "pts.txt", "out.txt"};
  ProgramRun run = run_program(dir.path(), "", o);
  EXPECT_EQ(run.exit_status, 29);
  EXPECT_EQ(run.err.find("quilmeran: pts.txt:1" + NOT_A_POINT), run.err.find('\n') + 1) << run.err;

  dir.write("grid.txt", WORLD_GRID);
  o.args = {"--strict", "-q"};
  run = run_program(dir.path(), "grid.txt\n  pts.txt  \nout.txt\n", o);
  EXPECT_EQ(run.exit_status, 65);
  EXPECT_EQ(run.err, skipped(1, "id lat lon h N") + skipped_count(1));

  // Points from standard input are named as given.
  o.args = {"--strict", "-q", "grid.txt", "-", "out.txt"};
  run = run_program(dir.path(), "x\n1 50.5 -90 100 7.5\n", o);
  EXPECT_EQ(run.exit_status, 65);
  EXPECT_EQ(run.err, "quilmeran: -:1" + NOT_A_POINT + "\"x\"\n" +
                         "quilmeran: 1 lines of - are not points and were skipped\n");
}

}  // namespace
}  // namespace quilmeran::testing
