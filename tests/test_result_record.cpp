// The result record's owner: the record made field by field is the record
// the edit format makes, the columns come from the layout, and the rule for
// a record without a grid value.
#include "app/result_record.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "grid/interpolate.hpp"

namespace quilmeran {
namespace {

TEST(ResultRecord, MadeFieldByFieldAsTheEditFormatMakesIt) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> wide(-20000.0, 200000.0);
  const double specials[] = {0.0,       -0.0,     MISSING_VALUE, -999.9899, 9999.9996,
                             -999.9996, 1e300,    -1e-300,       std::nan(""),
                             std::numeric_limits<double>::infinity()};
  for (int k = 0; k < 5000; ++k) {
    const auto pick = [&](int j) { return k < 10 ? specials[(k + j) % 10] : wide(random); };
    ResultRecord r;
    r.id = static_cast<std::int32_t>(random());
    r.lat = pick(1), r.lon = pick(2), r.height = pick(3);
    r.difference = pick(4), r.observed = pick(5), r.interpolated = pick(6);
    char made[RESULT_RECORD_BYTES];
    format_result_record(r, made);
    const std::string expected =
        format_record(RESULT_RECORD,
                      {r.id, r.lat, r.lon, r.height, r.difference, r.observed, r.interpolated}) +
        "\r\n";
    ASSERT_EQ(std::string(made, sizeof made), expected) << k;
  }
}

TEST(ResultRecord, ColumnsComeFromTheLayout) {
  EXPECT_EQ(RESULT_RECORD_CHARS, 67u);
  EXPECT_EQ(field_column(RESULT_RECORD, DIFFERENCE_FIELD), 43u);  // columns 44 to 51
  EXPECT_EQ(INTERPOLATED_COLUMN, 59u);                           // columns 60 to 67
  EXPECT_EQ(field_column(RESULT_READ_BACK, 5), 51u);             // the read-back's 51
}

TEST(ResultRecord, WhatEntersTheStatistics) {
  MissingLookalikes lookalikes;
  lookalikes.add(2);
  const std::string inside =
      "     1  50.30000000  10.20000000  100.00000   0.352  31.000  30.648";
  const std::string missing =
      "     2  49.00000000  10.20000000    0.000001040.113  40.123-999.990";
  struct Row {
    const char* why;
    std::string record;
    std::int32_t number;
    bool enters;
  } rows[] = {
      {"a point with a grid value", inside, 1, true},
      {"a point without one", missing, 1, false},
      {"a value that only prints as -999.990, noted when made", missing, 2, true},
      {"a record cut short before the interpolated value", inside.substr(0, 60), 1, true},
  };
  for (const Row& row : rows)
    EXPECT_EQ(enters_statistics(row.record, row.number, lookalikes), row.enters) << row.why;
  EXPECT_TRUE(prints_as_missing(-999.9899));
  EXPECT_TRUE(prints_as_missing(MISSING_VALUE));
  EXPECT_FALSE(prints_as_missing(-999.9849));
}

}  // namespace
}  // namespace quilmeran
