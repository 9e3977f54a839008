// quilmeran-report: the differences of a result file as one HTML page.
#include <charconv>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.hpp"
#include "io/unit.hpp"
#include "report/markup.hpp"
#include "report/report_run.hpp"
#include "runtime/fatal_failure.hpp"
#include "runtime/fatal_report.hpp"
#include "runtime/interrupts.hpp"

#ifndef QUILMERAN_VERSION
#error "QUILMERAN_VERSION must name the version of the program"
#endif

namespace {

namespace tools = quilmeran::tools;
using quilmeran::report::ReportSettings;

constexpr std::string_view COMMAND = "quilmeran-report";

constexpr std::string_view HELP_TEXT =
    "Usage: quilmeran-report RESULT [-o PAGE.html] [--grid GRID] [--lines FILE]\n"
    "                        [--range R] [--title TEXT]\n"
    "       quilmeran-report -h | --help | -V | --version\n"
    "\n"
    "Turns a result file of quilmeran into one self-contained HTML page: a map\n"
    "of the differences, their histogram, the statistics as quilmeran prints\n"
    "them with percentiles beside them, the twenty largest differences and the\n"
    "points without a grid value.\n"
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
    "  -h, --help    print this text and exit\n"
    "  -V, --version print the version and exit\n"
    "  --            end of the options (for a file name beginning with -)\n"
    "\n"
    "Exit status: 0 page written; 1 a file that cannot be read or written, or a\n"
    "bad record or line (nothing is written); 2 a wrong command line.\n"
    "See quilmeran-report(1).\n";

int print(std::string_view text) { return tools::print_answer(COMMAND, text); }

constexpr std::string_view VERSION_TEXT = "quilmeran-report " QUILMERAN_VERSION "\n";

enum Option : int {
  PAGE = 'o',
  GRID = tools::LONG_ONLY,
  LINES,
  RANGE,
  TITLE,
};

constexpr option LONG_OPTIONS[] = {
    {"grid", required_argument, nullptr, GRID},
    {"lines", required_argument, nullptr, LINES},
    {"range", required_argument, nullptr, RANGE},
    {"title", required_argument, nullptr, TITLE},
};

// The colour range in metres; "" or why the value is none.
std::string read_range(std::string_view text, double& range) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), range);
  if (error != std::errc() || end != text.data() + text.size() ||
      !(range >= quilmeran::report::MINIMUM_RANGE && range <= quilmeran::report::MAXIMUM_RANGE))
    return "option '--range' needs a number of metres from 0.001 to 9999, not '" +
           quilmeran::report::printable(text) + "'";
  return "";
}

// Reads the command line into the page's settings. Returns -1 when the page
// is to be made, else the exit status of the answer already given (help,
// version, a usage error).
int read_command_line(int argc, char** argv, ReportSettings& settings) {
  const auto take = [&settings](int option, const char* value) -> std::string {
    switch (option) {
      case PAGE: settings.page = value; break;
      case GRID: settings.grid = value; break;
      case LINES: settings.lines = value; break;
      case RANGE: return read_range(value, settings.range);
      case TITLE: settings.title = value; break;
    }
    return "";
  };
  std::vector<std::string> files;
  const tools::Answer answer =
      tools::read_options(argc, argv, {COMMAND, "o:", LONG_OPTIONS}, take, files);
  if (const int status = tools::answer_status(answer, HELP_TEXT, VERSION_TEXT, print); status >= 0)
    return status;
  if (files.size() > 1)
    return tools::usage_error(COMMAND,
                              "more than one result file ('" + files[0] + "', '" + files[1] + "')");
  if (files.empty() || files[0].empty()) return tools::usage_error(COMMAND, "no result file given");
  settings.result = files[0];
  return -1;
}

}  // namespace

// Exit statuses: 0 page written, EXIT_FAILED a file that cannot be read or
// written (nothing is written then), EXIT_USAGE a wrong command line.
int main(int argc, char** argv) {
  quilmeran::prepare_output_signals();
  try {
    ReportSettings settings;
    if (const int answered = read_command_line(argc, argv, settings); answered >= 0)
      return answered;
    std::string failure;
    if (!quilmeran::report::make_report_page(settings, failure)) {
      tools::complain(COMMAND, failure);
      return tools::EXIT_FAILED;
    }
    return 0;
  } catch (const quilmeran::FatalFailure& failure) {
    // The grid's outline reads its file with statuses; a failure that still
    // comes here (no memory for a unit) is the program's report, under this
    // command's name.
    quilmeran::close_all_units();
    quilmeran::write_fatal_report(failure, COMMAND);
    return tools::EXIT_FAILED;
  } catch (const std::bad_alloc&) {
    tools::complain(COMMAND, "not enough memory");
    return tools::EXIT_FAILED;
  }
}
