// parse_integer_field and parse_fixed_field over arbitrary fields, against references
// written from the field rules: blanks ignored anywhere, one tab before a
// number, the last d digits decimals when there is no point, the first 27
// significant digits converted by the C library's correctly rounding strtod.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "numbers/fixed_field.hpp"

namespace quilmeran::fuzzing {
namespace {

std::string without_blanks(std::string_view field) {
  std::string s;
  for (char c : field)
    if (c != ' ') s += c;
  return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns nothing where the field must be refused. An empty field, or a sign alone, runs no digit
// through the loop and reads as 0.
std::optional<std::int32_t> reference_integer(std::string_view field) {
  const std::string s = without_blanks(field);
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long value = 0;
  for (; i < s.size(); ++i) {
    if (!is_digit(s[i])) return std::nullopt;
    value = value * 10 + (s[i] - '0');
    // The limit is one above the largest int32, because -2147483648 is valid and the sign is
    // applied only after the loop. Stopping here also keeps a long field from overflowing the long
    // long.
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  // 2147483648 passes the loop but is refused here; with a minus sign it is already negated and
  // accepted.
  if (value > 2147483647LL) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Only a is folded, so b must be given in lower case.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

bool is_exponent_letter(char c) {
  return c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q';
}

std::optional<double> reference_fixed(std::string_view field, int d) {
  // Blanks, one tab, blanks: what stands before the number.
  std::size_t start = field.find_first_not_of(' ');
  if (start == std::string_view::npos) return 0.0;
  // Just one tab is skipped. A second one stays in rest, ends the digit loop below and is refused
  // as neither letter nor sign.
  if (field[start] == '\t') start = field.find_first_not_of(' ', start + 1);
  std::string_view rest = start == std::string_view::npos ? "" : field.substr(start);

  // NaN and the infinities, with nothing at all after them.
  std::string_view word = rest;
  // The words are matched before blanks are removed, so "n an" or "nan" with a trailing blank
  // falls through to the number grammar and is refused.
  const bool word_negative = !word.empty() && word[0] == '-';
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) word.remove_prefix(1);
  if (equals_ignoring_case(word, "nan")) return std::nan("");
  if (equals_ignoring_case(word, "inf") || equals_ignoring_case(word, "infinity"))
    return word_negative ? -HUGE_VAL : HUGE_VAL;

  // [sign] digits [. digits] [letter [sign] digits | sign digits]
  const std::string s = without_blanks(rest);
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::string digits;
  long long scale = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    if (is_digit(s[i])) {
      digits += s[i];
      if (point) --scale;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // With d = 2, "1234" gives scale -2 and so 12.34, while "12.3" keeps its own scale of -1
  // whatever d is.
  if (!point) scale = -d;
  long long exponent = 0;
  if (i < s.size()) {
    const bool letter = is_exponent_letter(s[i]);
    if (letter) ++i;
    bool exponent_negative = false;
    const bool sign = i < s.size() && (s[i] == '+' || s[i] == '-');
    if (sign) exponent_negative = s[i++] == '-';
    if (!letter && !sign) return std::nullopt;
    std::size_t first = i;
    // Beyond any double's range already: more digits change nothing.
    for (; i < s.size() && is_digit(s[i]); ++i)
      if (exponent < 100000000) exponent = exponent * 10 + (s[i] - '0');
    if (i != s.size()) return std::nullopt;
    // A letter may stand without digits, so "5E" and "5E+" have exponent 0, but "5+" is refused.
    if (!letter && i == first) return std::nullopt;
    if (exponent_negative) exponent = -exponent;
  }

  // The first 27 significant digits; later ones count as zeros.
  const std::size_t nonzero = digits.find_first_not_of('0');
  // Zero is settled before the range tests, so "0E999" is zero and not an overflow.
  if (nonzero == std::string::npos) return negative ? -0.0 : 0.0;
  digits.erase(0, nonzero);
  long long power = exponent + scale;
  if (digits.size() > 27) {
    // Each digit cut off raises the power by one: 30 digits with power 0 become 27 digits with
    // power 3.
    power += static_cast<long long>(digits.size()) - 27;
    digits.resize(27);
  }
  // The value lies from 10^(magnitude-1) up to 10^magnitude. Beyond 400 either way it is surely
  // outside a double's range, so huge exponents never reach strtod.
  const long long magnitude = static_cast<long long>(digits.size()) + power;
  if (magnitude > 400) return std::nullopt;
  if (magnitude < -400) return negative ? -0.0 : 0.0;
  const std::string text = digits + "e" + std::to_string(power);
  double value = std::strtod(text.c_str(), nullptr);
  // Catches overflow inside the 400 limit, such as "1E309"; an infinity is returned only when
  // written as a word.
  if (std::isinf(value)) return std::nullopt;
  return negative ? -value : value;
}

// Two refusals agree, and so do two NaNs, which == would call different. Zeros of opposite sign
// count as equal.
bool same(std::optional<double> a, std::optional<double> b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (std::isnan(*a) || std::isnan(*b)) return std::isnan(*a) && std::isnan(*b);
  return *a == *b;
}

}  // namespace
}  // namespace quilmeran::fuzzing

// The first byte gives d, the rest is the field.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quilmeran::fuzzing;
  // Without a first byte there is no d; a size of 1 is an empty field, which both references read
  // as zero.
  if (size == 0 || size > 80) return 0;
  const int d = data[0] % 16;
  const std::string_view field(reinterpret_cast<const char*>(data) + 1, size - 1);
  const char* const first = field.data();
  const char* const last = first + field.size();
  std::int32_t integer = 0;
  const quilmeran::ParseResult i = quilmeran::parse_integer_field(first, last, integer);
  // The parsed value is compared only when the status is Ok; every other status counts as the same
  // refusal.
  FUZZ_CHECK((i.status == quilmeran::ParseStatus::Ok ? std::optional<std::int32_t>(integer)
                                                     : std::nullopt) == reference_integer(field));
  double fixed = 0.0;
  const quilmeran::ParseResult f = quilmeran::parse_fixed_field(first, last, d, fixed);
  FUZZ_CHECK(same(f.status == quilmeran::ParseStatus::Ok ? std::optional<double>(fixed) : std::nullopt,
                  reference_fixed(field, d)));
  return 0;
}
