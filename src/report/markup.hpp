// Text for HTML and SVG, and for messages.
#pragma once

#include <string>
#include <string_view>

namespace quilmeran::report {

// Text with &, <, >, " and ' escaped, for element text and attribute values
// alike, and always well-formed UTF-8: a byte that is not part of a UTF-8
// character, and a byte below 32 other than tab and line ends, which XML
// does not allow, is shown as \xHH (a file name of bytes 0x41 0xFF as
// "A\xFF").
std::string escaped(std::string_view text);

// A JSON string of the text, quoted: '"' and '\' escaped, control bytes
// as \u00XX, and a byte that is not part of a UTF-8 character shown as
// escaped() shows it, the text \xHH (so that the string reads back as the
// page shows the name).
std::string json_string(std::string_view text);

// The printable ASCII bytes of a text, every other one as '?': a piece of a
// file quoted in a message.
std::string printable(std::string_view text);

}  // namespace quilmeran::report
