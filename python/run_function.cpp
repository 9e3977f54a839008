// quilmeran.run: the program's comparison run in this process.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/dialogue.hpp"
#include "bindings.hpp"
#include "grid/interpolation.hpp"
#include "io/unit.hpp"
#include "library_failure.hpp"
#include "runtime/error_stream.hpp"
#include "runtime/fatal_failure.hpp"

namespace quilmeran::python {

namespace {

// The first report line of the run, as its reports reach standard error.
struct FirstReportLine {
  std::string line;
  bool taken = false;

  static void take(std::string_view text, void* context) {
    auto* self = static_cast<FirstReportLine*>(context);
    if (self->taken) return;
    self->taken = true;
    self->line = without_prefix(std::string(text));
  }
};

// A run's reports reach the process's one standard error, which the tap
// reads for the run: one run at a time.
std::mutex& run_lock() {
  static std::mutex lock;
  return lock;
}

// Taps standard error for the length of a run.
class ReportTap {
 public:
  explicit ReportTap(FirstReportLine& first) { tap_error_stream(&FirstReportLine::take, &first); }
  ~ReportTap() { tap_error_stream(nullptr, nullptr); }
  ReportTap(const ReportTap&) = delete;
  ReportTap& operator=(const ReportTap&) = delete;
};

py::dict run(const py::object& grid_name, const py::object& points_name,
             const py::object& result_name, bool strict, bool wrap_longitudes,
             const std::string& interpolation) {
  const std::string grid = file_name(grid_name), points = file_name(points_name),
                    result = file_name(result_name);
  RunSettings settings;
  if (!parse_interpolation(interpolation, settings.reading.interpolation.method))
    throw py::value_error("interpolation takes nearest, bilinear, biquadratic or bicubic, not '" +
                          interpolation + "'");
  // As `quilmeran -q GRID POINTS RESULT` runs.
  settings.file_names = {grid, points, result};
  settings.quiet = true;
  settings.progress = ProgressMode::Off;
  settings.reading.strict = strict;
  settings.reading.wrap_longitudes = wrap_longitudes;
  settings.reading.file_name = points;
  DiffStats stats;
  stats.npnts = -1;  // until the run hands them back
  settings.statistics = &stats;
  FirstReportLine first;
  int status = 0;
  {
    py::gil_scoped_release release;
    const std::lock_guard lock(run_lock());
    // The run's own units, as the program's main makes them: closed, and
    // no file held any more, once the run has ended however it ended.
    UnitTable units;
    const ReportTap tap(first);
    status = run_comparison(units, settings);
  }
  std::optional<DiffStats> made;
  if (stats.npnts >= 0) made = stats;
  if (status != 0)
    throw ModuleError(status, first.taken ? first.line : "the run ended with status " +
                                                             std::to_string(status),
                      made);
  return statistics_dict(stats);
}

}  // namespace

void bind_run(py::module_& m) {
  m.def("run", &run, py::arg("grid"), py::arg("points"), py::arg("result"), py::kw_only(),
        py::arg("strict") = false, py::arg("wrap_longitudes") = false,
        py::arg("interpolation") = "bilinear",
        "run(grid, points, result, *, strict=False, wrap_longitudes=False,\n"
        "    interpolation='bilinear') -> dict\n\n"
        "The program's comparison run in this process: the text grid at the\n"
        "points of the point file, one record per point written to the result\n"
        "file, byte for byte what `quilmeran -q GRID POINTS RESULT` writes with\n"
        "the same options (--strict, --wrap-longitudes, --interpolation).\n"
        "Returns the statistics the program prints (npnts, min, max, av, sig,\n"
        "rms); its other reports (notes, warnings, skipped lines) go to standard\n"
        "error as the program writes them.\n\n"
        "Raises quilmeran.Error where the program would end with a status other\n"
        "than 0: code is that status (the error number of a fatal report; the\n"
        "open's error number for a grid or point file that cannot be opened; 65\n"
        "after strict skipped lines), message the first line of the report. A\n"
        "missing grid and skipped lines are raised once the records are written,\n"
        "with their statistics in the error's statistics. One run at a time: a\n"
        "call waits for another's.");
}

}  // namespace quilmeran::python
