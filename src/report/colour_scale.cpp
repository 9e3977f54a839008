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

ColourScale colour_scale_for(double low, double high) {
  ColourScale scale;
  const double reach = std::max(std::fabs(low), std::fabs(high));
  if (reach > 0.0 && std::isfinite(reach)) scale.width = std::max(0.001, round_step(reach / 4.5));
  return scale;
}

}  // namespace quilmeran::report
