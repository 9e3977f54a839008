// Two result files of the same points, two models compared point by point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/summary.hpp"

namespace quilmeran::report {

// Where two models agree better with the observations: |d_B| - |d_A| at
// each point, negative where B does.
struct PairedPoints {
  std::vector<MapPoint> points;  // on a map; a difference only where both files have a grid value
  std::vector<double> changes;   // |d_B| - |d_A| of the points compared, in record order
  std::int64_t a_better = 0, b_better = 0, ties = 0;  // over the points compared
  Quantiles quantiles;           // of the changes, for the map's colours
};

// Reads both files line by line; the same points are the same id, latitude
// and longitude on every line, and the same number of lines. A
// CommandFailure naming the first line that differs (a shorter file
// differs at the line after its last) or a bad record, one line for the
// user, where they do not.
PairedPoints pair_result_files(const std::string& a, const std::string& b);

}  // namespace quilmeran::report
