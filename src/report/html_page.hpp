// The report page: one self-contained HTML file with inline SVG.
#pragma once

#include <string>

#include "report/grid_outline.hpp"
#include "report/line_file.hpp"
#include "report/summary.hpp"

namespace quilmeran::report {

struct PageSource {
  std::string title;
  std::string result_name;  // as given on the command line
  std::string grid_name;    // empty without a grid
  const GridOutline* grid = nullptr;
  std::string lines_name;   // empty without lines
  const Polylines* lines = nullptr;
  double range = 0.0;       // the colours' limit in metres; 0 for the differences' own
  std::string made;         // when the page was made, as shown
};

// The whole page; it loads nothing, runs nothing and prints on paper.
std::string html_page(const ResultSummary& summary, const PageSource& source);

}  // namespace quilmeran::report
