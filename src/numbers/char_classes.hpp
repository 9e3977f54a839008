// The classes of the characters of free-format input: the one place that
// says which characters separate values and which may stand in numeric text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quilmeran {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_sign(char c) { return c == '+' || c == '-'; }
// E, D and Q of either case: all three mean a power of ten.
inline bool is_exponent_letter(char c) {
  return c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q';
}
// The blanks that separate free-format values: a blank or a tab.
inline bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }

// A file name as a unit opens it: without its leading blanks, then its
// trailing blanks and NULs; a tab stays.
inline std::string_view trim_name(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
  return name;
}

enum class CharClass : unsigned char {
  Blank,    // a blank or a tab
  Numeric,  // may stand in numeric text: digits, signs, the point, the exponent letters
  Other,    // anything else: a comma, a slash, a quote, a letter T or F, a CR, ...
};

inline constexpr std::array<CharClass, 256> CHAR_CLASSES = [] {
  std::array<CharClass, 256> classes{};
  classes.fill(CharClass::Other);
  classes[' '] = classes['\t'] = CharClass::Blank;
  for (char c = '0'; c <= '9'; ++c) classes[static_cast<unsigned char>(c)] = CharClass::Numeric;
  for (char c : {'+', '-', '.', 'E', 'e', 'D', 'd', 'Q', 'q'})
    classes[static_cast<unsigned char>(c)] = CharClass::Numeric;
  return classes;
}();

inline CharClass class_of(char c) { return CHAR_CLASSES[static_cast<unsigned char>(c)]; }

// The classes of CLASS_BLOCK bytes at once, bit k for byte k: where the
// machine compares 16 bytes in one instruction, a scan of long text costs
// a few instructions a block instead of a dozen a byte.
inline constexpr std::size_t CLASS_BLOCK = 16;
inline constexpr std::uint32_t WHOLE_BLOCK = 0xFFFF;

struct BlockClasses {
  std::uint32_t blank = 0;
  std::uint32_t numeric = 0;
};

inline BlockClasses classes_of_block(const char* p) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const auto is = [](__m128i x, char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
  const __m128i blank = _mm_or_si128(is(v, ' '), is(v, '\t'));
  // Signed bytes: those from 0x80 up lie below '0'.
  const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                      _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
  // Only E and e give e once the 0x20 bit is set, and so for D and Q.
  const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
  const __m128i letter =
      _mm_or_si128(_mm_or_si128(is(folded, 'e'), is(folded, 'd')), is(folded, 'q'));
  const __m128i mark = _mm_or_si128(_mm_or_si128(is(v, '+'), is(v, '-')), is(v, '.'));
  const __m128i numeric = _mm_or_si128(_mm_or_si128(digit, letter), mark);
  return {static_cast<std::uint32_t>(_mm_movemask_epi8(blank)),
          static_cast<std::uint32_t>(_mm_movemask_epi8(numeric))};
#else
  BlockClasses b;
  for (std::size_t k = 0; k < CLASS_BLOCK; ++k) {
    b.blank |= static_cast<std::uint32_t>(class_of(p[k]) == CharClass::Blank) << k;
    b.numeric |= static_cast<std::uint32_t>(class_of(p[k]) == CharClass::Numeric) << k;
  }
  return b;
#endif
}

}  // namespace quilmeran
