#include "report/percentiles.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace quilmeran::report {

std::vector<double> quantiles(std::span<double> values, std::span<const double> p) {
  std::vector<double> q(p.size(), std::nan(""));
  if (values.empty()) return q;
  const std::size_t n = values.size();
  // After a selection at rank k everything above it lies after it, so each
  // later rank is selected from there on: one pass over the shrinking rest.
  std::size_t from = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    assert(p[i] >= 0.0 && p[i] <= 1.0 && (i == 0 || p[i] >= p[i - 1]));
    const double h = p[i] * static_cast<double>(n - 1);
    const std::size_t k = std::min(static_cast<std::size_t>(h), n - 1);
    std::nth_element(values.begin() + static_cast<std::ptrdiff_t>(from),
                     values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    from = k;
    const double low = values[k];
    const double fraction = h - static_cast<double>(k);
    if (fraction == 0.0 || k + 1 == n) {
      q[i] = low;
      continue;
    }
    const double high = *std::min_element(values.begin() + static_cast<std::ptrdiff_t>(k + 1), values.end());
    q[i] = low + fraction * (high - low);
  }
  return q;
}

double median_absolute_deviation(std::span<double> values, double median) {
  for (double& v : values) v = std::fabs(v - median);
  const double half[] = {0.5};
  return quantiles(values, half)[0];
}

}  // namespace quilmeran::report
