/*
 * Makes one report page from settings that are already parsed and prints nothing itself: a failure
 * comes back as false with its text. The page's path is settled first and compared with the
 * inputs, then the files are read, and the page is built and written last. The caller must give a
 * result path and a range that is 0 or at least MINIMUM_RANGE, as neither is checked here.
 */
#include "report/report_run.hpp"

#include <ctime>
#include <filesystem>
#include <string>
#include <utility>

#include "report/grid_outline.hpp"
#include "report/html_page.hpp"
#include "report/line_file.hpp"
#include "report/summary.hpp"
#include "io/output_file.hpp"

namespace quilmeran::report {

namespace {

namespace fs = std::filesystem;

// Writes the page through the one writer of the companion commands: a
// failure leaves no page and no part of one.
bool write_page(const std::string& path, const std::string& text, std::string& failure) {
  // Only OutputError is turned into a failure text; other exceptions reach the caller of
  // make_report_page.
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
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return text;
}

}  // namespace

bool make_report_page(const ReportSettings& settings, std::string& failure) {
  const std::string page = settings.page.empty()
                               ? fs::path(settings.result).replace_extension(".html").string()
                               : settings.page;
  // The pairs refer to the strings in settings and copy none. An empty path stands for a file not
  // given and is skipped.
  const std::pair<const std::string&, const char*> inputs[] = {
      {settings.result, "result"}, {settings.grid, "grid"}, {settings.lines, "lines"}};
  for (const auto& [path, what] : inputs)
    if (!path.empty() && same_file(page, path)) {
      failure = page + ": the page would replace the " + what + " file";
      return false;
    }

  // Everything is read and checked before anything is written.
  GridOutline grid;
  if (!settings.grid.empty() && !read_grid_outline(settings.grid, grid, failure)) return false;
  Polylines lines;
  if (!settings.lines.empty() && !read_lines(settings.lines, lines, failure)) return false;
  ResultSummary summary;
  if (!summarize_result_file(settings.result, summary, failure)) return false;

  // Holds pointers to the local grid and lines, so it must not outlive this call.
  PageSource source;
  source.title = settings.title ? *settings.title
                                : "Differences of " + fs::path(settings.result).filename().string();
  source.result_name = settings.result;
  source.grid_name = settings.grid;
  source.grid = settings.grid.empty() ? nullptr : &grid;
  source.lines_name = settings.lines;
  source.lines = settings.lines.empty() ? nullptr : &lines;
  source.range = settings.range;
  source.made = now_utc();
  return write_page(page, html_page(summary, source), failure);
}

}  // namespace quilmeran::report
