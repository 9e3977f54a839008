// The classes of the characters of free-format input: the one place that
// says which characters separate values and which may stand in numeric text.
#pragma once

#include <array>

namespace quilmeran {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_sign(char c) { return c == '+' || c == '-'; }
// E, D and Q of either case: all three mean a power of ten.
inline bool is_exponent_letter(char c) {
  return c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q';
}
// The blanks that separate free-format values: a blank or a tab. (A file
// name answered at a prompt is trimmed of blanks only.)
inline bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }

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

}  // namespace quilmeran
