// Numbers as the page's text shows them.
#pragma once

#include <cstdint>
#include <string>

namespace quilmeran::report {

// A statistic as the program's fields show it: F10.3 without its blanks.
std::string statistic_text(double v);

// A share as a whole percentage, a share above zero never shown as 0%.
std::string percent(double share);

// A count with commas between thousands: 12,345.
std::string count(std::int64_t n);

}  // namespace quilmeran::report
