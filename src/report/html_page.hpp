// The report page: one self-contained HTML file with inline SVG.
#pragma once

#include <string>

#include "report/file_analysis.hpp"
#include "report/grid_outline.hpp"
#include "report/line_file.hpp"
#include "report/paired_files.hpp"
#include "report/summary.hpp"

namespace quilmeran::report {

struct PageSource {
  std::string title;
  std::string result_name;  // as given on the command line
  std::string second_name;  // the second result file's, when two are compared
  std::string grid_name;    // empty without a grid
  const GridOutline* grid = nullptr;
  std::string lines_name;   // empty without lines
  const Polylines* lines = nullptr;
  double range = 0.0;       // the colours' limit in metres; 0 for the differences' own
  std::string made;         // when the page was made, as shown
};

// The whole page; it loads nothing, runs nothing and prints on paper. With
// an analysis, the fits, the residual map, the outliers and the statistics
// without them follow the statistics.
std::string html_page(const ResultSummary& summary, const PageSource& source,
                      const FileAnalysis* analysis = nullptr);

// One of two result files of the same points.
struct PairedFile {
  ResultSummary summary;
  FileAnalysis analysis;
};

// The page of two models at the same points: the map of |d_B| - |d_A|, and
// each file's statistics, fits, histogram and outliers side by side.
std::string paired_html_page(const PairedFile& a, const PairedFile& b, const PairedPoints& paired,
                             const PageSource& source);

}  // namespace quilmeran::report
