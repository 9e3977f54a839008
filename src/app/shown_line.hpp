// A line of input as a report shows it, and how many such lines are shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/terminal_text.hpp"

namespace quilmeran {

// The lines reported with their text; the others are only counted.
inline constexpr std::int64_t REPORTED_LINES_SHOWN = 10;
// A reported line is shown cut to this many characters.
inline constexpr std::size_t REPORTED_TEXT_SHOWN = 60;

// Cut short, each character that a terminal would not show as itself a
// '?', so that the report stays one plain line on any terminal and in any log.
inline std::string shown_text(std::string_view line) {
  return quoted_text(line, REPORTED_TEXT_SHOWN);
}

}  // namespace quilmeran
