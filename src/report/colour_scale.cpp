#include "report/colour_scale.hpp"

#include <algorithm>
#include <cmath>

#include "report/scale.hpp"

namespace quilmeran::report {

int ColourScale::class_of(double m) const {
  // Class k holds [-L + k 2L/9, -L + (k + 1) 2L/9): k = floor(9 (m + L) / (2L)).
  // For an automatic scale L is 4.5 times a whole class width W, so the
  // quotient is (2m + 9W) / (2W) of whole numbers, rounded once: exact.
  const double l = limit_thousandths;
  const double k = std::floor(9.0 * (m + l) / (2.0 * l));
  if (!(k > 0.0)) return 0;  // NaN too, though no caller hands one
  return k >= COLOUR_CLASSES - 1 ? COLOUR_CLASSES - 1 : static_cast<int>(k);
}

namespace {

// Widths of a class, times a power of ten: fine enough that the range
// reaches at most a quarter beyond the robust range, each still a number
// that reads at a glance.
constexpr double CLASS_WIDTHS[] = {1.0, 1.2, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0};

}  // namespace

int ColourScale::decimals() const {
  // A range given by the user may have classes of no whole number of
  // thousandths: one decimal more than the range itself shows them apart.
  const double w = 2.0 * limit_thousandths / COLOUR_CLASSES;
  if (given && std::fabs(w - std::round(w)) > 1e-9 * w)
    return std::max(3, std::min(6, decimals_for(limit()) + 1));
  return std::max(3, decimals_for(width() / 2));
}

ColourScale colour_scale_for(double low, double high) {
  ColourScale scale;
  const double reach = std::max(std::fabs(low), std::fabs(high));
  if (!(reach > 0.0) || !std::isfinite(reach)) return scale;
  // In thousandths, the unit of the file; no class is narrower than one.
  const double wanted = std::max(1.0, reach * 1000.0 / 4.5);
  double width = 1.0;
  if (wanted <= 10.0) {
    width = std::ceil(wanted * (1.0 - 1e-9));
  } else {
    const double power = std::pow(10.0, std::floor(std::log10(wanted)));
    for (double m : CLASS_WIDTHS)
      if (m * power >= wanted * (1.0 - 1e-9)) {
        width = std::round(m * power);
        break;
      }
  }
  scale.limit_thousandths = 4.5 * width;
  return scale;
}

ColourScale colour_scale_of_range(double range) {
  ColourScale scale;
  scale.limit_thousandths = range * 1000.0;
  scale.given = true;
  return scale;
}

}  // namespace quilmeran::report
