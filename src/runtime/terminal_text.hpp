// Text from files and names as a terminal may be shown it: no byte of it
// can move the cursor, retitle the window, reorder the line or reach the
// clipboard.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quilmeran {

// One character of a text: its length in bytes (1 to 4), and whether a
// terminal shows it as itself. Controls (C0, DEL, C1), bidirectional
// controls (U+202A to U+202E, U+2066 to U+2069) and a byte that does not
// begin well-formed UTF-8 (a character of length 1) are not shown.
struct TextCharacter {
  std::size_t length;
  bool shown;
};
// The character that begins at `at`, which is within `text`.
TextCharacter character_at(std::string_view text, std::size_t at);

// Writes a diagnostic text to a terminal: each byte of a character that is
// not shown becomes \xHH; a tab and the line end stay. Allocates nothing.
// False when the descriptor refused.
bool write_terminal_text(int fd, std::string_view text);

// A line quoted in a report: its first `characters` characters at most,
// never a character split, each that is not shown (tab included) a '?'.
std::string quoted_text(std::string_view line, std::size_t characters);

}  // namespace quilmeran
