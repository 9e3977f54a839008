/*
 * Turns a command line into one HTML page and an exit status. The arguments are parsed into a set
 * of options, the page's path is compared with that of each input, and then the grid outline, the
 * lines and the result file are read, in that order. Only after that is the page built in memory
 * and written. The reading and writing steps hand back a one-line failure text, which goes to
 * stderr and yields the exit status in one statement. The entry point prepares the signals first
 * and turns the two kinds of exception it catches into the failure status.
 */
#include "report/report_main.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "io/output_file.hpp"
#include "io/unit.hpp"
#include "report/grid_outline.hpp"
#include "report/html_page.hpp"
#include "report/line_file.hpp"
#include "report/markup.hpp"
#include "report/summary.hpp"
#include "runtime/fatal_failure.hpp"
#include "runtime/fatal_report.hpp"
#include "runtime/interrupts.hpp"

#ifndef QUILMERAN_VERSION
#error "QUILMERAN_VERSION must name the version of the program"
#endif

namespace quilmeran::report {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view HELP_TEXT =
    "Usage: quilmeran-report RESULT [-o PAGE.html] [--grid GRID] [--lines FILE]\n"
    "                        [--range R] [--title TEXT]\n"
    "       quilmeran-report --help | --version\n"
    "\n"
    "Turns a result file of quilmeran into one self-contained HTML page: a map\n"
    "of the differences, their histogram, the statistics as quilmeran prints\n"
    "them with percentiles beside them, the twenty largest differences and the\n"
    "points without a grid value.\n"
    "\n"
    "Options:\n"
    "  -o PAGE       the page to write (default: RESULT with .html)\n"
    "  --grid GRID   draw the extent of this grid file (only its header is read)\n"
    "  --lines FILE  draw the lines of this file over the map (coastlines, borders:\n"
    "                '>' begins a segment, then 'lon lat' a line, '#' a comment)\n"
    "  --range R     colours from -R to R metres, the same on every page made with\n"
    "                it (default: from the 2nd and 98th percentiles)\n"
    "  --title TEXT  the page's title\n"
    "  --help        print this text and exit\n"
    "  --version     print the version and exit\n"
    "\n"
    "Exit status: 0 page written; 1 a file that cannot be read or written, or a\n"
    "bad record or line (nothing is written); 2 a wrong command line.\n"
    "See quilmeran-report(1).\n";

// In metres. The error text in parse spells this number out, so the two have to change together.
constexpr double MINIMUM_RANGE = 0.001;

// What parse collects. An empty grid or lines path means that there is no such file, and
// report_page then skips its check and its reading. An empty page path is filled in before parse
// returns.
struct Options {
  std::string result;
  std::string page;
  std::string grid;
  std::string lines;
  double range = 0.0;  // none given
  // Optional rather than merely empty, so that --title with an empty text gives an empty title and
  // not the default one.
  std::optional<std::string> title;
};

// Hands back the status it was given, so that a caller can report and return in one statement.
int complain(const std::string& text, int status) {
  std::fprintf(stderr, "quilmeran-report: %s\n", text.c_str());
  return status;
}

// Parses the command line; nullopt after a wrong one, reported.
std::optional<Options> parse(int argc, char** argv, int& status) {
  Options o;
  bool have_result = false;
  // Set by "--": after it an argument that begins with '-' is taken as the result file, so "--
  // -run.txt" reads the file "-run.txt".
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the next argument as it stands, even one that begins with '-': "-o --grid" names a
    // page "--grid". Advancing i keeps the loop from seeing the value again as an argument of its
    // own.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) {
        status = complain("option '" + std::string(arg) + "' needs a value; see 'quilmeran-report --help'",
                          EXIT_USAGE);
        return false;
      }
      into = argv[++i];
      return true;
    };
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && arg == "-o") {
      if (!value(o.page)) return std::nullopt;
    } else if (!options_end && arg == "--grid") {
      if (!value(o.grid)) return std::nullopt;
    } else if (!options_end && arg == "--lines") {
      if (!value(o.lines)) return std::nullopt;
    } else if (!options_end && arg == "--range") {
      std::string r;
      if (!value(r)) return std::nullopt;
      // from_chars does not depend on the locale and stops at the first character that does not
      // fit, so the end is compared too: "0.5m" is refused, not read as 0.5. It also accepts "inf"
      // and "nan", which is why the value must be finite.
      const auto [end, error] = std::from_chars(r.data(), r.data() + r.size(), o.range);
      // The differences come in thousandths: a range below one has no classes.
      if (error != std::errc() || end != r.data() + r.size() || !std::isfinite(o.range) ||
          !(o.range >= MINIMUM_RANGE)) {
        status = complain("option '--range' needs a number of metres of at least 0.001, not '" +
                              printable(r) + "'; see 'quilmeran-report --help'",
                          EXIT_USAGE);
        return std::nullopt;
      }
    } else if (!options_end && arg == "--title") {
      std::string t;
      if (!value(t)) return std::nullopt;
      o.title = t;
    } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
      // A lone '-' does not come here; it is taken as the name of the result file.
      status = complain("unknown option '" + std::string(arg) + "'; see 'quilmeran-report --help'",
                        EXIT_USAGE);
      return std::nullopt;
    } else if (have_result) {
      status = complain("more than one result file ('" + o.result + "', '" + std::string(arg) +
                            "'); see 'quilmeran-report --help'",
                        EXIT_USAGE);
      return std::nullopt;
    } else {
      o.result = arg;
      have_result = true;
    }
  }
  if (!have_result || o.result.empty()) {
    status = complain("no result file given; see 'quilmeran-report --help'", EXIT_USAGE);
    return std::nullopt;
  }
  // Only the last extension is replaced: "run.v2.txt" gives "run.v2.html". A result file that
  // already ends in .html gives its own name, which report_page has to catch.
  if (o.page.empty()) o.page = fs::path(o.result).replace_extension(".html").string();
  return o;
}

// Writes the page through the one writer of the companion commands: a
// failure leaves no page and no part of one.
bool write_page(const std::string& path, const std::string& text, std::string& failure) {
  // The commit comes last, once the whole text has been handed over. Only OutputError becomes a
  // failure text; anything else, such as bad_alloc, passes on to report_main.
  try {
    OutputFile page(path);
    page.write(text);
    page.commit();
    return true;
  } catch (const OutputError& e) {
    failure = e.what();
    return false;
  }
}

std::string now_utc() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  // With a four-digit year the text takes 23 characters and its terminator. A longer format may
  // need a larger array, since strftime leaves the contents undefined when they do not fit.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return text;
}

int report_page(int argc, char** argv) {
  // --help and --version count only as the sole argument; among others they go to parse, which
  // does not know them.
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fwrite(HELP_TEXT.data(), 1, HELP_TEXT.size(), stdout);
    // fwrite may only have filled the buffer, so it is the flush that shows an output that cannot
    // be written.
    return std::fflush(stdout) == 0 ? 0 : EXIT_FAILED;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::fputs("quilmeran-report " QUILMERAN_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : EXIT_FAILED;
  }
  int status = 0;
  const std::optional<Options> o = parse(argc, argv, status);
  if (!o) return status;
  if (same_file(o->page, o->result))
    return complain(o->page + ": the page would replace the result file", EXIT_FAILED);
  if (!o->grid.empty() && same_file(o->page, o->grid))
    return complain(o->page + ": the page would replace the grid file", EXIT_FAILED);
  if (!o->lines.empty() && same_file(o->page, o->lines))
    return complain(o->page + ": the page would replace the lines file", EXIT_FAILED);

  // Everything is read and checked before anything is written.
  std::string failure;
  // The result file is read last, so a bad grid or lines file is reported without the pass over
  // all records.
  GridOutline grid;
  if (!o->grid.empty() && !read_grid_outline(o->grid, grid, failure))
    return complain(failure, EXIT_FAILED);
  Polylines lines;
  if (!o->lines.empty() && !read_lines(o->lines, lines, failure)) return complain(failure, EXIT_FAILED);
  ResultSummary summary;
  if (!summarize_result_file(o->result, summary, failure)) return complain(failure, EXIT_FAILED);

  // The source points to the local grid and lines, which must therefore live until html_page has
  // returned; a null pointer says that none was given.
  PageSource source;
  source.title = o->title ? *o->title : "Differences of " + fs::path(o->result).filename().string();
  source.result_name = o->result;
  source.grid_name = o->grid;
  source.grid = o->grid.empty() ? nullptr : &grid;
  source.lines_name = o->lines;
  source.lines = o->lines.empty() ? nullptr : &lines;
  source.range = o->range;
  source.made = now_utc();
  // The whole text is built before write_page is entered, so a failure while building it has not
  // touched the output.
  if (!write_page(o->page, html_page(summary, source), failure)) return complain(failure, EXIT_FAILED);
  return 0;
}

}  // namespace

int report_main(int argc, char** argv) {
  prepare_output_signals();
  try {
    return report_page(argc, argv);
  } catch (const FatalFailure& failure) {
    // The grid's outline reads its file with statuses; a failure that still
    // comes here (no memory for a unit) is the program's report, under this
    // command's name.
    close_all_units();
    write_fatal_report(failure, "quilmeran-report");
    return EXIT_FAILED;
  } catch (const std::bad_alloc&) {
    return complain("not enough memory", EXIT_FAILED);
  }
}

}  // namespace quilmeran::report
