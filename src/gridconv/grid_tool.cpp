/*
 * Turns a command line into one conversion or summary and its outcome into an exit status.
 * run_grid_tool answers --help and --version itself and hands the rest to run, which picks the
 * subcommand, has parse check the arguments against the options that subcommand takes, and calls
 * the converter. Failures travel as exceptions up to run_grid_tool, where the type of the
 * exception decides the message and the status. Messages go to standard error, which keeps
 * standard output for what was asked for.
 */
#include "gridconv/grid_tool.hpp"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "gridconv/conversion_error.hpp"
#include "gridconv/from_text.hpp"
#include "gridconv/grid_info.hpp"
#include "gridconv/node_text.hpp"
#include "gridconv/to_text.hpp"
#include "io/output_file.hpp"
#include "io/unit.hpp"
#include "runtime/fatal_failure.hpp"
#include "runtime/fatal_report.hpp"
#include "runtime/interrupts.hpp"

#ifndef QUILMERAN_VERSION
#error "QUILMERAN_VERSION must name the version of the program"
#endif

namespace quilmeran {

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// The range 0 to 17 is written out here, so it has to follow MAX_DECIMALS when that changes.
constexpr std::string_view HELP_TEXT =
    "Usage: quilmeran-grid to-text IN OUT.txt [--decimals N] [--wrap] [--band B] [--force]\n"
    "       quilmeran-grid from-text IN.txt OUT [--format NAME]\n"
    "       quilmeran-grid info FILE [--band B]\n"
    "       quilmeran-grid --help | --version\n"
    "\n"
    "Converts between the text grids that quilmeran reads and the raster formats\n"
    "of GDAL (GTX, GeoTIFF, netCDF, ISG, GMT grids, ...).\n"
    "\n"
    "  to-text    write a geographic raster as a text grid, nodes where the data\n"
    "             has them, nodata as -999.99, values in their shortest form\n"
    "  from-text  write a text grid, read by quilmeran's own loader, in a GDAL\n"
    "             format (by default the one of OUT's extension), EPSG:4326,\n"
    "             nodata -999.99\n"
    "  info       the header, counts, range, missing nodes, alignment and\n"
    "             longitude coverage of a text grid or a raster\n"
    "\n"
    "Options:\n"
    "  --decimals N  write N decimals (0 to 17) instead of the shortest form\n"
    "  --wrap        add the column at lon1 + 360 to a grid that spans the globe\n"
    "  --band B      the band to read (from 1; default 1)\n"
    "  --format NAME the GDAL format to write (GTiff, GTX, netCDF, ...)\n"
    "  --force       write the text grid even where it would not fit in the free\n"
    "                space of its file system\n"
    "\n"
    "Exit status: 0 done; 1 a file that cannot be converted; 2 a wrong command\n"
    "line; the error number of quilmeran's fatal report for a text grid that\n"
    "cannot be read. See quilmeran-grid(1).\n";

// Thrown for a mistake in the command line itself, so that it can end with EXIT_USAGE and a
// pointer to --help, apart from failures of the files.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The command line after the subcommand: its file names and options.
struct Arguments {
  std::vector<std::string> files;
  // Also carries the --band of info, which has no options structure of its own.
  ToTextOptions to_text;
  std::string format;
};

// The whole text must be one decimal integer within low and high. from_chars stops at the x of
// "12x", which the end pointer shows, and it reports an error for an empty text, a leading space
// or plus sign, and a number too large for int.
int parse_int(std::string_view option, std::string_view text, int low, int high) {
  int value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || value < low || value > high)
    throw UsageError(std::string(option) + " needs a number from " + std::to_string(low) +
                     " to " + std::to_string(high) + ", not '" + std::string(text) + "'");
  return value;
}

// Reads the arguments of `command`, which takes the options in `allowed`.
Arguments parse(std::string_view command, std::vector<std::string_view> args,
                std::vector<std::string_view> allowed, std::size_t files) {
  Arguments a;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const bool known = std::find(allowed.begin(), allowed.end(), arg) != allowed.end();
    // A lone "-" passes as a file name. A file whose name begins with a dash has to be given with
    // a path, such as ./-grid.txt.
    if (arg.size() > 1 && arg.front() == '-' && !known)
      throw UsageError(std::string(command) + " has no option '" + std::string(arg) + "'");
    if (!known) {
      a.files.emplace_back(arg);
      continue;
    }
    if (arg == "--wrap" || arg == "--force") {
      if (arg == "--wrap") a.to_text.wrap = true;
      if (arg == "--force") a.to_text.force = true;
      continue;
    }
    if (i + 1 == args.size()) throw UsageError(std::string(arg) + " needs a value");
    // Stepping i here takes the value out of the loop, so it is not read as an option or a file:
    // "--decimals -1" reaches parse_int and is refused for its range. When an option is repeated,
    // the last value holds.
    const std::string_view value = args[++i];
    if (arg == "--decimals") a.to_text.decimals = parse_int(arg, value, 0, MAX_DECIMALS);
    // The upper bound only limits the number as typed; RasterGrid compares it with the bands the
    // raster really has.
    if (arg == "--band") a.to_text.band = parse_int(arg, value, 1, 1 << 30);
    if (arg == "--format") a.format = value;
  }
  // Counted after the loop, because options may stand before, between or after the file names.
  if (a.files.size() != files)
    throw UsageError(std::string(command) + " needs " + (files == 1 ? "one file" : "two files") +
                     ", not " + std::to_string(a.files.size()));
  return a;
}

void report(std::string_view text) { std::cerr << "quilmeran-grid: " << text << '\n'; }

int run(std::string_view command, const std::vector<std::string_view>& args) {
  if (command == "to-text") {
    const Arguments a = parse(command, args, {"--decimals", "--wrap", "--band", "--force"}, 2);
    // A note does not make the conversion a failure: it is reported, and the status stays 0.
    const std::string note = convert_to_text(a.files[0], a.files[1], a.to_text);
    if (!note.empty()) report(note);
    return 0;
  }
  if (command == "from-text") {
    const Arguments a = parse(command, args, {"--format"}, 2);
    convert_from_text(a.files[0], a.files[1], a.format);
    return 0;
  }
  if (command == "info") {
    const Arguments a = parse(command, args, {"--band"}, 1);
    print_grid_info(a.files[0], a.to_text.band, std::cout);
    // Output may still sit in the buffer, so a failed write, as on a full disk, may show in the
    // stream's state only after the flush.
    std::cout.flush();
    return std::cout ? 0 : EXIT_FAILED;
  }
  throw UsageError("unknown command '" + std::string(command) + "'");
}

}  // namespace

int run_grid_tool(int argc, char** argv) {
  const std::vector<std::string_view> all(argv + 1, argv + argc);
  // Recognized only as the sole argument; after a subcommand, --help is refused by parse like
  // another unknown option.
  if (all.size() == 1 && all[0] == "--help") {
    std::cout << HELP_TEXT;
    return std::cout.flush() ? 0 : EXIT_FAILED;
  }
  if (all.size() == 1 && all[0] == "--version") {
    std::cout << "quilmeran-grid " QUILMERAN_VERSION "\n";
    return std::cout.flush() ? 0 : EXIT_FAILED;
  }
  prepare_output_signals();
  try {
    if (all.empty()) throw UsageError("a command is needed: to-text, from-text or info");
    return run(all[0], std::vector<std::string_view>(all.begin() + 1, all.end()));
  } catch (const UsageError& e) {
    report(std::string(e.what()) + "; see 'quilmeran-grid --help'");
    return EXIT_USAGE;
  } catch (const ConversionError& e) {
    report(std::string("error: ") + e.what());
    return EXIT_FAILED;
  } catch (const OutputError& e) {
    report(std::string("error: ") + e.what());
    return EXIT_FAILED;
  } catch (const FatalFailure& failure) {
    // A text grid the program's loader refuses: the program's report, under
    // this command's name.
    close_all_units();
    write_fatal_report(failure, "quilmeran-grid");
    return EXIT_FAILED;
  } catch (const std::bad_alloc&) {
    report("error: not enough memory");
    return EXIT_FAILED;
  }
}

}  // namespace quilmeran
