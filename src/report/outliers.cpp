#include "report/outliers.hpp"

#include <cmath>

namespace quilmeran::report {

OutlierSet find_outliers(std::span<const AnalysisPoint> points, double median, double mad, double k) {
  OutlierSet set;
  set.k = k;
  // Grouping fixed: (K x 1.4826) x MAD, so that a stated K gives one limit.
  set.limit = k * MAD_TO_SIGMA * mad;
  set.flags.assign(points.size(), 0);
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!(std::fabs(points[i].difference - median) > set.limit)) continue;
    set.flags[i] = 1;
    if (set.listed.size() < OUTLIERS_LISTED) set.listed.push_back(i);
    ++set.count;
  }
  return set;
}

}  // namespace quilmeran::report
