// Outliers: the differences far from the median in units of the median
// absolute deviation, a rule that the outliers themselves barely move.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "report/summary.hpp"

namespace quilmeran::report {

// The default K of the rule, and the factor that makes the median absolute
// deviation of normally distributed differences their standard deviation.
inline constexpr double DEFAULT_OUTLIER_K = 3.0;
inline constexpr double MAD_TO_SIGMA = 1.4826;
// The outliers a page and a summary list; the rest are counted.
inline constexpr std::size_t OUTLIERS_LISTED = 50;

struct OutlierSet {
  double k = DEFAULT_OUTLIER_K;
  double limit = 0.0;                 // K x 1.4826 x MAD
  std::int64_t count = 0;
  std::vector<char> flags;            // one a point: 1 for an outlier
  std::vector<std::size_t> listed;    // the first OUTLIERS_LISTED, by their index among the points
};

// The points whose difference lies more than K x 1.4826 x MAD from the
// median (strictly: a point at exactly the limit is kept), the limit
// computed in that order. A NaN limit (no point) flags nothing.
OutlierSet find_outliers(std::span<const AnalysisPoint> points, double median, double mad, double k);

}  // namespace quilmeran::report
