/*
 * Makes text fit for HTML, JSON and messages. escaped and json_string walk the bytes alike:
 * utf8_length says how many bytes form a valid character, which are copied together, or gives 0,
 * and then one byte is shown as \xHH and the walk goes on at the next. printable needs no
 * decoding, as it keeps ASCII only.
 */
#include "report/markup.hpp"

namespace quilmeran::report {

namespace {

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence that begins at text[i], or 0:
// no overlong form, no surrogate, nothing beyond U+10FFFF, and neither
// U+FFFE nor U+FFFF, which XML does not allow.
std::size_t utf8_length(std::string_view text, std::size_t i) {
  // byte(0) is read at once, so i must lie inside the text; later bytes are read only after rest
  // shows they exist.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char c = byte(0);
  const std::size_t rest = text.size() - i;
  if (c < 0x80) return 1;
  // C0 and C1 could begin only overlong forms, so they fall through to 0, as a stray continuation
  // byte does.
  if (c >= 0xC2 && c <= 0xDF) return rest >= 2 && continuation(byte(1)) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (rest < 3 || !continuation(byte(1)) || !continuation(byte(2))) return 0;
    if (c == 0xE0 && byte(1) < 0xA0) return 0;                   // overlong
    if (c == 0xED && byte(1) >= 0xA0) return 0;                  // a surrogate
    if (c == 0xEF && byte(1) == 0xBF && byte(2) >= 0xBE) return 0;  // U+FFFE, U+FFFF
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (rest < 4 || !continuation(byte(1)) || !continuation(byte(2)) || !continuation(byte(3)))
      return 0;
    if (c == 0xF0 && byte(1) < 0x90) return 0;  // overlong
    if (c == 0xF4 && byte(1) >= 0x90) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

void append_escaped_byte(std::string& s, unsigned char c) {
  constexpr char HEX[] = "0123456789ABCDEF";
  s += "\\x";
  s += HEX[c >> 4];
  s += HEX[c & 0xF];
}

}  // namespace

std::string escaped(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    switch (c) {
      case '&': s += "&amp;"; break;
      case '<': s += "&lt;"; break;
      case '>': s += "&gt;"; break;
      case '"': s += "&quot;"; break;
      case '\'': s += "&#39;"; break;
      default: {
        const auto u = static_cast<unsigned char>(c);
        // Control bytes are valid UTF-8, so their length is set to 0 here to have them shown as
        // \xHH too.
        const std::size_t n = (u < 0x20 && c != '\t' && c != '\n' && c != '\r') ? 0 : utf8_length(text, i);
        if (n == 0) {
          append_escaped_byte(s, u);
          ++i;
        } else {
          s.append(text, i, n);
          i += n;
        }
        // i has already moved past the bytes, so this skips the step at the loop's end.
        continue;
      }
    }
    ++i;
  }
  return s;
}

std::string json_string(std::string_view text) {
  constexpr char HEX[] = "0123456789abcdef";
  std::string s = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u == '"' || u == '\\') {
      s += '\\';
      s += text[i++];
    } else if (u < 0x20) {
      s += "\\u00";
      s += HEX[u >> 4];
      s += HEX[u & 0xF];
      ++i;
    } else if (const std::size_t n = utf8_length(text, i); n > 0) {
      s.append(text, i, n);
      i += n;
    } else {
      std::string shown;
      append_escaped_byte(shown, u);
      s += '\\';  // the text's backslash, escaped for JSON
      // Byte 0xFF is written as \\xFF, which a JSON reader turns back into \xFF.
      s += shown;
      ++i;
    }
  }
  return s + '"';
}

std::string printable(std::string_view text) {
  std::string s;
  // Bytes outside ASCII fail the test whether char is signed or not, and each gives its own '?'.
  for (char c : text) s += (c >= 0x20 && c < 0x7f) ? c : '?';
  return s;
}

}  // namespace quilmeran::report
