// Text for HTML and SVG, and for messages.
#pragma once

#include <string>
#include <string_view>

namespace quilmeran::report {

// Text with &, <, >, " and ' escaped, for element text and attribute values
// alike; bytes below 32 other than tab and line ends, which XML does not
// allow, become '?'.
std::string escaped(std::string_view text);

// The printable ASCII bytes of a text, every other one as '?': a piece of a
// file quoted in a message.
std::string printable(std::string_view text);

}  // namespace quilmeran::report
