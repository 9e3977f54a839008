// The longest line that the page's readers take: a file without line ends
// (a device of zeros, a binary file) is refused long before it would fill
// the memory.
#pragma once

#include <cstddef>

namespace quilmeran::report {

inline constexpr std::size_t MAX_LINE = std::size_t{1} << 16;

}  // namespace quilmeran::report
