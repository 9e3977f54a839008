// A line of input as a report shows it, and how many such lines are shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quilmeran {

// The lines reported with their text; the others are only counted.
inline constexpr std::int64_t REPORTED_LINES_SHOWN = 10;
// A reported line is shown cut to this many characters.
inline constexpr std::size_t REPORTED_TEXT_SHOWN = 60;

// Cut short, each control character a '?', so that the report stays one
// line on any terminal.
inline std::string shown_text(std::string_view line) {
  std::string text(line.substr(0, REPORTED_TEXT_SHOWN));
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') c = '?';
  return text;
}

}  // namespace quilmeran
