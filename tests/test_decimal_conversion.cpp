// The conversion of numeric text against a slow exact reference: random
// decimal values, spelled in every form a value may take, must give the
// double nearest to the value of their first 27 significant digits (ties to
// even), on the general path, the fast path and through the reader alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "exact_decimal.hpp"
#include "run_program.hpp"
#include "io/free_format.hpp"
#include "numbers/numeric_text.hpp"
#include "io/unit.hpp"

namespace quilmeran {
namespace {

using testing::BigInt;
using testing::NearestDouble;

// A decimal value: significant digits (no leading zero) times 10^exponent.
struct Decimal {
  bool negative = false;
  std::string digits;
  std::int64_t exponent = 0;
};

// The value as the reader must take it: the first 27 significant digits,
// the rest counted as zeros.
NearestDouble reference(const Decimal& d) {
  std::string digits = d.digits;
  std::int64_t exponent = d.exponent;
  if (digits.size() > 27) {
    exponent += static_cast<std::int64_t>(digits.size()) - 27;
    digits.resize(27);
  }
  NearestDouble e = testing::nearest_double(BigInt::from_digits(digits), static_cast<int>(exponent));
  if (d.negative) e.value = -e.value;
  return e;
}

std::string random_digits(std::mt19937_64& rng, std::size_t count) {
  std::string s;
  for (std::size_t i = 0; i < count; ++i) s += static_cast<char>('0' + rng() % 10);
  if (!s.empty() && s[0] == '0') s[0] = static_cast<char>('1' + rng() % 9);
  return s;
}

// A value exactly halfway between two doubles, or one unit of its last
// digit away from halfway: (2m + 1) 2^(b-1) with m of 53 bits, written with
// 17 to 27 digits.
Decimal near_halfway(std::mt19937_64& rng) {
  const std::uint64_t m = (std::uint64_t{1} << 52) | (rng() & ((std::uint64_t{1} << 52) - 1));
  BigInt odd(2 * m + 1);
  Decimal d;
  if (rng() % 2 == 0) {
    // (2m + 1) 2^s < 2^90, s <= 35: at most 27 digits.
    odd.shift_left(static_cast<int>(rng() % 36));
  } else {
    // (2m + 1) / 2^s = (2m + 1) 5^s / 10^s, s <= 15: at most 27 digits.
    const unsigned s = 1 + static_cast<unsigned>(rng() % 15);
    for (unsigned i = 0; i < s; ++i) odd.multiply_add(5, 0);
    d.exponent = -static_cast<std::int64_t>(s);
  }
  d.digits = odd.decimal();
  std::string& s = d.digits;
  switch (rng() % 4) {
    case 0: {  // one unit of the last digit above
      std::size_t i = s.size();
      while (i-- > 0 && s[i] == '9') s[i] = '0';
      if (i == std::string::npos) s.insert(s.begin(), '1');
      else ++s[i];
      break;
    }
    case 1: {  // one unit below
      std::size_t i = s.size();
      while (i-- > 0 && s[i] == '0') s[i] = '9';
      --s[i];
      if (s[0] == '0') s.erase(s.begin());
      break;
    }
    case 2: {  // digits past the 27th, which must not break the tie
      const std::size_t before = s.size();
      s += std::string(27 - before, '0') + random_digits(rng, 1 + rng() % 12);
      d.exponent -= static_cast<std::int64_t>(s.size() - before);
      break;
    }
    default:  // the tie itself
      break;
  }
  return d;
}

Decimal random_decimal(std::mt19937_64& rng) {
  Decimal d;
  d.negative = rng() % 2 == 0;
  switch (rng() % 8) {
    case 0:
    case 1:
    case 2: {  // a grid value: a few digits with a point
      d.digits = random_digits(rng, 1 + rng() % 8);
      d.exponent = -static_cast<std::int64_t>(rng() % 6);
      break;
    }
    case 3:  // up to 19 digits, small powers: the exact fast path and its edges
      d.digits = random_digits(rng, 1 + rng() % 19);
      d.exponent = static_cast<std::int64_t>(rng() % 60) - 30;
      break;
    case 4:  // long mantissas, beyond the 27 digits that count
      d.digits = random_digits(rng, 17 + rng() % 30);
      d.exponent = static_cast<std::int64_t>(rng() % 80) - 60;
      break;
    case 5:  // anywhere in the range, including overflow and underflow
      d.digits = random_digits(rng, 1 + rng() % 30);
      d.exponent = static_cast<std::int64_t>(rng() % 700) - 370;
      break;
    case 6:  // near the ends of the range
      d.digits = random_digits(rng, 1 + rng() % 20);
      d.exponent = (rng() % 2 == 0 ? 308 : -324) - static_cast<std::int64_t>(d.digits.size()) +
                   static_cast<std::int64_t>(rng() % 5) - 1;
      break;
    case 7:
      if (rng() % 8 == 0) {  // zero, however it is written
        d.exponent = static_cast<std::int64_t>(rng() % 40) - 20;
        break;
      }
      d = near_halfway(rng);
      d.negative = rng() % 2 == 0;
      break;
  }
  return d;
}

// Spells a decimal value as numeric text in one of the forms the reader
// accepts: leading and trailing zeros, any point position, an exponent with
// any of the letters or a sign alone, with leading zeros of its own.
std::string spell(const Decimal& d, std::mt19937_64& rng) {
  std::string mantissa =
      std::string(d.digits.empty() ? 1 + rng() % 3 : rng() % 4 == 0 ? rng() % 5 : 0, '0') + d.digits;
  std::int64_t exponent = d.exponent;
  const std::size_t trailing = rng() % 4 == 0 ? rng() % 4 : 0;
  mantissa += std::string(trailing, '0');
  exponent -= static_cast<std::int64_t>(trailing);
  std::string text = d.negative ? "-" : (rng() % 8 == 0 ? "+" : "");
  const std::uint64_t form = rng() % 4;
  if (form == 0) {  // the digits as they are, the point after them or none
    text += mantissa;
    if (rng() % 2 == 0) text += '.';
  } else {  // a point anywhere among them
    const std::size_t point = rng() % (mantissa.size() + 1);
    text += mantissa.substr(0, point) + "." + mantissa.substr(point);
    exponent += static_cast<std::int64_t>(mantissa.size() - point);
  }
  if (exponent != 0 || rng() % 4 == 0) {
    static const char* const letters[] = {"e", "E", "d", "D", "q", "Q", ""};
    const char* letter = letters[rng() % 7];
    std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    while (digits.size() < 4 && rng() % 3 == 0) digits.insert(digits.begin(), '0');
    text += letter;
    if (exponent < 0)
      text += '-';
    else if (*letter == '\0' || rng() % 2 == 0)
      text += '+';
    text += digits;
  }
  return text;
}

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Sample {
  std::string text;
  NearestDouble expected;
};

std::vector<Sample> samples(std::size_t count) {
  std::mt19937_64 rng(20240611);
  std::vector<Sample> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Decimal d = random_decimal(rng);
    out.push_back({spell(d, rng), reference(d)});
  }
  return out;
}

TEST(DecimalConversion, MatchesTheExactReference) {
  const std::vector<Sample> all = samples(60000);
  int fast = 0;
  for (const Sample& s : all) {
    const char* const first = s.text.data();
    const char* const last = first + s.text.size();
    double value = 0.0;
    const ParseResult r = parse_any_real(first, last, value);
    if (s.expected.overflow) {
      EXPECT_EQ(r.status, ParseStatus::Conversion) << s.text;
      continue;
    }
    ASSERT_EQ(r.status, ParseStatus::Ok) << s.text;
    EXPECT_EQ(r.ptr, last) << s.text;
    EXPECT_TRUE(same(value, s.expected.value)) << s.text << " gave " << value << ", not " << s.expected.value;
    double plain = 0.0;
    const ParseResult quick = parse_plain_real(first, last, plain);
    if (quick.status == ParseStatus::Ok) {
      EXPECT_EQ(quick.ptr, last) << s.text;
      ++fast;
      EXPECT_TRUE(same(plain, s.expected.value)) << s.text << " gave " << plain << " on the fast path";
    }
  }
  // The plain grid values must actually have met the fast path.
  EXPECT_GT(fast, 5000);
}

// The reader, which takes the fast path where it can, gives the same values
// as the reference over a file of many lines.
TEST(DecimalConversion, ReaderMatchesTheExactReference) {
  UnitTable units;
  std::vector<Sample> all = samples(20000);
  std::erase_if(all, [](const Sample& s) { return s.expected.overflow; });
  std::string text;
  std::mt19937_64 rng(7);
  static const char* const separators[] = {" ", "  ", "\t", ", ", ","};
  for (std::size_t i = 0; i < all.size(); ++i) {
    text += all[i].text;
    text += (i % 8 == 7) ? (rng() % 2 == 0 ? "\n" : "\r\n") : separators[rng() % 5];
  }
  testing::TempFolder folder;
  const std::string path = folder.write("values.txt", text).string();
  ASSERT_EQ(units.try_open(32, path, OpenStatus::Old).status, IO_OK);
  FreeFormatReader reader(units.unit(32));
  std::vector<double> values(all.size(), 12345.5);
  ASSERT_EQ(reader.try_begin_read(), IO_OK);
  ASSERT_EQ(reader.try_read_real_array(values), IO_OK);
  reader.end_read();
  units.unit(32).close();
  for (std::size_t i = 0; i < all.size(); ++i)
    EXPECT_TRUE(same(values[i], all[i].expected.value)) << all[i].text << " gave " << values[i];
}

}  // namespace
}  // namespace quilmeran
