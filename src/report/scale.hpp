// Round numbers for axes, bins and legends.
#pragma once

#include <string>
#include <vector>

namespace quilmeran::report {

// The smallest of 1, 2 and 5 times a power of ten that is at least raw (> 0).
double round_step(double raw);

// The multiples of a round step within [low, high], about `count` of them,
// and the decimals their labels need.
struct Ticks {
  double step = 0.0;
  int decimals = 0;
  std::vector<double> values;
};
Ticks ticks_for(double low, double high, int count);

// A number with a fixed count of decimals, "-0" shown as "0".
std::string fixed_text(double value, int decimals);
// A coordinate or a length of the drawings: one decimal.
std::string svg_number(double value);

// The decimals that show a step of this size.
int decimals_for(double step);

// A number to `digits` significant digits (C's %g): a condition number, 2.4e+07.
std::string significant_text(double value, int digits = 3);

}  // namespace quilmeran::report
