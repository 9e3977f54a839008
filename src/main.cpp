// The program's start-up: the options of the command line, else the run's
// environment and then the comparison run.
#include <csignal>
#include <string>
#include <string_view>

#include "app/dialogue.hpp"
#include "textio/unit.hpp"

#ifndef QUILMERAN_VERSION
#error "QUILMERAN_VERSION must name the version of the program"
#endif

namespace {

constexpr std::string_view HELP_TEXT =
    "Usage: quilmeran\n"
    "       quilmeran --help | --version\n"
    "\n"
    "Interpolates a latitude/longitude grid (zelmorin-grid text format) at the\n"
    "points of a point file, writes one fixed-column record per point to a\n"
    "result file and prints statistics of the differences observed minus\n"
    "interpolated.\n"
    "\n"
    "Without arguments it asks on standard input for three file names, one to\n"
    "a line: the grid file, the point file, the result file. To script a run:\n"
    "\n"
    "  quilmeran <<'EOF'\n"
    "  grid.txt\n"
    "  points.txt\n"
    "  result.txt\n"
    "  EOF\n"
    "\n"
    "Options:\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Exit status: 0 after a normal end; the error number after a fatal report\n"
    "(29 file not found, 24 end of file, ...); 130, 131 or 129 after\n"
    "control-C, SIGQUIT or SIGHUP; 2 after a wrong argument.\n"
    "See quilmeran(1) for the file formats and every message.\n";

constexpr std::string_view VERSION_TEXT = "quilmeran " QUILMERAN_VERSION "\n";

// Exit status after an argument that is not an option: the usual one of
// command-line tools, apart from every status of a run.
constexpr int EXIT_USAGE = 2;

// Prints a text on standard output; a refused write, a closed pipe included,
// is the program's own report for console output.
int print(std::string_view text) {
  std::signal(SIGPIPE, SIG_IGN);
  quilmeran::write_record(quilmeran::unit(quilmeran::CONSOLE_OUTPUT), text,
                          quilmeran::StatusMode::Fatal);
  return 0;
}

// Answers the options. Every argument must be an option; the first decides.
int answer_options(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg != "--help" && arg != "--version") {
      quilmeran::write_report_line("unknown argument '" + std::string(arg) +
                                   "'; see 'quilmeran --help'");
      return EXIT_USAGE;
    }
  }
  return print(std::string_view(argv[1]) == "--help" ? HELP_TEXT : VERSION_TEXT);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) return answer_options(argc, argv);
  quilmeran::prepare_run();
  quilmeran::run_comparison();
  quilmeran::end_run();
}
