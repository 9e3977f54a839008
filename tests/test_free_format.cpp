// Free-format reading: values, records and failures, through real files.
#include "io/free_format.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.hpp"

namespace quilmeran {
namespace {

constexpr std::int32_t TEST_UNIT = 31;

// Item contents before a statement, so that an unchanged item shows.
constexpr double REAL_BEFORE = 12345.5;
constexpr std::int32_t INT_BEFORE = 777777;
const std::string TEXT_BEFORE = "#";

std::string shown(double value) {
  if (std::memcmp(&value, &REAL_BEFORE, sizeof value) == 0) return "-";
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

struct Outcome {
  IoStatus status = IO_OK;
  std::string values;  // the items as they are after the statements
};

// Runs statements on a file holding `text`, by the try_ calls. `items`
// lists them as words: r (real), i (32-bit integer), c or cN (character item
// of 1 or N characters), aN (array of N reals), | (the next statement). The
// values come back as words: reals in shortest form, "-" for an item left
// unchanged, character items in brackets. A nonzero status ends the run.
Outcome run_statements(const std::string& text, const std::string& items) {
  UnitTable units;
  testing::TempFolder folder;
  const std::string path = folder.write("input.txt", text).string();
  EXPECT_EQ(units.try_open(TEST_UNIT, path, OpenStatus::Old).status, IO_OK);
  Outcome outcome;
  std::ostringstream values;
  FreeFormatReader reader(units.unit(TEST_UNIT));
  std::istringstream words(items);
  std::string word;
  bool in_statement = false;
  auto add = [&](const std::string& value) { values << (values.tellp() > 0 ? " " : "") << value; };
  auto start = [&] {
    if (!in_statement && outcome.status == IO_OK) outcome.status = reader.try_begin_read();
    in_statement = true;
  };
  while (outcome.status == IO_OK && words >> word) {
    if (word == "|") {
      start();
      if (outcome.status == IO_OK) reader.end_read();
      in_statement = false;
      add("|");
      continue;
    }
    start();
    if (outcome.status != IO_OK) break;
    const std::size_t count = word.size() > 1 ? std::stoul(word.substr(1)) : 1;
    if (word[0] == 'r') {
      double item = REAL_BEFORE;
      outcome.status = reader.try_read_real(item);
      add(shown(item));
    } else if (word[0] == 'i') {
      std::int32_t item = INT_BEFORE;
      outcome.status = reader.try_read_int32(item);
      add(item == INT_BEFORE ? "-" : std::to_string(item));
    } else if (word[0] == 'c') {
      std::string item = TEXT_BEFORE;
      outcome.status = reader.try_read_text(item, count);
      add(item == TEXT_BEFORE ? "-" : "[" + item + "]");
    } else if (word[0] == 'a') {
      std::vector<double> array(count, REAL_BEFORE);
      outcome.status = reader.try_read_real_array(array);
      for (double value : array) add(shown(value));
    } else {
      ADD_FAILURE() << "unknown item " << word;
    }
  }
  if (outcome.status == IO_OK && in_statement) outcome.status = reader.try_end_read();
  units.unit(TEST_UNIT).close();
  outcome.values = values.str();
  return outcome;
}

struct Case {
  std::string text;
  const char* items;
  const char* values;  // the items afterwards
  IoStatus status;     // what the first failing call returned, else 0
};

// Shows a case by its text, control characters escaped and long runs of
// one character as the character and its count.
void PrintTo(const Case& c, std::ostream* os) {
  *os << '"';
  for (std::size_t i = 0; i < c.text.size();) {
    const char ch = c.text[i];
    std::size_t run = 1;
    while (i + run < c.text.size() && c.text[i + run] == ch) ++run;
    if (ch == '\n') {
      *os << "\\n";
    } else if (ch == '\r') {
      *os << "\\r";
    } else if (ch == '\t') {
      *os << "\\t";
    } else if (static_cast<unsigned char>(ch) < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", ch);
      *os << code;
    } else if (run > 8) {
      *os << ch << '{' << run << '}';
      i += run;
      continue;
    } else {
      *os << ch;
    }
    ++i;
  }
  *os << "\" as " << c.items;
}

class ValueCase : public ::testing::TestWithParam<Case> {};

TEST_P(ValueCase, GivesItsItemsAndStatus) {
  const Case& c = GetParam();
  const Outcome outcome = run_statements(c.text, c.items);
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(outcome.values, c.values);
}

using namespace std::string_literals;

const std::string LONG_STRING(2049, 'x');
const std::string ZEROS(3000, '0');

// The worked inputs of the reader, one row each.
INSTANTIATE_TEST_SUITE_P(WorkedInputs, ValueCase, ::testing::Values(
    Case{"7 45.1 10.2 100.0 1.5 extra\n", "i r r r r", "7 45.1 10.2 100 1.5", 0},
    Case{"5,,6\n", "r r r", "5 - 6", 0},
    Case{"5 , , 6\n", "r r r", "5 - 6", 0},
    Case{"5,6,\n7\n", "r r r", "5 6 7", 0},
    Case{"5\n,6\n", "r r r", "5 - 6", 0},
    Case{",5\n", "r r", "- 5", 0},
    Case{"3*7.5 8\n", "r r r r", "7.5 7.5 7.5 8", 0},
    Case{"2*\n", "r r", "- -", 0},
    Case{"0*4\n", "r", "4", 0},
    Case{"1.5/ 7\n", "r r r", "1.5 - -", 0},
    Case{"1,5\n", "r r", "1 5", 0},
    Case{"1.0D3 1.0d3 1.0E3 1.0Q3 1.0+3\n", "r r r r r", "1000 1000 1000 1000 1000", 0},
    Case{"1.2.3\n", "r", "-", 59},
    Case{"1e5e3\n", "r", "-", 59},
    Case{"e5\n", "r", "-", 59},
    Case{"12a\n", "r", "-", 59},
    Case{"abc\n", "r", "-", 59},
    Case{"1-2-3\n", "r", "-", 64},
    Case{"1e999\n", "r", "-", 64},
    Case{"1e-999\n", "r", "0", 0},
    Case{"+ .\n", "r r", "0 0", 0},
    Case{"12 +12\n", "i i", "12 12", 0},
    Case{"12.9 -0.5 -2147483648\n", "i i i", "12 0 -2147483648", 0},
    Case{"2147483648\n", "i", "-", 64},
    Case{"3e9\n", "i", "-", 64},
    Case{"12-5\n", "i", "-", 64},
    Case{"T .true. f\n", "r i r", "-1 -1 0", 0},
    Case{"'12'\n", "r", "-", 64},
    Case{"  yes\n", "c", "[y]", 0},
    Case{"'x'\n", "c", "[x]", 0},
    Case{"''\n", "c", "[ ]", 0},
    Case{"0.1\n", "r", "0.1", 0},
    Case{"9007199254740993\n", "r", "9007199254740992", 0},
    // 40 digits: the first 27 are a halfway case, the rest would round it up.
    Case{"1152921504606847104.000000001234567890123\n", "r", "1152921504606846976", 0}));

// The forms of numeric text and their conversion.
INSTANTIATE_TEST_SUITE_P(NumericText, ValueCase, ::testing::Values(
    Case{"1.5+3 1.5-3 5. .5 2D-1 1e 5e+\n", "r r r r r r r", "1500 0.0015 5 0.5 0.2 1 5", 0},
    Case{"+e5 --5 -0 -. -1e-999\n", "r r r r r", "0 -0 -0 -0 -0", 0},
    Case{"1e+-3\n", "r", "-", 64},
    Case{"12+3+4\n", "r", "-", 64},
    Case{"1e5.\n", "r", "-", 64},
    Case{"1-5e3\n", "r", "-", 64},
    Case{"1e00001 1e-10000 0e99999\n", "r r r", "10 0 0", 0},
    Case{"1e10000\n", "r", "-", 64},
    Case{"5;6\n", "r", "-", 59},
    Case{"5\t6\n", "r r", "5 6", 0},
    Case{"(1,2)\n", "r", "-", 59},
    Case{")\n", "i", "-", 59},
    Case{"5)\n", "r", "5", 0},
    // Digits past the 27th count as zeros: the 28th would round this up.
    Case{"9007199254740993000000000001e-12\n", "r", "9007199254740992", 0},
    // Halfway cases with 17 to 27 digits go to the even neighbour.
    Case{"18014398509481986 144115188075855888 1152921504606847104 618970019642690206169038848\n",
         "r r r r", "18014398509481984 144115188075855872 1152921504606846976 6.189700196426902e+26", 0},
    Case{"4.9e-324 2.4703282292062328e-324 2.4703282292062327e-324\n", "r r r", "5e-324 5e-324 0", 0},
    Case{"1.7976931348623158e308\n", "r", "1.7976931348623157e+308", 0},
    Case{"1.7976931348623159e308\n", "r", "-", 64},
    Case{ZEROS + "12 " + ZEROS + "12 0." + ZEROS + "12e3002\n", "i r r", "12 12 12", 0},
    Case{"-2147483648.9 2147483647.9\n", "i i", "-2147483648 2147483647", 0},
    Case{"-2147483649\n", "i", "-", 64},
    Case{"- +\n", "i i", "0 0", 0}));

// Repeat counts, truth values, strings and the slash.
INSTANTIATE_TEST_SUITE_P(OtherForms, ValueCase, ::testing::Values(
    Case{"2*,5\n", "r r r", "- - 5", 0},
    Case{"2*1.5\n", "i r", "1 1.5", 0},
    Case{"-2*3 +*4\n", "r r r", "3 4 -", -1},
    Case{"3*2 9\n", "r r", "2 2", 0},
    Case{"2*'ab'\n", "c c2", "[a] [ab]", 0},
    Case{"2*\n'ab'\n", "c c c", "- - [a]", 0},
    Case{"2*'ab'\n", "r", "-", 64},
    Case{"a*5\n", "r", "-", 59},
    Case{"1.2.3*5\n", "r", "-", 59},
    Case{"1.5*5\n", "r", "-", 64},
    Case{"2147483648*3\n", "r", "-", 64},
    Case{"*5\n", "r", "-", 59},
    Case{"5*1*2\n", "r", "-", 59},
    Case{"1 2*/ 3\n", "r r r", "1 - -", 0},
    Case{"2*/\n", "c", "-", 59},
    Case{"2*x\n", "c", "-", 59},
    Case{"2147483648*'a'\n", "c", "-", 64},
    Case{"0002147483647*'a'\n", "c c", "[a] [a]", 0},
    Case{"/ 5\n", "c", "-", 0},
    Case{", 5\n", "c", "-", 0},
    Case{"T\n", "c", "[T]", 0},
    Case{"(a)*b 1a ab\0cd\n"s, "c5 c5 c5", "[(a)*b] [1a   ] [ab   ]", 0},
    Case{"'it''s' \"say \"\"hi\"\"\"\n", "c6 c9", "[it's  ] [say \"hi\" ]", 0},
    Case{"'ab\ncd' 7\n", "c6 r", "[abcd  ] 7", 0},
    // A mark that ends a record closes its string, whatever follows.
    Case{"'ab'\n'cd'\n", "c2 c2", "[ab] [cd]", 0},
    Case{"'ab\n", "c", "-", -1},
    Case{"'12\n", "r", "-", -1},
    Case{"TRUE.,F)\n", "r r", "-1 0", 0}));

// The 2049-character limit of a string.
INSTANTIATE_TEST_SUITE_P(StringLimit, ValueCase, ::testing::Values(
    Case{"'" + LONG_STRING + "'\n", "c", "[x]", 0},
    Case{LONG_STRING + "\n", "c", "[x]", 0},
    Case{"'" + LONG_STRING + "y'\n", "c", "-", 59},
    Case{LONG_STRING + "y\n", "c", "-", 59},
    // A quoted string for a number is read to its end before the item fails.
    Case{"'" + LONG_STRING + "y'\n", "r", "-", 59},
    Case{"'" + LONG_STRING + "'\n", "r", "-", 64}));

// How records are taken from the file, and how statements meet them.
INSTANTIATE_TEST_SUITE_P(Records, ValueCase, ::testing::Values(
    Case{"1 2\r\n3 4\r\n", "r r | r r", "1 2 | 3 4", 0},
    Case{"1 2\n3 4", "r r | r r", "1 2 | 3 4", 0},
    // Only one CR before the LF belongs to the line end.
    Case{"1\r\r\n", "r", "-", 59},
    Case{"1\r2\n", "r", "-", 59},
    Case{"", "r", "", -1},
    Case{"\n  \n\t\n", "r", "-", -1},
    Case{"\x1a\n5\n", "r", "", -1},
    Case{"5\n\x1a\n6\n", "r | r", "5 |", -1},
    Case{"\x1a\x1a\n5\n", "r", "-", 59},
    Case{"\n\n  \n5\n\n\t\n6\n", "r r", "5 6", 0},
    Case{"1 2 3 4\n\n5 6 7\n8 9 10\n11\n", "a10 | r", "1 2 3 4 5 6 7 8 9 10 | 11", 0},
    Case{"1 2 3 4 5 6 7 8 9 10 11 12\n13\n", "a10 | r", "1 2 3 4 5 6 7 8 9 10 | 13", 0},
    Case{"1 2 3\n", "i r r r r", "1 2 3 -", -1},
    Case{"1,2,,4 5/ 6\n7\n", "a6 | a1", "1 2 - 4 5 - | 7", 0},
    Case{"3*1.5 2*\n", "a6", "1.5 1.5 1.5 - - -", -1},
    Case{"\n7\n", "a0 | r", "| 7", 0},
    Case{"1 x 3\n", "a3", "1 - -", 59},
    // Plain numbers of a record read one after the other, up to whatever
    // other form follows them in it.
    Case{"1 2 3\n4\n", "a2 r r", "1 2 3 4", 0},
    Case{"1\t2  ,3 ,, 5,\n6\n", "a6", "1 2 3 - 5 6", 0},
    Case{"1 2 2*7 4 1.2.3\n", "a6", "1 2 7 7 4 -", 59},
    Case{"1 2/ 3\n", "a4 | r", "1 2 - - |", -1},
    Case{"1.25 2 T .f -3.5e1\n", "a5", "1.25 2 -1 0 -35", 0}));

// The first character of a statement that is not a blank, a tab or a line end.
TEST(FreeFormatReader, RemembersTheLineOfTheFirstText) {
  UnitTable units;
  testing::TempFolder folder;
  const std::string path = folder.write("points.txt", "1 2\n\n  \n\t,5\n6 7\n\n \t\n").string();
  ASSERT_EQ(units.try_open(TEST_UNIT, path, OpenStatus::Old).status, IO_OK);
  FreeFormatReader reader(units.unit(TEST_UNIT));
  double a = 0.0;
  double b = 0.0;
  ASSERT_EQ(reader.try_begin_read(), IO_OK);
  EXPECT_FALSE(reader.met_text());
  ASSERT_EQ(reader.try_read_real(a), IO_OK);
  EXPECT_TRUE(reader.met_text());
  EXPECT_EQ(reader.first_text_line(), 1);
  reader.end_read();

  ASSERT_EQ(reader.try_begin_read(), IO_OK);
  EXPECT_FALSE(reader.met_text());
  ASSERT_EQ(reader.try_read_real(a), IO_OK);  // the null value of line 4
  EXPECT_TRUE(reader.met_text());
  EXPECT_EQ(reader.first_text_line(), 4);
  ASSERT_EQ(reader.try_read_real(b), IO_OK);
  EXPECT_EQ(b, 5.0);
  reader.end_read();

  ASSERT_EQ(reader.try_begin_read(), IO_OK);
  ASSERT_EQ(reader.try_read_real(a), IO_OK);
  EXPECT_EQ(reader.first_text_line(), 5);
  reader.end_read();

  // Blank lines up to the end of the file: no text met.
  ASSERT_EQ(reader.try_begin_read(), IO_OK);
  EXPECT_EQ(reader.try_read_real(a), IO_END_OF_FILE);
  EXPECT_FALSE(reader.met_text());
  units.unit(TEST_UNIT).close();
}

// Whether a statement of three reals stands on the line of its first text
// and leaves no text after its values there.
TEST(FreeFormatReader, StandsOnOneLine) {
  UnitTable units;
  const struct {
    const char* text;
    bool one_line;
  } cases[] = {
      {"1 2 3\n", true},
      {"\n\n1 2 3\n", true},           // blank lines before it are no part of it
      {"1 2 3 , / ,\t\r\n", true},      // separators and slashes are no text
      {"1 2/ extra\n", true},            // a slash that ends the values ends the line
      {"1 2*3 \n", true},                // a copy of a repeat count is no text
      {"1 2 3 4\n", false},
      {"1 2 3 / x\n", false},            // the slash after the values ends nothing
      {"1 2\n3\n", false},
      {"1 2 3 T\n", false},
      {",\n1 2 3\n", false},            // a comma is the first text
  };
  testing::TempFolder folder;
  for (const auto& c : cases) {
    const std::string path = folder.write("input.txt", c.text).string();
    ASSERT_EQ(units.try_open(TEST_UNIT, path, OpenStatus::Old).status, IO_OK);
    FreeFormatReader reader(units.unit(TEST_UNIT));
    double item = 0.0;
    ASSERT_EQ(reader.try_begin_read(), IO_OK) << c.text;
    for (int k = 0; k < 3; ++k) ASSERT_EQ(reader.try_read_real(item), IO_OK) << c.text;
    EXPECT_EQ(reader.stands_on_one_line(), c.one_line) << c.text;
    reader.end_read();
    units.unit(TEST_UNIT).close();
  }
}

}  // namespace
}  // namespace quilmeran
