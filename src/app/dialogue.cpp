#include "app/dialogue.hpp"

#include <string>

#include "app/point_loop.hpp"
#include "app/statistics.hpp"
#include "grid/grid.hpp"
#include "textio/edit_format.hpp"
#include "textio/free_format.hpp"
#include "textio/unit.hpp"

namespace quilmeran {

namespace {

constexpr EditItem BANNER_LINE_1[] = {literal(" *********    PROGRAM QUILMERAN     *******")};
constexpr EditItem BANNER_LINE_2[] = {literal(" * Interpolates values from zelmorin-grid *")};
constexpr EditItem BANNER_LINE_3[] = {literal(" ******************************************")};
constexpr EditItem GRID_PROMPT[] = {literal(" Give name of grid-file ==> "), no_line_end()};
constexpr EditItem POINT_PROMPT[] = {literal(" Give name of point-file ==> "), no_line_end()};
constexpr EditItem RESULT_PROMPT[] = {literal(" Give name of output-file ==> "), no_line_end()};
// A50, but a longer answer is kept whole: a path cut short names another file.
constexpr EditItem FILE_NAME[] = {text_field(50, true)};
constexpr EditItem GRID_OPEN_FAILURE[] = {literal(" Error occured opening file "),
                                          text_field(50, true)};
constexpr EditItem POINT_OPEN_FAILURE[] = {literal(" Error opening file, press any key to exit ")};

// Writes a prompt, which leaves its line open, and reads the answer.
std::string ask_file_name(EditFormat prompt) {
  write_formatted(unit(CONSOLE_OUTPUT), prompt, {});
  std::string name;
  read_formatted(unit(CONSOLE_INPUT), FILE_NAME, {name});
  return name;
}

}  // namespace

void run_comparison() {
  Unit& console = unit(CONSOLE_OUTPUT);
  write_formatted(console, BANNER_LINE_1, {});
  write_formatted(console, BANNER_LINE_2, {});
  write_formatted(console, BANNER_LINE_3, {});
  write_free(console);

  Grid grid;
  const std::string grid_name = ask_file_name(GRID_PROMPT);
  if (open_unit(GRID_UNIT, grid_name, OpenStatus::Old, StatusMode::ReturnStatus) == IO_OK)
    load_grid(grid);
  else
    write_formatted(console, GRID_OPEN_FAILURE, {std::string_view(grid_name)});

  const std::string point_name = ask_file_name(POINT_PROMPT);
  const IoStatus point_status =
      open_unit(POINT_UNIT, point_name, OpenStatus::Old, StatusMode::ReturnStatus);
  if (point_status != IO_OK) {
    write_formatted(console, POINT_OPEN_FAILURE, {});
    FreeFormatReader acknowledgement(unit(CONSOLE_INPUT), StatusMode::Fatal);
    std::string key;
    acknowledgement.begin_read();
    acknowledgement.read_text(key, 1);
    acknowledgement.end_read();
    close_unit(POINT_UNIT, StatusMode::Fatal);
    // The run did nothing: its exit status says why.
    stop_run(point_status);
  }

  const std::string result_name = ask_file_name(RESULT_PROMPT);
  open_unit(RESULT_UNIT, result_name, OpenStatus::Unknown, StatusMode::Fatal);

  MissingLookalikes lookalikes;
  const std::int32_t n = process_points(grid, lookalikes);
  report_statistics(n, lookalikes);
}

}  // namespace quilmeran
