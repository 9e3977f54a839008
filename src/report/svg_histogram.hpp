// The histogram of the differences with its normal curve, as one SVG element.
#pragma once

#include <string>

#include "report/summary.hpp"

namespace quilmeran::report {

// Bars of the histogram's counts and the normal curve of the statistics'
// mean and standard deviation, scaled to the same count and bin width.
std::string histogram_svg(const ResultSummary& summary);

}  // namespace quilmeran::report
