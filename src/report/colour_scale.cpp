#include "report/colour_scale.hpp"

#include <algorithm>
#include <cmath>

#include "report/scale.hpp"


namespace quilmeran::report {

int ColourScale::class_of(double m) const {
  // Class k holds [(k - 4.5) w, (k - 3.5) w): in thousandths m and W = 1000 w,
  // k = floor((2 m + 9 W) / (2 W)), exact for whole thousandths.
  const double w = std::round(width * 1000.0);
  const double k = std::floor((2.0 * m + 9.0 * w) / (2.0 * w));
  if (!(k > 0.0)) return 0;  // NaN too, though no caller hands one
  return k >= COLOUR_CLASSES - 1 ? COLOUR_CLASSES - 1 : static_cast<int>(k);
}

namespace {

// Widths of a class, times a power of ten: fine enough that the range
// reaches at most a quarter beyond the robust range, each still a number
// that reads at a glance.
constexpr double CLASS_WIDTHS[] = {1.0, 1.2, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0};

}  // namespace

int ColourScale::decimals() const { return std::max(3, decimals_for(width / 2)); }

ColourScale colour_scale_for(double low, double high) {
  ColourScale scale;
  const double reach = std::max(std::fabs(low), std::fabs(high));
  if (!(reach > 0.0) || !std::isfinite(reach)) return scale;
  // In thousandths, the unit of the file; no class is narrower than one.
  const double wanted = std::max(1.0, reach * 1000.0 / 4.5);
  if (wanted <= 10.0) {
    scale.width = std::ceil(wanted * (1.0 - 1e-9)) / 1000.0;
    return scale;
  }
  const double power = std::pow(10.0, std::floor(std::log10(wanted)));
  for (double m : CLASS_WIDTHS)
    if (m * power >= wanted * (1.0 - 1e-9)) {
      scale.width = std::round(m * power) / 1000.0;
      break;
    }
  return scale;
}

}  // namespace quilmeran::report
