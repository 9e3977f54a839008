/*
 * Splits text into characters by strict UTF-8 rules and judges whether a terminal may show each.
 * The writer and the quoting function both walk the text through character_at and advance by the
 * length it returns, which is at least 1 even for a malformed byte, so the walk ends on any input.
 * One escapes what is not shown, the other replaces it.
 */
#include "runtime/terminal_text.hpp"

#include "runtime/write_all.hpp"

namespace quilmeran {

namespace {

bool continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// The bytes after the first of a well-formed sequence, each within its range:
// the second byte's range depends on the first (no overlong form, no
// surrogate, nothing beyond U+10FFFF).
std::size_t sequence_length(std::string_view text, std::size_t at) {
  // Past the end this gives 0, which is outside every range for a later byte, so a sequence cut
  // short by the end of the text is rejected.
  const auto byte = [&](std::size_t k) {
    return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0;
  };
  const unsigned char first = byte(0);
  unsigned char low = 0x80, high = 0xBF;
  std::size_t length = 0;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    if (first == 0xE0) low = 0xA0;
    if (first == 0xED) high = 0x9F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  const unsigned char second = byte(1);
  if (second < low || second > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (!continuation(byte(k))) return 0;
  return length;
}

}  // namespace

TextCharacter character_at(std::string_view text, std::size_t at) {
  const auto first = static_cast<unsigned char>(text[at]);
  if (first < 0x80) return {1, first >= 0x20 && first != 0x7F};
  const std::size_t length = sequence_length(text, at);
  // Only this one byte is given up, so the next call can find a good character right after it.
  if (length == 0) return {1, false};
  // A nonzero length proves that the later bytes exist: at least one here, and two after E2.
  const auto second = static_cast<unsigned char>(text[at + 1]);
  // C1: U+0080 to U+009F.
  if (first == 0xC2 && second <= 0x9F) return {length, false};
  if (first == 0xE2) {
    const auto third = static_cast<unsigned char>(text[at + 2]);
    // U+202A to U+202E, U+2066 to U+2069.
    if ((second == 0x80 && third >= 0xAA && third <= 0xAE) ||
        (second == 0x81 && third >= 0xA6 && third <= 0xA9))
      return {length, false};
  }
  return {length, true};
}

bool write_terminal_text(int fd, std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  char buffer[512];
  std::size_t used = 0;
  const auto flush = [&] {
    const bool written = write_all(fd, std::string_view(buffer, used));
    used = 0;
    return written;
  };
  for (std::size_t at = 0; at < text.size();) {
    const TextCharacter c = character_at(text, at);
    const bool kept = c.shown || text[at] == '\t' || text[at] == '\n';
    // Room for the worst case, four output bytes for each input byte: U+202E has 3 bytes and takes
    // 12, so with 501 used the buffer is written out first.
    if (used + 4 * c.length > sizeof buffer && !flush()) return false;
    for (std::size_t k = 0; k < c.length; ++k) {
      const auto byte = static_cast<unsigned char>(text[at + k]);
      if (kept) {
        buffer[used++] = static_cast<char>(byte);
      } else {
        buffer[used++] = '\\';
        buffer[used++] = 'x';
        buffer[used++] = HEX[byte >> 4];
        buffer[used++] = HEX[byte & 0xF];
      }
    }
    at += c.length;
  }
  return flush();
}

std::string quoted_text(std::string_view line, std::size_t characters) {
  std::string text;
  // The limit counts characters, not bytes, and a malformed byte counts as one.
  for (std::size_t at = 0, count = 0; at < line.size() && count < characters; ++count) {
    const TextCharacter c = character_at(line, at);
    if (c.shown)
      text.append(line.substr(at, c.length));
    else
      text += '?';
    at += c.length;
  }
  return text;
}

}  // namespace quilmeran
