/*
 * Finds round steps for axes and turns numbers into label text. ticks_for takes its step from
 * round_step and passes it to decimals_for, so labels carry the decimals that step needs.
 */
#include "report/scale.hpp"

#include <cmath>
#include <cstdio>

namespace quilmeran::report {

// For raw 0.03 the power is 0.01, and 0.05 is the first candidate to reach it.
double round_step(double raw) {
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    // A hair of slack, so that 0.2 / 0.1 does not ask for the next step.
    if (m * power >= raw * (1.0 - 1e-9)) return m * power;
  return 10.0 * power;
}

int decimals_for(double step) {
  int decimals = 0;
  while (decimals < 12 && std::fabs(step * std::pow(10.0, decimals) -
                                    std::round(step * std::pow(10.0, decimals))) > 1e-6)
    ++decimals;
  return decimals;
}

Ticks ticks_for(double low, double high, int count) {
  Ticks t;
  // Negated so that a NaN bound also returns no ticks.
  if (!(high > low)) return t;
  t.step = round_step((high - low) / count);
  t.decimals = decimals_for(t.step);
  for (double k = std::ceil(low / t.step - 1e-9); k * t.step <= high + 1e-9 * t.step; k += 1.0)
    t.values.push_back(k * t.step);
  return t;
}

std::string fixed_text(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string s = text;
  // Rounding -0.04 to one decimal gives "-0.0", which loses its sign here.
  if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);
  return s;
}

std::string svg_number(double value) { return fixed_text(value, 1); }

std::string significant_text(double value, int digits) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

}  // namespace quilmeran::report
