// Field conversions and record layout.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "io/edit_format.hpp"

namespace quilmeran {
namespace {

// The field parsers as optionals: the value on Ok, which ends at the end of
// the field, else nothing, the value left as it was.
template <class T, class Parse>
std::optional<T> parsed(std::string_view field, Parse parse) {
  // The parser gets a variable preset to -7, so one that stores a partial result before refusing
  // the field shows up in the comparison below. No case in the tables expects -7, so the marker
  // cannot pass for a parsed value.
  const T untouched = T(-7);
  T value = untouched;
  const ParseResult r = parse(field.data(), field.data() + field.size(), value);
  // Conversion is the one refusal accepted here; another status fails the test even though the
  // caller still gets nothing.
  if (r.status != ParseStatus::Ok) {
    EXPECT_EQ(r.status, ParseStatus::Conversion) << field;
    EXPECT_EQ(value, untouched) << field << ": a refused field leaves the value alone";
    return std::nullopt;
  }
  // Ok alone is not enough: the parser must have consumed the whole field, trailing blanks
  // included.
  EXPECT_EQ(r.ptr, field.data() + field.size()) << field;
  return value;
}

// The w characters a field conversion writes, as a string.
template <class Format, class T>
std::string field_text(Format format, const T& value, int w) {
  // The '?' fill makes a column that the conversion leaves unwritten visible in the comparison,
  // where a blank could pass for padding.
  std::string out(static_cast<std::size_t>(w), '?');
  format(value, w, out.data());
  return out;
}

std::optional<std::int32_t> parse_integer(std::string_view field) {
  return parsed<std::int32_t>(field, parse_integer_field);
}

std::optional<double> parse_fixed(std::string_view field, int d) {
  // parsed() calls with three arguments, so the lambda supplies d, which parse_fixed_field takes
  // between the end of the field and the value.
  return parsed<double>(field, [d](const char* first, const char* last, double& value) {
    return parse_fixed_field(first, last, d, value);
  });
}

// The sign takes a column: -99999 just fits six, while -100000 needs seven and gives six
// asterisks, never a truncated number.
TEST(FormatInteger, RightJustifiedOrAsterisks) {
  struct Case {
    std::int32_t value;
    int w;
    const char* text;
  } cases[] = {
      {42, 6, "    42"},       {-12345, 6, "-12345"},     {-123456, 6, "******"},
      {0, 8, "       0"},      {999999, 6, "999999"},     {-99999, 6, "-99999"},
      {1000000, 6, "******"},  {-100000, 6, "******"},    {INT32_MIN, 6, "******"},
      {INT32_MIN, 11, "-2147483648"}, {INT32_MAX, 10, "2147483647"},
  };
  for (const Case& c : cases) EXPECT_EQ(field_text(format_integer, c.value, c.w), c.text) << c.value;
}

// The layout of fixed-point fields: sign, the 0 before the point, asterisks,
// NaN and infinities. The rounding of boundary values is tested with the
// digit generator.
TEST(FormatFixed, Layout) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The 0 before the point is dropped only when it does not fit: 0.5 with three decimals is
  // "0.500", five characters, so width 4 gives ".500". The width is checked after rounding:
  // 9999.9996 becomes 10000.000, nine characters, and fills eight columns with asterisks.
  struct Case {
    double value;
    int w, d;
    const char* text;
  } cases[] = {
      {0.0, 8, 3, "   0.000"},
      {-0.0, 8, 3, "   0.000"},
      {-0.0004, 8, 3, "   0.000"},  // a negative zero result has no sign
      {0.5, 4, 3, ".500"},
      {-0.5, 5, 3, "-.500"},
      {-0.5, 6, 3, "-0.500"},
      {0.0, 4, 3, ".000"},
      {0.0, 3, 3, "***"},
      {45.5, 13, 8, "  45.50000000"},
      {123.456, 11, 5, "  123.45600"},
      {-999.99, 8, 3, "-999.990"},
      {1040.113, 8, 3, "1040.113"},
      {9999.9996, 8, 3, "********"},
      {-999.9996, 8, 3, "********"},
      {9999.999999999, 13, 8, "*************"},
      {nan, 8, 3, " NaN    "},
      {-nan, 8, 3, " NaN    "},
      {inf, 10, 3, " Infinity "},
      {-inf, 10, 3, " -Infinity"},
      {nan, 3, 3, " Na"},  // cut to the field: the record keeps its columns
      {nan, 2, 1, "**"},
      {inf, 8, 3, " Infinit"},
      {-inf, 8, 3, " -Infini"},
      {std::numeric_limits<double>::denorm_min(), 8, 3, "   0.000"},
      {-std::numeric_limits<double>::denorm_min(), 10, 3, "     0.000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format_fixed(c.value, c.w, c.d), c.text) << c.value << " F" << c.w << "." << c.d;
}

// Text that is too long keeps its first w characters; unlike a number, it never turns into
// asterisks.
TEST(FormatText, PadsLeftOrCuts) {
  EXPECT_EQ(field_text(format_text, "abc", 5), "  abc");
  EXPECT_EQ(field_text(format_text, "abcdef", 3), "abc");
  EXPECT_EQ(field_text(format_text, "abc", 3), "abc");
}

// Both sides are the reverse of format_text: blanks go on the right, and a long text loses its
// beginning, so "abcdef" in four characters is "cdef".
TEST(ParseText, PadsRightOrKeepsTheEnd) {
  EXPECT_EQ(parse_text("ab", 4), "ab  ");
  EXPECT_EQ(parse_text("abcdef", 4), "cdef");
  EXPECT_EQ(parse_text("a\tb", 3), "a\tb");
}

// Blanks are skipped even between digits, and a field without digits is 0, even with a lone sign.
// A tab is not a blank here.
TEST(ParseInteger, BlanksIgnored) {
  struct Case {
    const char* field;
    std::optional<std::int32_t> value;
  } cases[] = {
      {" 1 2 3", 123},  {"      ", 0},          {"+42", 42},       {"  -", 0},
      {"-2147483648", INT32_MIN}, {"2147483648", std::nullopt}, {"\t", std::nullopt},
      {"1.0", std::nullopt}, {"******", std::nullopt}, {"1-", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_integer(c.field), c.value) << c.field;
}

// Without a point, d scales the digits before the exponent applies: "123E1" with d = 3 is 0.123 x
// 10 = 1.23, and "1+2", an exponent without its letter, is 0.001 x 100 = 0.1. A written point
// overrides d. Overflow is refused, but underflow gives 0.
TEST(ParseFixed, Fields) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* field;
    int d;
    std::optional<double> value;
  } cases[] = {
      {"  -0.062", 3, -0.062},
      {"    1234", 3, 1.234},      // no point: the last d digits are decimals
      {"123E1", 3, 1.23},
      {"1.5E", 3, 1.5},
      {"1+2", 3, 0.1},
      {"1.0E+400", 3, std::nullopt},
      {"1.0E-400", 3, 0.0},
      {"1,5", 3, std::nullopt},
      {"        ", 3, 0.0},
      {"   -    ", 3, 0.0},
      {"    .   ", 3, 0.0},
      {"1 2 . 5", 3, 12.5},
      {"\t 2.5", 3, 2.5},
      {"2.5\t", 3, std::nullopt},
      {"********", 3, std::nullopt},
      {" NaN    ", 3, std::nullopt},
      {" Infinit", 3, std::nullopt},
      {"Infinity", 3, inf},
      {" -inf", 3, -inf},
      {"  45.12345679", 8, 45.12345679},
      {"1.5d2", 3, 150.0},
      {"1.5q-1", 3, 0.15},
      {"1.5x", 3, std::nullopt},
      {"1.2.3", 3, std::nullopt},
  };
  for (const Case& c : cases) {
    auto v = parse_fixed(c.field, c.d);
    // This must be an ASSERT: it ends the test on a mismatch, so *c.value below is read only when
    // it holds a value.
    ASSERT_EQ(v.has_value(), c.value.has_value()) << c.field;
    if (v) {
      // 0.0 and -0.0 compare equal, so the sign of a zero result is not checked.
      EXPECT_EQ(*v, *c.value) << c.field;
    }
  }
  // NaN is unequal to itself, so it cannot stand in the table above and needs isnan.
  auto nan = parse_fixed("nan", 3);
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
}

// Every number that a field shows reads back as the double nearest to it.
TEST(ParseFixed, ReadsBackWhatWasWritten) {
  for (double v : {0.352, -0.062, 1040.113, 31.0, -999.99, 0.001, 999.999}) {
    std::string field = format_fixed(v, 8, 3);
    auto back = parse_fixed(field, 3);
    ASSERT_TRUE(back.has_value()) << field;
    // The reference is the text, not v, because three decimals may have rounded v. The equality is
    // exact: an error in the last bit fails.
    EXPECT_EQ(*back, std::stod(field)) << field;
  }
}

}  // namespace
}  // namespace quilmeran
