// The run of quilmeran-report: a result file in, one HTML page out.
#pragma once

#include <optional>
#include <string>

namespace quilmeran::report {

// The differences come in thousandths: a colour range below one has no
// classes.
inline constexpr double MINIMUM_RANGE = 0.001;
// The largest difference that a record's field (F8.3) can hold.
inline constexpr double MAXIMUM_RANGE = 9999.0;

// What the page is made of, as the command line gives it.
struct ReportSettings {
  std::string result;  // the result file
  std::string page;    // the page to write; empty: the result file's name with .html
  std::string grid;    // a grid file whose extent is drawn; empty: none
  std::string lines;   // a lines file drawn over the map; empty: none
  double range = 0.0;  // colours from -range to range, MINIMUM_RANGE to MAXIMUM_RANGE; 0: by percentiles
  std::optional<std::string> title;  // none: "Differences of" and the result file's name
};

// Reads and checks every file, then writes the page. False after a file
// that cannot be read or written, or a bad record or line, with `failure`
// the one line for the user: nothing is written then, and a page that
// would replace one of the files read is refused before anything is read.
bool make_report_page(const ReportSettings& settings, std::string& failure);

}  // namespace quilmeran::report
