// A record read as exactly five numbers, the first an integer item, as the
// strict reading of points reads each line.
#include "io/whole_record.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quilmeran {
namespace {

// Passes each record to read_whole_record and compares the kind returned, and the numbers where
// there are any. List-directed forms such as null values, repeat counts, a slash or quotes make a
// record Other, even where five values could be made out. A comment is accepted only as the whole
// record, not after the numbers.
TEST(WholeRecord, ExactlyFiveNumbersAndNothingElse) {
  // 1.5D1 and 1.5+1 both give 15, the second with an exponent that has no letter. 2147483648 is
  // one more than a 32-bit integer holds, and 1e999 is beyond the range of a double.
  const struct {
    const char* record;
    WholeRecord kind;
    std::vector<double> values;
  } cases[] = {
      {"1 50.5 -90 100 7.5", WholeRecord::Values, {1, 50.5, -90, 100, 7.5}},
      {"\t1,50.5, -90 ,100\t,7.5 \t", WholeRecord::Values, {1, 50.5, -90, 100, 7.5}},
      // The classic forms, and an identifier cut toward zero.
      {"12.9 1.5D1 1.5+1 .5 5.", WholeRecord::Values, {12, 15, 15, 0.5, 5}},
      {"", WholeRecord::Empty, {}},
      {" \t ", WholeRecord::Empty, {}},
      {"  # id lat lon", WholeRecord::Empty, {}},
      {"1 50.5 -90 100", WholeRecord::Other, {}},
      {"1 50.5 -90 100 7.5 8", WholeRecord::Other, {}},
      {"1 50.5 -90 100 7.5,", WholeRecord::Other, {}},
      {",1 50.5 -90 100 7.5", WholeRecord::Other, {}},
      {"1 50.5,,-90 100 7.5", WholeRecord::Other, {}},
      {"1 50.5 -90 2*7.5", WholeRecord::Other, {}},
      {"1 50.5 -90 100 7.5 /", WholeRecord::Other, {}},
      {"1 50.5 -90 T 7.5", WholeRecord::Other, {}},
      {"1 50.5 -90 100 '7.5'", WholeRecord::Other, {}},
      {"1 50.5 -90 100 7.5 # note", WholeRecord::Other, {}},
      {"1 50.5 -90 100 7.5\r", WholeRecord::Other, {}},
      {"1 50.5 -90 100 1-2-3", WholeRecord::Other, {}},
      {"2147483648 50.5 -90 100 7.5", WholeRecord::Other, {}},
      {"1 50.5 -90 100 1e999", WholeRecord::Other, {}},
      {"1 50;5 -90 100 7.5", WholeRecord::Other, {}},
  };
  for (const auto& c : cases) {
    // No expected value is -1, so an element left unwritten would show.
    std::vector<double> values(5, -1.0);
    EXPECT_EQ(read_whole_record(c.record, values, 1), c.kind) << c.record;
    // For Empty and Other the contents of values are left open.
    if (c.kind == WholeRecord::Values) {
      EXPECT_EQ(values, c.values) << c.record;
    }
  }
}

}  // namespace
}  // namespace quilmeran
