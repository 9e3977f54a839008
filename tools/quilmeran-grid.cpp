// quilmeran-grid: text grids to and from the raster formats of GDAL. Built
// twice: the executable, which links no GDAL and runs sample on a text grid
// alone, and the module with GDAL (QUILMERAN_GRID_MODULE), which runs every
// other command line the executable hands it.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.hpp"
#include "standard_output.hpp"
#include "runtime/command_failure.hpp"
#include "gridconv/node_text.hpp"
#include "gridconv/sample_run.hpp"
#include "gridconv/text_grid.hpp"
#include "gridconv/to_text.hpp"
#ifdef QUILMERAN_GRID_MODULE
#include "gridconv/from_text.hpp"
#include "gridconv/grid_info.hpp"
#include "gridconv/sample_raster.hpp"
#else
#include "gridconv/gdal_module.hpp"
#endif
#include "io/output_file.hpp"
#include "io/unit.hpp"
#include "runtime/fatal_failure.hpp"
#include "runtime/fatal_report.hpp"
#include "runtime/interrupts.hpp"

#ifndef QUILMERAN_VERSION
#error "QUILMERAN_VERSION must name the version of the program"
#endif

namespace {

namespace tools = quilmeran::tools;

constexpr std::string_view COMMAND = "quilmeran-grid";

constexpr std::string_view HELP_TEXT =
    "Usage: quilmeran-grid to-text IN OUT.txt [--decimals N] [--wrap] [--band B]\n"
    "                      [--assume-geographic] [--force]\n"
    "       quilmeran-grid from-text IN.txt OUT [--format NAME]\n"
    "       quilmeran-grid info FILE [--band B] [--assume-geographic]\n"
    "       quilmeran-grid sample MODEL [POINTS...] [-o OUT] [-c LON,LAT] [--method M]\n"
    "                      [--decimals N] [--no-value TEXT] [--name NAME] [--crlf] ...\n"
    "       quilmeran-grid -h | --help | -V | --version\n"
    "\n"
    "Converts between the text grids that quilmeran reads and the raster formats\n"
    "of GDAL (GTX, GeoTIFF, netCDF, ISG, GMT grids, ...).\n"
    "\n"
    "  to-text    write a geographic raster as a text grid, nodes where the data\n"
    "             has them, nodata as -999.99, each value as the shortest text\n"
    "             that quilmeran reads back as exactly that value\n"
    "  from-text  write a text grid, read by quilmeran's own loader, in a GDAL\n"
    "             format (by default the one of OUT's extension), EPSG:4326,\n"
    "             nodata -999.99\n"
    "  info       the header, counts, range, missing nodes, alignment and\n"
    "             longitude coverage of a text grid or a raster\n"
    "  sample     the value of a model (a text grid or a raster) at each line of\n"
    "             the point files (or standard input): the line, its separator and\n"
    "             the value, in the shortest text that reads back the same\n"
    "\n"
    "Options:\n"
    "  --decimals N  write N decimals (0 to 17) instead of the shortest form\n"
    "  -o, --output OUT  sample: write to OUT (whole or not at all), not standard output\n"
    "  -c, --columns LON,LAT  sample: the columns of longitude and latitude (default 1,2)\n"
    "  --method M    sample: nearest, bilinear (default), biquadratic or bicubic\n"
    "  --missing-nodes none|renormalise  sample: bilinear next to missing nodes\n"
    "  --no-value TEXT  sample: the text where there is no value (default NaN)\n"
    "  --name NAME   sample: the name added to a header line (default value)\n"
    "  --crlf        sample: keep the CR LF of lines that end so\n"
    "  --wrap        add the column at lon1 + 360 to a grid that spans the globe\n"
    "  --band B      the band to read (from 1; default 1)\n"
    "  --assume-geographic\n"
    "                take a raster without a coordinate reference system as\n"
    "                longitudes and latitudes in degrees\n"
    "  --format NAME the GDAL format to write (GTiff, GTX, netCDF, ...)\n"
    "  --force       write the text grid even where it would not fit in the free\n"
    "                space of its file system\n"
    "  -h, --help    print this text and exit\n"
    "  -V, --version print the version and exit\n"
    "  --            end of the options (for a file name beginning with -)\n"
    "\n"
    "Exit status: 0 done; 1 a file that cannot be converted (a text grid that\n"
    "quilmeran's loader refuses: its report); 2 a wrong command line; 65 sample:\n"
    "lines whose columns are not numbers (each got the no-value text).\n"
    "See quilmeran-grid(1).\n";

// sample: lines whose columns are not numbers (EX_DATAERR).
constexpr int EXIT_BAD_LINES = 65;

int print(std::string_view text) { return tools::print_answer(COMMAND, text); }

constexpr std::string_view VERSION_TEXT = "quilmeran-grid " QUILMERAN_VERSION "\n";

enum Option : int {
  DECIMALS = tools::LONG_ONLY,
  WRAP,
  BAND,
  FORMAT,
  FORCE,
  METHOD,
  MISSING_NODES,
  NO_VALUE,
  NAME,
  CRLF,
  ASSUME_GEOGRAPHIC,
  OUTPUT = 'o',
  COLUMNS = 'c',
};

constexpr option LONG_OPTIONS[] = {
    {"decimals", required_argument, nullptr, DECIMALS},
    {"wrap", no_argument, nullptr, WRAP},
    {"band", required_argument, nullptr, BAND},
    {"format", required_argument, nullptr, FORMAT},
    {"force", no_argument, nullptr, FORCE},
    {"method", required_argument, nullptr, METHOD},
    {"missing-nodes", required_argument, nullptr, MISSING_NODES},
    {"no-value", required_argument, nullptr, NO_VALUE},
    {"name", required_argument, nullptr, NAME},
    {"crlf", no_argument, nullptr, CRLF},
    {"assume-geographic", no_argument, nullptr, ASSUME_GEOGRAPHIC},
    {"output", required_argument, nullptr, OUTPUT},
    {"columns", required_argument, nullptr, COLUMNS},
};

// The subcommands: how many files each takes, and which options.
struct Subcommand {
  std::string_view name;
  std::size_t files;      // at least
  std::size_t most_files; // at most
  std::span<const int> options;
};
constexpr int TO_TEXT_OPTIONS[] = {DECIMALS, WRAP, BAND, ASSUME_GEOGRAPHIC, FORCE};
constexpr int FROM_TEXT_OPTIONS[] = {FORMAT};
constexpr int INFO_OPTIONS[] = {BAND, ASSUME_GEOGRAPHIC};
constexpr int SAMPLE_OPTIONS[] = {DECIMALS, BAND,     ASSUME_GEOGRAPHIC, METHOD, MISSING_NODES,
                                  NO_VALUE, NAME,     CRLF,              OUTPUT, COLUMNS};
constexpr std::size_t ANY_NUMBER = static_cast<std::size_t>(-1);
constexpr Subcommand SUBCOMMANDS[] = {
    {"to-text", 2, 2, TO_TEXT_OPTIONS},
    {"from-text", 2, 2, FROM_TEXT_OPTIONS},
    {"info", 1, 1, INFO_OPTIONS},
    {"sample", 1, ANY_NUMBER, SAMPLE_OPTIONS},
};

// The command line read: the subcommand, its files and its options.
struct GridCommand {
  std::string_view name;
  std::vector<std::string> files;
  quilmeran::gridconv::ToTextOptions to_text;
  std::string format;
  quilmeran::gridconv::SampleSettings sample;
};

std::string option_name(int option) {
  for (const ::option& o : LONG_OPTIONS)
    if (o.val == option) return std::string("--") + o.name;
  return {};
}

// A whole number from `low` to `high`; "" or why the text is none.
std::string read_number(int option, std::string_view text, int low, int high, int& value) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || value < low || value > high)
    return option_name(option) + " needs a number from " + std::to_string(low) + " to " +
           std::to_string(high) + ", not '" + std::string(text) + "'";
  return "";
}

// "LON,LAT": two different column numbers from 1; "" or why the text is none.
std::string read_columns(std::string_view text, quilmeran::gridconv::LineRules& rules) {
  const std::string wrong =
      "--columns needs two different column numbers from 1, as LON,LAT, not '" +
      std::string(text) + "'";
  const std::size_t comma = text.find(',');
  if (comma == text.npos) return wrong;
  int lon = 0;
  int lat = 0;
  const std::string_view a = text.substr(0, comma);
  const std::string_view b = text.substr(comma + 1);
  if (!read_number(COLUMNS, a, 1, 1 << 20, lon).empty() ||
      !read_number(COLUMNS, b, 1, 1 << 20, lat).empty() || lon == lat)
    return wrong;
  rules.lon_column = lon - 1;
  rules.lat_column = lat - 1;
  return "";
}

// The block size of the point text, for the tests that cut blocks at every
// place of a line.
std::size_t sample_block_bytes() {
  const char* text = std::getenv("QUILMERAN_SAMPLE_BLOCK_BYTES");
  if (text == nullptr) return 0;
  const std::string_view t(text);
  std::size_t bytes = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), bytes);
  return r.ec == std::errc() && r.ptr == t.data() + t.size() ? bytes : 0;
}

// Reads the command line. Returns -1 when the subcommand is to be run, else
// the exit status of the answer already given (help, version, a usage
// error). The options are read wherever they stand, and then checked in
// their order against the subcommand, the first operand.
int read_command_line(int argc, char** argv, GridCommand& command) {
  struct Given {
    int option;
    std::string value;
  };
  std::vector<Given> given;
  const auto take = [&given](int option, const char* value) {
    given.push_back({option, value == nullptr ? "" : value});
    return std::string();
  };
  std::vector<std::string> operands;
  const tools::Answer answer =
      tools::read_options(argc, argv, {COMMAND, "o:c:", LONG_OPTIONS}, take, operands);
  if (const int status = tools::answer_status(answer, HELP_TEXT, VERSION_TEXT, print); status >= 0)
    return status;
  if (operands.empty())
    return tools::usage_error(COMMAND, "a command is needed: to-text, from-text, info or sample");
  const auto sub = std::find_if(std::begin(SUBCOMMANDS), std::end(SUBCOMMANDS),
                                [&](const Subcommand& s) { return s.name == operands[0]; });
  if (sub == std::end(SUBCOMMANDS))
    return tools::usage_error(COMMAND, "unknown command '" + operands[0] + "'");
  command.name = sub->name;
  for (const Given& g : given) {
    if (std::find(sub->options.begin(), sub->options.end(), g.option) == sub->options.end())
      return tools::usage_error(COMMAND, std::string(sub->name) + " has no option '" +
                                             option_name(g.option) + "'");
    std::string wrong;
    quilmeran::gridconv::SampleSettings& sample = command.sample;
    switch (g.option) {
      case DECIMALS:
        wrong = read_number(g.option, g.value, 0, quilmeran::gridconv::MAX_DECIMALS,
                            command.to_text.decimals);
        break;
      case BAND: wrong = read_number(g.option, g.value, 1, 1 << 30, command.to_text.band); break;
      case FORMAT: command.format = g.value; break;
      case WRAP: command.to_text.wrap = true; break;
      case FORCE: command.to_text.force = true; break;
      case METHOD:
        if (!quilmeran::parse_interpolation(g.value, sample.interpolation.method))
          wrong = "--method needs nearest, bilinear, biquadratic or bicubic, not '" + g.value + "'";
        break;
      case MISSING_NODES:
        if (!quilmeran::parse_missing_nodes(g.value, sample.interpolation.missing_nodes))
          wrong = "--missing-nodes needs none or renormalise, not '" + g.value + "'";
        break;
      case NO_VALUE: sample.rules.no_value = g.value; break;
      case NAME: sample.name = g.value; break;
      case CRLF: sample.rules.crlf = true; break;
      case ASSUME_GEOGRAPHIC: command.to_text.assume_geographic = true; break;
      case OUTPUT: sample.out = g.value; break;
      case COLUMNS: wrong = read_columns(g.value, sample.rules); break;
    }
    if (!wrong.empty()) return tools::usage_error(COMMAND, wrong);
  }
  if (!quilmeran::interpolation_supported(command.sample.interpolation))
    return tools::usage_error(
        COMMAND, "--missing-nodes renormalise goes with --method bilinear only, not with " +
                     std::string(quilmeran::interpolation_name(command.sample.interpolation.method)));
  command.files.assign(operands.begin() + 1, operands.end());
  if (sub->most_files == ANY_NUMBER) {
    if (command.files.empty())
      return tools::usage_error(COMMAND, std::string(sub->name) + " needs a model");
  } else if (command.files.size() != sub->files)
    return tools::usage_error(COMMAND, std::string(sub->name) + " needs " +
                                           (sub->files == 1 ? "one file" : "two files") + ", not " +
                                           std::to_string(command.files.size()));
  return -1;
}

#ifdef QUILMERAN_GRID_MODULE
constexpr quilmeran::gridconv::ModelLoader LOAD_MODEL = quilmeran::gridconv::load_model;
#else
constexpr quilmeran::gridconv::ModelLoader LOAD_MODEL = quilmeran::gridconv::load_text_model;

// What the executable runs without GDAL: sample on a text grid.
bool runs_without_gdal(const GridCommand& command) {
  return command.name == "sample" && quilmeran::gridconv::is_text_grid(command.files[0]);
}
#endif

int run(quilmeran::UnitTable& units, GridCommand& command) {
  if (command.name == "sample") {
    quilmeran::gridconv::SampleSettings& sample = command.sample;
    sample.model.path = command.files[0];
    sample.model.band = command.to_text.band;
    sample.model.assume_geographic = command.to_text.assume_geographic;
    sample.rules.decimals = command.to_text.decimals;
    sample.points.assign(command.files.begin() + 1, command.files.end());
    sample.block_bytes = sample_block_bytes();
    return quilmeran::gridconv::run_sample(units, sample, LOAD_MODEL) > 0 ? EXIT_BAD_LINES : 0;
  }
#ifdef QUILMERAN_GRID_MODULE
  if (command.name == "to-text") {
    const std::string note =
        quilmeran::gridconv::convert_to_text(command.files[0], command.files[1], command.to_text);
    if (!note.empty()) tools::complain(COMMAND, note);
    return 0;
  }
  if (command.name == "from-text") {
    quilmeran::gridconv::convert_from_text(units, command.files[0], command.files[1], command.format);
    return 0;
  }
  tools::StandardOutput out;
  quilmeran::gridconv::print_grid_info(units, command.files[0], command.to_text.band,
                             command.to_text.assume_geographic, out.stream());
  return out.finish(COMMAND) ? 0 : tools::EXIT_FAILED;
#else
  return tools::EXIT_FAILED;  // never reached: the module runs the others
#endif
}

}  // namespace

// Exit statuses: 0 done, EXIT_FAILED a file that cannot be converted (one
// line on standard error, or the program's fatal report for a text grid that
// its loader refuses), EXIT_USAGE a wrong command line.
#ifdef QUILMERAN_GRID_MODULE
extern "C" __attribute__((visibility("default"))) int quilmeran_grid_gdal_main(int argc,
                                                                               char** argv) {
#else
int main(int argc, char** argv) {
#endif
  quilmeran::prepare_output_signals();
  quilmeran::UnitTable units;
#ifndef QUILMERAN_GRID_MODULE
  // The command line as given, for the module: reading it reorders argv.
  std::vector<char*> given(argv, argv + argc + 1);
#endif
  try {
    GridCommand command;
    if (const int answered = read_command_line(argc, argv, command); answered >= 0)
      return answered;
#ifndef QUILMERAN_GRID_MODULE
    if (!runs_without_gdal(command))
      return quilmeran::gridconv::run_gdal_module(QUILMERAN_GRID_MODULE_FROM_BIN, argc, given.data());
#endif
    return run(units, command);
  } catch (...) {
    // A file that cannot be converted or written: its one line; a text grid
    // that the program's loader refuses: the program's report, under this
    // command's name.
    return tools::answer_failure(units, {COMMAND, "error: ", false});
  }
}
