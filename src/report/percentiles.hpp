// Percentiles of a set of values, found by selection rather than a sort.
#pragma once

#include <span>
#include <vector>

namespace quilmeran::report {

// The p-quantiles (0 <= p <= 1, in increasing order) of the values, each
// interpolated linearly between the two values of the sorted set whose
// ranks bracket p (n - 1): the 0.5-quantile of 1, 2, 3, 4 is 2.5, its
// 0.25-quantile 1.75. The values are reordered. NaN for an empty set.
std::vector<double> quantiles(std::span<double> values, std::span<const double> p);

// The median of the absolute deviations from `median`, unscaled; the values
// are replaced by those deviations.
double median_absolute_deviation(std::span<double> values, double median);

}  // namespace quilmeran::report
