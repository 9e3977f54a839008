/*
 * Turns statistics, shares and counts into the short texts the page prints.
 */
#include "report/page_text.hpp"

#include <algorithm>

#include "numbers/fixed_field.hpp"
#include "report/scale.hpp"

namespace quilmeran::report {

std::string statistic_text(double v) {
  std::string text = format_fixed(v, 10, 3);
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

std::string percent(double share) {
  const double p = 100.0 * share;
  // Below half a percent, rounding would show 0: a share of 0.004 gives "less than 1%".
  return (p > 0.0 && p < 0.5 ? std::string("less than 1") : fixed_text(p, 0)) + "%";
}

std::string count(std::int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n), s;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // In 12345 the comma falls before index 2, where three digits remain.
    if (i > 0 && (digits.size() - i) % 3 == 0) s += ',';
    s += digits[i];
  }
  return n < 0 ? "-" + s : s;
}

}  // namespace quilmeran::report
