// The result record's owner: the record made field by field is the record
// the edit format makes, the columns come from the layout, and the rule for
// a record without a grid value.
#include "app/result_record.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "grid/interpolate.hpp"

namespace quilmeran {
namespace {

// The made bytes must equal the edit format's output plus a carriage return and line feed, so the
// whole record is compared and not just the numbers in it. The fixed seed makes every run test the
// same records.
TEST(ResultRecord, MadeFieldByFieldAsTheEditFormatMakesIt) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> wide(-20000.0, 200000.0);
  // These sit at the edges of an eight-character field with three decimals: -999.9899 rounds to
  // -999.990, while 9999.9996 rounds to 10000.000 and -999.9996 to -1000.000, both nine characters
  // and too wide.
  const double specials[] = {0.0,       -0.0,     MISSING_VALUE, -999.9899, 9999.9996,
                             -999.9996, 1e300,    -1e-300,       std::nan(""),
                             std::numeric_limits<double>::infinity()};
  for (int k = 0; k < 5000; ++k) {
    // The first ten rounds rotate the specials through the fields, so each of the six sees all ten
    // values: at k = 9, pick(1) takes index 0 and pick(2) index 1.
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

// Every field of a record reads back as the double nearest to the number it
// shows (strtod's), up to the first field that shows none; the statistics'
// read-back sees the same difference, and a record cut short reads as if
// filled with blanks.
TEST(ResultRecord, ReadBackAsTheFieldsShowThem) {
  // Half the rounds draw wide values, which often overflow their fields, and half draw values
  // below 2 in size, which fit, so both early stops and full conversions occur.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> wide(-20000.0, 200000.0);
  std::uniform_real_distribution<double> near(-2.0, 2.0);
  for (int k = 0; k < 5000; ++k) {
    ResultRecord r;
    // The cast comes before the subtraction, because an unsigned remainder below 1000000 would
    // wrap. Ids run from -1000000 to 999999, and those below -99999 do not fit six columns.
    r.id = static_cast<std::int32_t>(random() % 2000000) - 1000000;
    auto& pick = k % 2 == 0 ? wide : near;
    r.lat = pick(random), r.lon = pick(random), r.height = pick(random);
    r.difference = pick(random), r.observed = pick(random), r.interpolated = pick(random);
    char made[RESULT_RECORD_BYTES];
    format_result_record(r, made);
    const std::string_view record(made, RESULT_RECORD_CHARS);
    ResultRecord back;
    const int converted = convert_result_record(record, back);
    // The leading 0.0 only fills the id's place, so that the index equals the field number.
    const double read[] = {0.0, back.lat, back.lon, back.height, back.difference, back.observed,
                           back.interpolated};
    int expected = RESULT_FIELD_COUNT;
    for (int f = 0; f < RESULT_FIELD_COUNT; ++f) {
      const std::string text(result_field_text(record, f));
      char* end = nullptr;
      const double shown = std::strtod(text.c_str(), &end);
      // Blank text, characters left over after the number, or an asterisk mean that the field
      // shows no number; the later fields are then not compared.
      if (text.empty() || *end != '\0' || text.find('*') != std::string::npos) {
        expected = f;
        break;
      }
      if (f == 0) {
        EXPECT_EQ(back.id, static_cast<std::int32_t>(shown)) << record;
      } else {
        EXPECT_EQ(read[f], shown) << record << " field " << f;
      }
    }
    ASSERT_EQ(converted, expected) << record;
    double difference = 0.0;
    // A bad field after the difference does not matter here, but one before it makes the
    // conversion fail.
    EXPECT_EQ(convert_difference(record, difference), expected > DIFFERENCE_FIELD) << record;
    if (expected > DIFFERENCE_FIELD) {
      EXPECT_EQ(difference, back.difference) << record;
    }
  }
  ResultRecord cut;
  EXPECT_EQ(convert_result_record("     7  50.30000000", cut), RESULT_FIELD_COUNT);
  EXPECT_EQ(cut.id, 7);
  EXPECT_EQ(cut.lat, 50.3);
  EXPECT_EQ(cut.interpolated, 0.0);
  // Starting from 1.0 proves that the blank field is stored as 0.0 and not merely skipped.
  double difference = 1.0;
  EXPECT_TRUE(convert_difference("     7  50.30000000", difference));
  EXPECT_EQ(difference, 0.0);
}

TEST(ResultRecord, ColumnsComeFromTheLayout) {
  // The widths are 6 + 13 + 13 + 11 + 8 + 8 + 8 = 67; the first four sum to 43, the difference's
  // column counted from zero.
  EXPECT_EQ(RESULT_RECORD_CHARS, 67u);
  EXPECT_EQ(field_column(RESULT_RECORD, DIFFERENCE_FIELD), 43u);  // columns 44 to 51
  EXPECT_EQ(INTERPOLATED_COLUMN, 59u);                           // columns 60 to 67
  EXPECT_EQ(field_column(RESULT_READ_BACK, 5), 51u);             // the read-back's 51
  EXPECT_EQ(field_width(RESULT_RECORD, DIFFERENCE_FIELD), 8u);
  EXPECT_EQ(result_field_text("     7  50.30000000", 1), "50.30000000");
}

TEST(ResultRecord, WhatEntersTheStatistics) {
  MissingLookalikes lookalikes;
  lookalikes.add(2);
  const std::string inside =
      "     1  50.30000000  10.20000000  100.00000   0.352  31.000  30.648";
  // Height 0.00000 and difference 1040.113 touch without a blank, so the fields can only be told
  // apart by column.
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
  // The number, not the id in the text, is matched with the noted lookalikes: the same record is
  // left out as number 1 and enters as number 2. The cut record keeps only one blank of its last
  // field.
  for (const Row& row : rows)
    EXPECT_EQ(enters_statistics(row.record, row.number, lookalikes), row.enters) << row.why;
  EXPECT_TRUE(prints_as_missing(-999.9899));
  EXPECT_TRUE(prints_as_missing(MISSING_VALUE));
  // At three decimals this rounds to -999.985.
  EXPECT_FALSE(prints_as_missing(-999.9849));
}

}  // namespace
}  // namespace quilmeran
