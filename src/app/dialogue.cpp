#include "app/dialogue.hpp"

#include <cstring>
#include <string>

#include "app/point_loop.hpp"
#include "app/statistics.hpp"
#include "app/unit_numbers.hpp"
#include "numbers/char_classes.hpp"
#include "grid/grid.hpp"
#include "io/edit_format.hpp"
#include "io/free_format.hpp"
#include "io/unit.hpp"
#include "runtime/fatal_failure.hpp"
#include "runtime/fatal_report.hpp"

namespace quilmeran {

namespace {

constexpr EditItem BANNER_LINE_1[] = {literal(" *********    PROGRAM QUILMERAN     *******")};
constexpr EditItem BANNER_LINE_2[] = {literal(" * Interpolates values from zelmorin-grid *")};
constexpr EditItem BANNER_LINE_3[] = {literal(" ******************************************")};
constexpr EditItem GRID_PROMPT[] = {literal(" Give name of grid-file ==> "), no_line_end()};
constexpr EditItem POINT_PROMPT[] = {literal(" Give name of point-file ==> "), no_line_end()};
constexpr EditItem RESULT_PROMPT[] = {literal(" Give name of output-file ==> "), no_line_end()};
// A50, but a longer answer is kept whole: a path cut short names another file.
constexpr std::size_t FILE_NAME_WIDTH = 50;
constexpr EditItem FILE_NAME[] = {text_field(FILE_NAME_WIDTH, true)};
constexpr EditItem GRID_OPEN_FAILURE[] = {literal(" Error occured opening file "),
                                          text_field(FILE_NAME_WIDTH, true)};
constexpr EditItem POINT_OPEN_FAILURE[] = {literal(" Error opening file, press any key to exit ")};

// The answer to a prompt: read after the prompt in the dialogue, else given,
// and blank-padded to 50 characters as the answer read would be.
std::string file_name(UnitTable& units, const RunSettings& settings, std::size_t which,
                      EditFormat prompt) {
  if (!settings.quiet) write_formatted(units.console_output(), prompt, {});
  if (!settings.file_names.empty()) {
    std::string name = settings.file_names.at(which);
    if (name.size() < FILE_NAME_WIDTH) name.resize(FILE_NAME_WIDTH, ' ');
    return name;
  }
  std::string name;
  read_formatted(units.console_input(), FILE_NAME, {name});
  return name;
}

// The quiet form of an open failure: one line that a script's log can keep.
void report_open_failure(std::string_view what, std::string_view name, const Unit& u) {
  write_report_line("cannot open " + std::string(what) + " file '" + std::string(trim_name(name)) +
                    "': " + std::strerror(u.refusal()));
}

// How much of a grid file tells whether it is text.
constexpr std::size_t GRID_SNIFF_BYTES = 4096;

// Loads the grid; a file that its reading refuses and that holds a NUL byte
// near its start is no text grid but a raster, most likely: the report then
// says what converts it.
void load_grid_or_say_why(Grid& grid, Unit& grid_file, std::string_view name) {
  try {
    load_grid(grid, grid_file);
  } catch (FatalFailure& failure) {
    char start[GRID_SNIFF_BYTES];
    const std::int64_t got =
        grid_file.disk_file_size() > 0 ? grid_file.read_at(0, start, sizeof start) : 0;
    if (got > 0 && std::memchr(start, '\0', static_cast<std::size_t>(got)) != nullptr)
      failure.set_note(std::string(name) +
                       " is not a text grid (it holds a NUL byte); quilmeran-grid to-text "
                       "converts rasters");
    throw;
  }
}

}  // namespace

int run_comparison(UnitTable& units, const RunSettings& settings) {
  Unit& console = units.console_output();
  if (!settings.quiet) {
    write_formatted(console, BANNER_LINE_1, {});
    write_formatted(console, BANNER_LINE_2, {});
    write_formatted(console, BANNER_LINE_3, {});
    write_free(console);
  }

  Grid grid;
  const std::string grid_name = file_name(units, settings, 0, GRID_PROMPT);
  const auto [grid_file, grid_status] = units.try_open(GRID_UNIT, grid_name, OpenStatus::Old);
  if (grid_status == IO_OK) {
    // Known from its open on, as it is closed again once loaded, and held
    // open until the result file has been opened and checked against it.
    units.hold_file(grid_file, "the grid file");
    load_grid_or_say_why(grid, grid_file, trim_name(grid_name));
    grid_file.close();
  } else if (settings.quiet) {
    report_open_failure("grid", grid_name, grid_file);
  } else {
    write_formatted(console, GRID_OPEN_FAILURE, {std::string_view(grid_name)});
  }

  const std::string point_name = file_name(units, settings, 1, POINT_PROMPT);
  const auto [points, point_status] = units.try_open(POINT_UNIT, point_name, OpenStatus::Old);
  if (point_status != IO_OK) {
    if (settings.quiet) {
      report_open_failure("point", point_name, points);
    } else {
      write_formatted(console, POINT_OPEN_FAILURE, {});
      // Only the dialogue waits: a run from the command line has nobody
      // at the console to answer.
      if (settings.file_names.empty()) {
        FreeFormatReader acknowledgement(units.console_input());
        std::string key;
        acknowledgement.begin_read();
        acknowledgement.read_text(key, 1);
        acknowledgement.end_read();
      }
    }
    points.close();
    units.let_go_of_held_files();
    // The run did nothing: its exit status says why, the open's error number
    // (29 for a missing file), so that a script does not take the stop for a
    // run that compared its points.
    return point_status;
  }

  const std::string result_name = file_name(units, settings, 2, RESULT_PROMPT);
  Unit& results = units.open(RESULT_UNIT, result_name, OpenStatus::Unknown);
  units.let_go_of_held_files();

  MissingLookalikes lookalikes;
  ProgressLine progress(settings.progress, points, settings.start,
                        !settings.quiet && console.is_terminal());
  PointReading reading = settings.reading;
  if (reading.file_name.empty()) reading.file_name = trim_name(point_name);
  PointLoopCounts counts;
  const std::int32_t n =
      process_points(grid, points, results, lookalikes, progress, reading, counts);
  progress.finish();
  // A result file holds the records of this run, none included: an old one
  // left whole would be taken for the new.
  if (n == 0) results.empty_unwritten();
  const DiffStats stats = report_statistics(results, settings.statistics ? nullptr : &console, n,
                                            lookalikes, counts.wrappable);
  if (settings.statistics) *settings.statistics = stats;
  points.close();
  results.close();
  // Records of -999.990 for every point are no success: a script must see
  // that the grid was missing.
  if (grid_status != IO_OK) return grid_status;
  return counts.skipped_lines > 0 ? EXIT_SKIPPED_LINES : 0;
}

}  // namespace quilmeran
