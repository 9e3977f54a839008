// The program's start-up: the command line, then the run's environment and
// the comparison run.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dialogue.hpp"
#include "command_line.hpp"
#include "grid/interpolation.hpp"
#include "io/unit.hpp"
#include "runtime/fatal_report.hpp"
#include "runtime/file_table.hpp"
#include "runtime/run_environment.hpp"

#ifndef QUILMERAN_VERSION
#error "QUILMERAN_VERSION must name the version of the program"
#endif

namespace {

namespace tools = quilmeran::tools;

constexpr std::string_view HELP_TEXT =
    "Usage: quilmeran [OPTIONS] GRID POINTS RESULT\n"
    "       quilmeran [OPTIONS]\n"
    "       quilmeran -h | --help | -V | --version\n"
    "\n"
    "Interpolates a text grid (a regular latitude/longitude grid as text: six\n"
    "header numbers, then the rows of values) at the points of a point file,\n"
    "writes one fixed-column record per point to a result file and prints\n"
    "statistics of the differences observed minus interpolated.\n"
    "\n"
    "With the three file names GRID, POINTS and RESULT it runs as if they had\n"
    "been typed, and reads nothing from standard input; POINTS may be - for\n"
    "standard input (RESULT may not: it is read back). Without them it asks\n"
    "on standard input for the three names, one to a line.\n"
    "\n"
    "A point that does not stand on one line of its own (it takes values from\n"
    "the next line, or leaves values unread on its line) is read as always,\n"
    "with one warning for the first of them.\n"
    "\n"
    "Options:\n"
    "  -q, --quiet      no banner and no prompts; a grid or point file that\n"
    "                   cannot be opened is told on standard error, with the\n"
    "                   reason, and a fatal report without its traceback;\n"
    "                   the statistics stay on standard output\n"
    "      --strict     one point to a line: blank lines and # comments are\n"
    "                   passed over, any other line that is not five numbers\n"
    "                   is skipped and reported, and the run ends with 65\n"
    "      --wrap-longitudes  longitudes looked up modulo 360 (0..360 points\n"
    "                   in a -180..180 grid); the records show them as given\n"
    "      --interpolation METHOD  nearest, bilinear (the default: the classic\n"
    "                   values), biquadratic or bicubic; any method gives a\n"
    "                   value only where the point's cell has its four corners\n"
    "                   in the grid, and none where its own nodes hold -999.99\n"
    "      --missing-nodes MODE  none (the default) or renormalise: bilinear\n"
    "                   only, the corners that hold data weighed again when\n"
    "                   their weights sum to 0.5 or more\n"
    "      --progress   a progress line on standard error while the points\n"
    "                   are processed (by default only on a terminal, once\n"
    "                   the run has taken a second, with file names given)\n"
    "      --no-progress  no progress line\n"
    "  -h, --help       print this text and exit\n"
    "  -V, --version    print the version and exit\n"
    "  --               end of the options (for a file name beginning with -)\n"
    "\n"
    "Exit status: 0 after a normal end; the error number after a fatal report\n"
    "(29 file not found, 24 end of file, ...) and after a grid or point file\n"
    "that cannot be opened (the records are written all the same without a\n"
    "grid); 65 after --strict skipped lines; 130, 131 or 129 after control-C,\n"
    "SIGQUIT or SIGHUP; 2 after a wrong option or wrong file names.\n"
    "See quilmeran(1) for the file formats and every message.\n";

// The program's name, as its report lines and fatal reports begin.
constexpr std::string_view COMMAND = quilmeran::REPORT_PREFIX;

constexpr std::string_view VERSION_TEXT = "quilmeran " QUILMERAN_VERSION "\n";
static_assert(VERSION_TEXT.starts_with(COMMAND));

// Prints a text on console output; a refused write, a closed pipe included,
// is the program's own report for it.
int print(quilmeran::Unit& console, std::string_view text) {
  std::signal(SIGPIPE, SIG_IGN);
  console.write_record(text);
  return 0;
}

enum Option : int {
  QUIET = 'q',
  PROGRESS = tools::LONG_ONLY,
  NO_PROGRESS,
  STRICT,
  WRAP_LONGITUDES,
  INTERPOLATION,
  MISSING_NODES,
};

constexpr option LONG_OPTIONS[] = {
    {"quiet", no_argument, nullptr, QUIET},
    {"progress", no_argument, nullptr, PROGRESS},
    {"no-progress", no_argument, nullptr, NO_PROGRESS},
    {"strict", no_argument, nullptr, STRICT},
    {"wrap-longitudes", no_argument, nullptr, WRAP_LONGITUDES},
    {"interpolation", required_argument, nullptr, INTERPOLATION},
    {"missing-nodes", required_argument, nullptr, MISSING_NODES},
};

// Reads the command line into the run's settings. Returns -1 when the run
// is to be made, else the exit status of the answer already given (help,
// version, a usage error). The first of --help and --version decides, and a
// wrong option wins over both.
int read_command_line(int argc, char** argv, quilmeran::UnitTable& units,
                      quilmeran::RunSettings& settings) {
  // Unless asked for, only a run with the file names given may show the
  // line: the dialogue stays exactly what it always was.
  std::optional<quilmeran::ProgressMode> progress;
  quilmeran::InterpolationSettings& interpolation = settings.reading.interpolation;
  const auto take = [&](int option, const char* value) {
    switch (option) {
      case QUIET: settings.quiet = true; break;
      case PROGRESS: progress = quilmeran::ProgressMode::Always; break;
      case NO_PROGRESS: progress = quilmeran::ProgressMode::Off; break;
      case STRICT: settings.reading.strict = true; break;
      case WRAP_LONGITUDES: settings.reading.wrap_longitudes = true; break;
      case INTERPOLATION:
        if (!quilmeran::parse_interpolation(value, interpolation.method))
          return "option '--interpolation' takes nearest, bilinear, biquadratic or bicubic, not '" +
                 std::string(value) + "'";
        break;
      case MISSING_NODES:
        if (!quilmeran::parse_missing_nodes(value, interpolation.missing_nodes))
          return "option '--missing-nodes' takes none or renormalise, not '" + std::string(value) +
                 "'";
        break;
    }
    return std::string();
  };
  std::vector<std::string> files;
  const tools::Answer answer =
      tools::read_options(argc, argv, {COMMAND, "q", LONG_OPTIONS}, take, files);
  const auto print_text = [&units](std::string_view text) {
    return print(units.console_output(), text);
  };
  if (const int status = tools::answer_status(answer, HELP_TEXT, VERSION_TEXT, print_text);
      status >= 0)
    return status;
  if (!quilmeran::interpolation_supported(interpolation))
    return tools::usage_error(COMMAND, "--missing-nodes renormalise goes with --interpolation "
                                       "bilinear only, not with " +
                                           std::string(quilmeran::interpolation_name(
                                               interpolation.method)));
  const std::size_t operands = files.size();
  if (operands != 0 && operands != 3)
    return tools::usage_error(COMMAND, "three file names wanted (GRID POINTS RESULT), " +
                                           std::to_string(operands) + " given");
  // The statistics read the result file back: standard output cannot be it.
  // (Answered in the dialogue, - stays a file name, as it always was.)
  if (operands == 3 && files[2] == "-")
    return tools::usage_error(COMMAND,
                              "the result file cannot be - (standard output): it is read back "
                              "for the statistics, so it must be a file");
  settings.file_names = std::move(files);
  if (operands == 3) settings.reading.file_name = settings.file_names[1];
  settings.progress = progress.value_or(operands == 3 ? quilmeran::ProgressMode::WhenSlow
                                                      : quilmeran::ProgressMode::Off);
  // The console input device, which the point file may be.
  if (operands == 3 && settings.file_names[1] == "-") settings.file_names[1] = "CONIN$";
  return -1;
}

}  // namespace

// Exit statuses, each decided and explained where it arises: 0 after a
// normal end; the open's error number after a grid or point file that cannot
// be opened (the dialogue); the error number after a fatal report (the fatal
// report); 128 plus the signal after an interrupt (the interrupts);
// EXIT_USAGE after a wrong argument.
int main(int argc, char** argv) {
  int status = 0;
  // Its making allocates nothing: the console units' names fit their strings.
  quilmeran::UnitTable units;
  try {
    // First of all: the report of memory that runs out is made in it.
    quilmeran::reserve_fatal_report();
    quilmeran::RunSettings settings;
    if (const int answered = read_command_line(argc, argv, units, settings); answered >= 0)
      return answered;
    quilmeran::show_traceback(!settings.quiet);
    // One run, then the process ends: the point loop's writer may take a
    // table of open files of its own.
    quilmeran::allow_file_table_of_own();
    quilmeran::prepare_run();
    status = quilmeran::run_comparison(units, settings);
  } catch (...) {
    // Every thread of the run is joined by now: nothing reads a unit any more.
    std::_Exit(tools::answer_failure(units, {COMMAND, "", true}));
  }
  units.close_all();
  // Ended as the program always ended, without static destructors, which
  // must not run while the interrupt thread can still take a signal;
  // nothing waits in the C library's buffers.
  std::_Exit(status);
}
