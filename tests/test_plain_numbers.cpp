// The fast conversion of plain integers against the general one.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "textio/numeric_text.hpp"

namespace quilmeran::detail {
namespace {

// Whatever the fast path takes whole, the general conversion takes alike;
// what it refuses is left to the general one.
void expect_same_as_general(const std::string& text) {
  SCOPED_TRACE(text);
  std::int32_t fast = -7;
  const char* const end = text.data() + text.size();
  const char* const stop = parse_plain_int32(text.data(), end, fast);
  std::int32_t general = -7;
  const std::int32_t error = convert_int32(text, general);
  if (stop == end) {
    EXPECT_EQ(error, 0);
    EXPECT_EQ(fast, general);
  } else if (stop == nullptr) {
    EXPECT_EQ(fast, -7) << "a refused text leaves the item alone";
  }
}

TEST(PlainInt32, AgreesWithTheGeneralConversion) {
  // Regression rows: the limits of the 32-bit range, one past them, leading
  // zeros past ten digits, signs without digits or out of place.
  for (const char* text : {"0", "-0", "+0", "2147483647", "-2147483648", "2147483648", "-2147483649",
                           "+2147483647", "000000000002147483647", "99999999999999999999", "-", "+",
                           "+-1", "1-", "12.", "1e3", "007", "-17"})
    expect_same_as_general(text);
  std::mt19937_64 random(20261220);
  const std::string alphabet = "0123456789999+-";
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const int length = 1 + static_cast<int>(random() % 13);
    for (int k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
    expect_same_as_general(text);
  }
}

TEST(PlainInt32, StopsAtTheFirstCharacterAfterTheDigits) {
  const std::string text = "-42 7";
  std::int32_t value = 0;
  const char* stop = parse_plain_int32(text.data(), text.data() + text.size(), value);
  ASSERT_EQ(stop, text.data() + 3);
  EXPECT_EQ(value, -42);
}

}  // namespace
}  // namespace quilmeran::detail
