// The run of quilmeran-report: a result file in, one HTML page out.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quilmeran {
class UnitTable;
}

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
  // What follows the statistics; any of it (or a second file) turns the
  // analysis on: the outliers, and the fits asked for.
  std::string second;        // a second result file of the same points; empty: none
  std::vector<int> models;   // the surfaces to fit, in order, each once
  std::optional<double> outlier_k;  // none: DEFAULT_OUTLIER_K
  std::string json;          // the summary for scripts; "-" standard output; empty: none
  bool no_page = false;      // the summary alone
  bool analysis() const { return !second.empty() || !models.empty() || outlier_k || !json.empty(); }
};

// Reads and checks every file, then writes the page; the grid file is read
// through a unit of `units`. A file that cannot be read or written, or a
// bad record or line, throws a CommandFailure with the one line for the
// user: nothing is written then, and a page that would replace one of the
// files read is refused before anything is read. The summary asked for on
// standard output ("--json -") is handed back in `standard_output`, for
// the command to print once the files are written.
void make_report_page(UnitTable& units, const ReportSettings& settings,
                      std::string* standard_output = nullptr);

}  // namespace quilmeran::report
