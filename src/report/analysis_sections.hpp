// The page's sections of what follows the statistics: the fitted surfaces,
// the outliers and the statistics without them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/file_analysis.hpp"
#include "report/summary.hpp"

namespace quilmeran::report {

// A table of the fits, a row a model: its parameters with their standard
// errors, the condition number, the residuals' sig and rms, and the share
// of the differences' mean square (rms of `of`, squared) it removes; a
// refused fit's row says why.
void fits_table(std::string& s, const std::vector<SurfaceFit>& fits, const DiffStats& of);

// The outlier rule, the first outliers and their count; `on_the_map` where
// the map above marks them.
void outliers_section(std::string& s, const ResultSummary& summary, const FileAnalysis& analysis,
                      std::string_view heading, bool on_the_map);

// The statistics without the outliers, as the program prints them, and
// the fits without them.
void without_outliers_section(std::string& s, const FileAnalysis& analysis, bool with_fits);

}  // namespace quilmeran::report
