// quilmeran-report: the differences of a result file as one HTML page.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.hpp"
#include "io/unit.hpp"
#include "report/markup.hpp"
#include "report/report_run.hpp"
#include "report/surface_fits.hpp"
#include "runtime/fatal_failure.hpp"
#include "runtime/fatal_report.hpp"
#include "runtime/interrupts.hpp"

#ifndef QUILMERAN_VERSION
#error "QUILMERAN_VERSION must name the version of the program"
#endif

namespace {

namespace tools = quilmeran::tools;
using quilmeran::report::ReportSettings;

// Turns a command line into ReportSettings, has the report made from them and returns the exit
// status. main calls read_command_line, whose callback stores each option as the shared scan meets
// it, through small parsers that return an empty string or the reason a value is wrong. Operands
// and combinations of options are checked after the scan, so a rule about two options holds in
// whatever order they were given. Only a result of -1 leads on to make_report_page. Failures
// thrown from there or from the reading end in answer_failure.
constexpr std::string_view COMMAND = "quilmeran-report";

// The limits, the model numbers and the defaults stand here as plain text, so a change to
// MINIMUM_RANGE, MAXIMUM_RANGE or SURFACE_MODELS has to be repeated here and in the messages of
// read_range and read_model.
constexpr std::string_view HELP_TEXT =
    "Usage: quilmeran-report RESULT [RESULT-B] [-o PAGE.html] [--grid GRID]\n"
    "                        [--lines FILE] [--range R] [--title TEXT]\n"
    "                        [--fit MODEL]... [--outlier-k K] [--json FILE] [--no-page]\n"
    "       quilmeran-report -h | --help | -V | --version\n"
    "\n"
    "Turns a result file of quilmeran into one self-contained HTML page: a map\n"
    "of the differences, their histogram, the statistics as quilmeran prints\n"
    "them with percentiles beside them, the twenty largest differences and the\n"
    "points without a grid value. With a second result file of the same points\n"
    "(another model), the page compares the two.\n"
    "\n"
    "Options:\n"
    "  -o PAGE       the page to write (default: RESULT with .html)\n"
    "  --grid GRID   draw the extent of this text grid (only its header is read)\n"
    "  --lines FILE  draw the lines of this file over the map (coastlines, borders:\n"
    "                '>' begins a segment, then 'lon lat' a line, '#' a comment)\n"
    "  --range R     colours from -R to R metres (R from 0.001 to 9999), the same\n"
    "                on every page made with it (default: from the 2nd and 98th\n"
    "                percentiles)\n"
    "  --title TEXT  the page's title\n"
    "  --fit MODEL   fit a surface to the differences by least squares: 1 a bias,\n"
    "                3 a bias and a tilt, 4 the four-parameter model, 5 that and\n"
    "                sin^2 of the latitude; repeatable, 'all' for the four\n"
    "  --outlier-k K list as outliers the differences more than K x 1.4826 x the\n"
    "                median absolute deviation from the median (default 3), and\n"
    "                give the statistics and fits without them\n"
    "  --json FILE   write a summary for scripts as JSON ('-': standard output)\n"
    "  --no-page     write no page (with --json)\n"
    "  -h, --help    print this text and exit\n"
    "  -V, --version print the version and exit\n"
    "  --            end of the options (for a file name beginning with -)\n"
    "\n"
    "Exit status: 0 page written (also where a fit is refused: the page says\n"
    "why); 1 a file that cannot be read or written, a bad record or line, or two\n"
    "files of different points (nothing is written); 2 a wrong command line.\n"
    "See quilmeran-report(1).\n";

// Binds the command's name, giving the one-argument form that answer_status takes for printing
// help and version.
int print(std::string_view text) { return tools::print_answer(COMMAND, text); }

// Joined from adjacent literals at compile time, so QUILMERAN_VERSION has to expand to a quoted
// string.
constexpr std::string_view VERSION_TEXT = "quilmeran-report " QUILMERAN_VERSION "\n";

// The codes that read_options hands to the callback. PAGE is the letter itself because -o has no
// long form here; the others count up from 256, so none can equal a character.
enum Option : int {
  PAGE = 'o',
  GRID = tools::LONG_ONLY,
  LINES,
  RANGE,
  TITLE,
  FIT,
  OUTLIER_K,
  JSON,
  NO_PAGE,
};

// No closing row of zeros: read_options copies the table, then appends help, version and the
// terminator itself.
constexpr option LONG_OPTIONS[] = {
    {"grid", required_argument, nullptr, GRID},
    {"lines", required_argument, nullptr, LINES},
    {"range", required_argument, nullptr, RANGE},
    {"title", required_argument, nullptr, TITLE},
    {"fit", required_argument, nullptr, FIT},
    {"outlier-k", required_argument, nullptr, OUTLIER_K},
    {"json", required_argument, nullptr, JSON},
    {"no-page", no_argument, nullptr, NO_PAGE},
};

// The colour range in metres; "" or why the value is none.
std::string read_range(std::string_view text, double& range) {
  // from_chars takes no leading blank or plus sign and stops at the first character that does not
  // fit: '5m' yields 5 with `end` at the 'm', so the comparison with the end of the text is what
  // refuses it.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), range);
  // The limits are tested as a negated 'inside' because from_chars also reads 'nan': each
  // comparison with it is false, so the negation refuses it, where 'range < low || range > high'
  // would let it through.
  if (error != std::errc() || end != text.data() + text.size() ||
      !(range >= quilmeran::report::MINIMUM_RANGE && range <= quilmeran::report::MAXIMUM_RANGE))
    return "option '--range' needs a number of metres from 0.001 to 9999, not '" +
           quilmeran::report::printable(text) + "'";
  return "";
}

// The models of a --fit, each added once in the order asked; "" or why the
// value is none.
std::string read_model(std::string_view text, std::vector<int>& models) {
  // Keeps the first place of a repeated model: '--fit 4 --fit all' leaves 4 in front, followed by
  // the rest in the order of SURFACE_MODELS.
  const auto add = [&models](int model) {
    if (std::find(models.begin(), models.end(), model) == models.end()) models.push_back(model);
  };
  if (text == "all") {
    for (int model : quilmeran::report::SURFACE_MODELS) add(model);
    return "";
  }
  int model = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), model);
  if (error != std::errc() || end != text.data() + text.size() || !quilmeran::report::is_surface_model(model))
    return "option '--fit' needs 1, 3, 4, 5 or all, not '" + quilmeran::report::printable(text) + "'";
  add(model);
  return "";
}

// The K of the outlier rule; "" or why the value is none.
std::string read_outlier_k(std::string_view text, std::optional<double>& k) {
  double value = 0.0;
  // Parsed into a local, so `k` is set only by an accepted value and otherwise stays as it was.
  // from_chars reads 'inf' and 'nan' too, hence the isfinite test.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || !(value > 0.0))
    return "option '--outlier-k' needs a number above 0, not '" + quilmeran::report::printable(text) + "'";
  k = value;
  return "";
}

// Reads the command line into the page's settings. Returns -1 when the page
// is to be made, else the exit status of the answer already given (help,
// version, a usage error).
int read_command_line(int argc, char** argv, ReportSettings& settings) {
  // A non-empty return ends the scan as a usage error with that text. A repeated option overwrites
  // its earlier value, except --fit, which adds to the list. For --no-page getopt_long leaves
  // `value` null, so that case must not read it.
  const auto take = [&settings](int option, const char* value) -> std::string {
    switch (option) {
      case PAGE: settings.page = value; break;
      case GRID: settings.grid = value; break;
      case LINES: settings.lines = value; break;
      case RANGE: return read_range(value, settings.range);
      case TITLE: settings.title = value; break;
      case FIT: return read_model(value, settings.models);
      case OUTLIER_K: return read_outlier_k(value, settings.outlier_k);
      case JSON:
        // An empty `json` means 'not given' in the checks after the scan, so '--json=' is refused
        // here instead of passing for an absent option.
        if (*value == '\0') return "option '--json' needs a file name, or '-'";
        settings.json = value;
        break;
      case NO_PAGE: settings.no_page = true; break;
    }
    return "";
  };
  std::vector<std::string> files;
  const tools::Answer answer =
      tools::read_options(argc, argv, {COMMAND, "o:", LONG_OPTIONS}, take, files);
  // Comes before the checks of the operands, so that --help works without a result file. Run gives
  // -1 and goes on; help and version give the status of printing, a wrong option gives 2.
  if (const int status = tools::answer_status(answer, HELP_TEXT, VERSION_TEXT, print); status >= 0)
    return status;
  if (files.size() > 2)
    return tools::usage_error(COMMAND, "more than two result files ('" + files[0] + "', '" + files[1] +
                                           "', '" + files[2] + "')");
  // The size is tested first, since files[0] exists only in a non-empty list. An operand of ''
  // counts as no file.
  if (files.empty() || files[0].empty()) return tools::usage_error(COMMAND, "no result file given");
  if (files.size() == 2 && files[1].empty()) return tools::usage_error(COMMAND, "an empty second result file name");
  if (settings.no_page && settings.json.empty())
    return tools::usage_error(COMMAND, "option '--no-page' leaves nothing to write without '--json'");
  // Tests the stored text, not whether the option was seen: -o with an empty value passes as not
  // given.
  if (settings.no_page && !settings.page.empty())
    return tools::usage_error(COMMAND, "options '--no-page' and '-o' together");
  // The operands reach the settings only once all checks have passed; with one file `second` keeps
  // its initial value.
  settings.result = files[0];
  if (files.size() == 2) settings.second = files[1];
  return -1;
}

}  // namespace

// Exit statuses: 0 page written, EXIT_FAILED a file that cannot be read or
// written (nothing is written then), EXIT_USAGE a wrong command line.
int main(int argc, char** argv) {
  quilmeran::prepare_output_signals();
  // Declared outside the try block so that the handler can still reach it: answer_failure closes
  // its units before it reports.
  quilmeran::UnitTable units;
  try {
    ReportSettings settings;
    if (const int answered = read_command_line(argc, argv, settings); answered >= 0)
      return answered;
    std::string summary;
    quilmeran::report::make_report_page(units, settings, &summary);
    // print_answer has already written its line on standard error when it fails, so only the
    // status is left to return.
    if (!summary.empty() && tools::print_answer(COMMAND, summary) != 0) return tools::EXIT_FAILED;
    return 0;
  } catch (...) {
    // The grid's outline reads its file with statuses; a FatalFailure that
    // still comes (no memory for a unit) is the program's report, under
    // this command's name.
    return tools::answer_failure(units, {COMMAND, "", false});
  }
}
