// The read-back in parallel slices against the record-by-record read-back
// (the process held to one core): the same statistics to the last bit, the
// same records left out, the same failure at the same record.
#include "app/read_back.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "grid/interpolate.hpp"
#include "run_program.hpp"
#include "io/unit.hpp"
#include "runtime/fatal_failure.hpp"

namespace quilmeran {
namespace {

using testing::TempFolder;

// Both runs can use the same number, as each opens it in a unit table of its own.
constexpr std::int32_t READ_BACK_UNIT = 34;

struct ReadBack {
  DiffStats stats;
  // Like the statistics, still compared when the run ends in a failure, so it must not depend on a
  // normal return.
  std::int32_t left_out = 0;
  // Stays 0 unless a FatalFailure is caught; then it holds that failure's error code.
  std::int32_t fatal = 0;
  std::int64_t records_read = 0;
};

// Stricter than ==, which takes 0.0 and -0.0 as equal, and true for two NaNs of the same bits,
// which == would call different.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Each call has its own units and accumulator, so two runs share only the file and the lookalikes.
// A FatalFailure becomes part of the result and any other exception reaches the test.
ReadBack read_back(const std::string& path, std::int32_t n, const MissingLookalikes& lookalikes,
                   const ReadBackSettings& settings) {
  UnitTable units;
  // An ASSERT cannot stand here, as it returns without a value; after a failed open the run goes
  // on.
  EXPECT_EQ(units.try_open(READ_BACK_UNIT, path, OpenStatus::Old).status, IO_OK);
  ReadBack out;
  DiffAccumulator accumulator;
  try {
    read_back_differences(units.unit(READ_BACK_UNIT), n, lookalikes, accumulator, out.left_out,
                          settings);
  } catch (const FatalFailure& failure) {
    out.fatal = failure.error();
  }
  // Taken outside the try, so a failed run also reports what it had accumulated by then.
  out.stats = accumulator.stats();
  out.records_read = units.unit(READ_BACK_UNIT).record_number();
  static_cast<void>(units.unit(READ_BACK_UNIT).try_close());
  return out;
}

// Record by record, as on one core.
constexpr ReadBackSettings ONE_THREAD{1};
// Slices of 37 records and a piece of the next, 5 records a job, on four
// threads, from the first record on: a few hundred records cross many.
constexpr ReadBackSettings SMALL_SLICES{4, 37 * RESULT_RECORD_BYTES + 5, 1, 5};

struct ReadBackCase {
  const char* name;
  // Taken from the front of the 700 prepared records, so it must not exceed 700.
  std::size_t records;
  std::int32_t n;
  // Counted from 0; SIZE_MAX is never reached and so replaces nothing.
  std::size_t odd_at;  // the record replaced by `odd`
  std::string odd;
  // Checked against the one-thread run, so that two runs wrong in the same way do not pass.
  std::int32_t fatal;  // the failure met, 0 for none
};

TEST(ReadBack, InParallelSlicesAsRecordByRecord) {
  std::mt19937_64 random(11);
  std::uniform_int_distribution<int> milli(-500'000, 500'000);
  std::vector<std::string> records;
  MissingLookalikes lookalikes;
  for (std::size_t k = 0; k < 700; ++k) {
    ResultRecord r;
    r.id = static_cast<std::int32_t>(k % 999'999);
    r.lat = 50.25;
    r.lon = 10.5;
    r.height = 100;
    r.observed = milli(random) / 1000.0;
    // The two conditions never meet: k = 3, 28, 53 have no grid value, k = 7, 107, 207 a real
    // value that three decimals round to -999.990, the text of a missing one.
    r.interpolated = k % 25 == 3 ? MISSING_VALUE : k % 100 == 7 ? -999.9899 : 31.5;
    r.difference = r.observed - r.interpolated;
    // Lookalikes go by record number from 1, so k = 7 is added as 8. The condition must stay the
    // one that chose -999.9899 above.
    if (k % 100 == 7) lookalikes.add(static_cast<std::int32_t>(k + 1));
    char text[RESULT_RECORD_BYTES];
    format_result_record(r, text);
    records.emplace_back(text, sizeof text);
  }
  // With 37 records a slice, 654 ends 25 records into the 18th and 610 lies inside the 17th. The
  // short, long and LF-only records shift the bytes of all that follow, so later records no longer
  // start at multiples of the record size.
  const ReadBackCase cases[] = {
      {"whole records", 700, 700, SIZE_MAX, "", 0},
      {"fewer wanted than there are", 700, 654, SIZE_MAX, "", 0},
      {"more wanted than there are: end of file", 300, 301, SIZE_MAX, "", ERR_END_OF_FILE},
      {"asterisks in the difference", 700, 700, 610,
       "     1  50.25000000  10.50000000  100.00000********  31.000  31.500\r\n",
       ERR_INPUT_CONVERSION},
      {"asterisks in the first record of a slice", 700, 700, 37 * 16,
       "******  50.25000000  10.50000000  100.00000   0.500  31.000  31.500\r\n",
       ERR_INPUT_CONVERSION},
      {"a short record: blanks", 700, 700, 400, "     1  50.2\r\n", 0},
      {"a record of one Ctrl-Z: the end of the input", 700, 700, 500, "\x1a\r\n", ERR_END_OF_FILE},
      {"a record with LF only", 700, 700, 450,
       "     1  50.25000000  10.50000000  100.00000   0.125  31.000  31.500\n", 0},
      {"a long record", 700, 700, 350, std::string(300, ' ') + "\r\n", 0},
  };
  TempFolder dir;
  for (const ReadBackCase& c : cases) {
    std::string text;
    for (std::size_t k = 0; k < c.records; ++k) text += k == c.odd_at ? c.odd : records[k];
    const std::string path = dir.write("out.txt", text).string();
    const ReadBack expected = read_back(path, c.n, lookalikes, ONE_THREAD);
    const ReadBack got = read_back(path, c.n, lookalikes, SMALL_SLICES);
    EXPECT_EQ(expected.fatal, c.fatal) << c.name;
    EXPECT_EQ(got.fatal, expected.fatal) << c.name;
    EXPECT_EQ(got.left_out, expected.left_out) << c.name;
    EXPECT_EQ(got.records_read, expected.records_read) << c.name;
    EXPECT_EQ(got.stats.npnts, expected.stats.npnts) << c.name;
    const double got_values[] = {got.stats.min, got.stats.max, got.stats.av, got.stats.sig,
                                 got.stats.rms};
    const double expected_values[] = {expected.stats.min, expected.stats.max, expected.stats.av,
                                      expected.stats.sig, expected.stats.rms};
    // Floating-point sums depend on the order of addition, so a sum put together differently from
    // the slices could show here in the last bit.
    for (int k = 0; k < 5; ++k)
      EXPECT_TRUE(same_bits(got_values[k], expected_values[k])) << c.name << ", statistic " << k;
  }
}

}  // namespace
}  // namespace quilmeran
