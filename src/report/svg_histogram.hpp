// The histogram of the differences with its normal curve, as one SVG element.
#pragma once

#include <string>
#include <string_view>

#include "report/summary.hpp"

namespace quilmeran::report {

// Bars of the histogram's counts and the normal curve of the statistics'
// mean and standard deviation, scaled to the same count and bin width.
// `id` names its clip path, one for each histogram of a page.
std::string histogram_svg(const ResultSummary& summary, std::string_view id = "histogram-plot");

}  // namespace quilmeran::report
