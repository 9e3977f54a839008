// The fast conversion of plain integers and reals against the general one.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "numbers/numeric_text.hpp"

namespace quilmeran {
namespace {

// What a parser gave: the value on Ok, else the status.
struct Outcome {
  ParseStatus status;
  std::int32_t value;
  bool operator==(const Outcome&) const = default;
};

Outcome value(std::int32_t v) { return {ParseStatus::Ok, v}; }
constexpr Outcome NOT_PLAIN{ParseStatus::NotPlain, 0};
constexpr Outcome SYNTAX{ParseStatus::Syntax, 0};
constexpr Outcome CONVERSION{ParseStatus::Conversion, 0};

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "status " << static_cast<int>(o.status) << ", value " << o.value;
}

// A refused text leaves the item alone; an accepted one is taken whole.
Outcome fast_of(std::string_view text) {
  std::int32_t v = -7;
  const ParseResult r = parse_plain_int32(text.data(), text.data() + text.size(), v);
  if (r.status != ParseStatus::Ok) {
    EXPECT_EQ(v, -7) << text;
    return {r.status, 0};
  }
  EXPECT_EQ(r.ptr, text.data() + text.size()) << text;
  return value(v);
}

Outcome general_of(std::string_view text) {
  std::int32_t v = -7;
  const ParseResult r = parse_any_int32(text.data(), text.data() + text.size(), v);
  if (r.status != ParseStatus::Ok) {
    EXPECT_EQ(v, -7) << text;
    return {r.status, 0};
  }
  return value(v);
}

struct IntegerCase {
  const char* text;
  Outcome fast;
  Outcome general;
};

TEST(PlainInt32, TakesWhatItCanAndLeavesTheRestToTheGeneralConversion) {
  const IntegerCase cases[] = {
      {"0", value(0), value(0)},
      {"-0", value(0), value(0)},
      {"+0", value(0), value(0)},
      {"007", value(7), value(7)},
      {"-17", value(-17), value(-17)},
      // The limits of the 32-bit range, and one past them.
      {"2147483647", value(INT32_MAX), value(INT32_MAX)},
      {"+2147483647", value(INT32_MAX), value(INT32_MAX)},
      {"-2147483648", value(INT32_MIN), value(INT32_MIN)},
      {"2147483648", NOT_PLAIN, CONVERSION},
      {"-2147483649", NOT_PLAIN, CONVERSION},
      // Leading zeros past ten digits do not count against the range.
      {"000000000002147483647", value(INT32_MAX), value(INT32_MAX)},
      {"99999999999999999999", NOT_PLAIN, CONVERSION},
      // A sign without digits is 0, a sign anywhere else a conversion error.
      {"-", NOT_PLAIN, value(0)},
      {"+", NOT_PLAIN, value(0)},
      {"+-1", NOT_PLAIN, CONVERSION},
      {"1-", NOT_PLAIN, CONVERSION},
      // A point or an exponent letter: converted as a real and truncated.
      {"12.", NOT_PLAIN, value(12)},
      {"12.9", NOT_PLAIN, value(12)},
      {"-0.5", NOT_PLAIN, value(0)},
      {"1e3", NOT_PLAIN, value(1000)},
      {"3e9", NOT_PLAIN, CONVERSION},
      {"1.2.3", NOT_PLAIN, SYNTAX},
  };
  for (const IntegerCase& c : cases) {
    EXPECT_EQ(fast_of(c.text), c.fast) << c.text;
    EXPECT_EQ(general_of(c.text), c.general) << c.text;
  }
}

// Whatever the fast path takes whole, the general conversion takes alike.
TEST(PlainInt32, AgreesWithTheGeneralConversionOnRandomTexts) {
  std::mt19937_64 random(20261220);
  const std::string alphabet = "0123456789999+-";
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const int length = 1 + static_cast<int>(random() % 13);
    for (int k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
    const Outcome fast = fast_of(text);
    if (fast.status == ParseStatus::Ok) EXPECT_EQ(general_of(text), fast) << text;
    else EXPECT_EQ(fast.status, ParseStatus::NotPlain) << text;
  }
}

// A plain number ends at a blank, a tab, a comma or a slash; any other
// character after the digits makes the text not plain.
TEST(PlainInt32, EndsBeforeASeparator) {
  for (const char* text : {"-42 7", "-42\t7", "-42,7", "-42/"}) {
    std::int32_t v = 0;
    const std::string_view t(text);
    const ParseResult r = parse_plain_int32(t.data(), t.data() + t.size(), v);
    ASSERT_EQ(r.status, ParseStatus::Ok) << text;
    EXPECT_EQ(r.ptr, t.data() + 3) << text;
    EXPECT_EQ(v, -42) << text;
  }
  EXPECT_EQ(fast_of("-42x"), NOT_PLAIN);
}

// The digits of a real are taken a word of 8 bytes at a time where the
// text goes on that far: runs of every length before and after the point,
// at every distance from the text's end, with every kind of byte after
// them, give the value of the general conversion.
TEST(PlainReal, DigitRunsOfEveryLengthAgreeWithTheGeneralConversion) {
  std::mt19937_64 random(20261221);
  const std::string after[] = {"", " ", "\t", ",", "/", "e-3", "E+12", "x", ":", "\x80", ".5"};
  int fast = 0;
  for (int integer = 0; integer <= 20; ++integer)
    for (int fraction = -1; fraction <= 20; ++fraction)
      for (const std::string& tail : after)
        for (int filler = 0; filler <= 9; filler += 3) {
          const char* const signs[] = {"", "-", "+"};
          std::string number = signs[random() % 3];
          for (int k = 0; k < integer; ++k) number += static_cast<char>('0' + random() % 10);
          if (fraction >= 0) number += '.';
          for (int k = 0; k < fraction; ++k) number += static_cast<char>('0' + random() % 10);
          const std::string text = number + tail + std::string(static_cast<std::size_t>(filler), '7');
          double plain = -7.0;
          const ParseResult r = parse_plain_real(text.data(), text.data() + text.size(), plain);
          if (r.status != ParseStatus::Ok) {
            EXPECT_EQ(plain, -7.0) << text;
            continue;
          }
          ++fast;
          const char* const end = r.ptr;
          double general = 0.0;
          ASSERT_EQ(parse_any_real(text.data(), end, general).status, ParseStatus::Ok) << text;
          EXPECT_EQ(std::bit_cast<std::uint64_t>(plain), std::bit_cast<std::uint64_t>(general))
              << text;
          EXPECT_TRUE(end == text.data() + text.size() || std::string_view(" \t,/").find(*end) !=
                                                            std::string_view::npos)
              << text;
        }
  EXPECT_GT(fast, 2000);
}

// In a text that may be read past the number's end, the quick way reads
// words across that end: every end within the text gives what the general
// way gives for the text up to it, the end, the status and the value bit
// for bit.
TEST(PlainReal, ReadingPastTheEndGivesTheValueUpToIt) {
  std::mt19937_64 random(20261222);
  const std::string after[] = {"", " ", "\t", ",", "/", "e-3", "x", "\r\n", ".5", "123456789"};
  int quick = 0;
  for (int integer = 0; integer <= 9; ++integer)
    for (int fraction = -1; fraction <= 9; ++fraction)
      for (const std::string& tail : after) {
        std::string text = random() % 2 == 0 ? "-" : "";
        for (int k = 0; k < integer; ++k) text += static_cast<char>('0' + random() % 10);
        if (fraction >= 0) text += '.';
        for (int k = 0; k < fraction; ++k) text += static_cast<char>('0' + random() % 10);
        text += tail + std::string(16, '3');
        const char* const first = text.data();
        for (std::size_t cut = 0; cut + 16 <= text.size(); ++cut) {
          const char* const last = first + cut;
          double read_past = -7.0;
          double general = -7.0;
          const ParseResult r = parse_plain_real_in_text(first, last, first + text.size(), read_past);
          const ParseResult g = parse_plain_real_general(first, last, general);
          const std::string where = text.substr(0, cut) + "|" + text.substr(cut);
          ASSERT_EQ(r.status, g.status) << where;
          EXPECT_EQ(r.ptr, g.ptr) << where;
          EXPECT_EQ(std::bit_cast<std::uint64_t>(read_past), std::bit_cast<std::uint64_t>(general))
              << where;
          quick += r.status == ParseStatus::Ok;
        }
      }
  EXPECT_GT(quick, 1000);
}

}  // namespace
}  // namespace quilmeran
