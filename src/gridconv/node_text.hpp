// The text of one node value in a text grid.
#pragma once

#include <string>
#include <string_view>

namespace quilmeran::gridconv {

// How node values are written.
struct ValueStyle {
  bool single_precision = true;  // the source holds 32-bit floats
  int decimals = -1;             // fixed decimals; -1: the shortest round-trip form
};

// The most decimals a text grid value may be given: more than a double holds.
inline constexpr int MAX_DECIMALS = 17;

// Appends the text of v to out: the fewest digits that read back as v (or
// as the 32-bit float v, where the style says the source holds those), or
// fixed decimals. v must be finite.
void append_node_value(std::string& out, double v, const ValueStyle& style);

// Returns whether the grid loader would read this text as the missing value.
bool reads_as_missing(std::string_view text);

// The shortest round-trip form of a double, for header values.
std::string shortest_text(double v);

}  // namespace quilmeran::gridconv
