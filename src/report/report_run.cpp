/*
 * Turns one set of report settings into an HTML page, a JSON summary or both. The output paths are
 * first compared with the inputs and with each other; then the grid, the lines and the result
 * files are read and analysed, and both texts are built in memory. Only then does write_outputs
 * open a file, so an input that fails to read throws before any output exists.
 */
#include "report/report_run.hpp"

#include <ctime>
#include <optional>
#include <filesystem>
#include <string>
#include <utility>

#include "report/grid_outline.hpp"
#include "report/file_analysis.hpp"
#include "report/html_page.hpp"
#include "report/json_summary.hpp"
#include "report/line_file.hpp"
#include "report/paired_files.hpp"
#include "report/summary.hpp"
#include "io/output_file.hpp"
#include "runtime/command_failure.hpp"

namespace quilmeran::report {

namespace {

namespace fs = std::filesystem;

// Writes the page and the summary through the one writer of the companion
// commands: a failure before the commits leaves neither, and no part of
// one. The summary for standard output is handed back, to follow them.
void write_outputs(const std::string& page_path, const std::string* page_text, const std::string& json_path,
                   std::string* json_text, std::string* standard_output) {
  std::optional<OutputFile> page, json;
  if (page_text) {
    page.emplace(page_path);
    page->write(*page_text);
  }
  if (json_text && json_path != "-") {
    json.emplace(json_path);
    json->write(*json_text);
  }
  // Both texts are written in full before the first commit, so a failed write of the summary still
  // finds the page uncommitted.
  if (page) page->commit();
  if (json) json->commit();
  if (json_text && json_path == "-" && standard_output) *standard_output = std::move(*json_text);
}

std::string now_utc() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  // The text takes 23 characters and its terminator, which fits in 32; strftime would leave the
  // array unspecified if it did not.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return text;
}

}  // namespace

void make_report_page(UnitTable& units, const ReportSettings& settings, std::string* standard_output) {
  // Only the last extension is replaced: out/run.dat gives out/run.html. A result file already
  // named .html gives its own name, which the check below refuses.
  const std::string page = settings.page.empty()
                               ? fs::path(settings.result).replace_extension(".html").string()
                               : settings.page;
  // The pairs refer to the strings in settings and copy none; inputs not given are empty and
  // skipped.
  const std::pair<const std::string&, const char*> inputs[] = {{settings.result, "result"},
                                                                {settings.second, "second result"},
                                                                {settings.grid, "grid"},
                                                                {settings.lines, "lines"}};
  const bool json_file = !settings.json.empty() && settings.json != "-";
  for (const auto& [path, what] : inputs) {
    if (path.empty()) continue;
    if (!settings.no_page && same_file(page, path)) {
      throw CommandFailure(page + ": the page would replace the " + what + " file");
    }
    if (json_file && same_file(settings.json, path)) {
      throw CommandFailure(settings.json + ": the summary would replace the " + what + " file");
    }
  }
  if (json_file && !settings.no_page && same_file(settings.json, page)) {
    throw CommandFailure(settings.json + ": the summary would replace the page");
  }

  // Everything is read and checked before anything is written.
  GridOutline grid;
  if (!settings.grid.empty()) grid = read_grid_outline(units, settings.grid);
  Polylines lines;
  if (!settings.lines.empty()) lines = read_lines(settings.lines);
  // True whenever a second file or a summary is asked for, so a.analysis is filled in each branch
  // below that reads it.
  const bool analysis = settings.analysis();
  AnalysisSettings analysis_settings;
  analysis_settings.models = settings.models;
  analysis_settings.outlier_k = settings.outlier_k.value_or(DEFAULT_OUTLIER_K);
  PairedFile a, b;
  a.summary = summarize_result_file(settings.result, analysis);
  PairedPoints paired;
  const bool two = !settings.second.empty();
  // Each file is summarised alone before the pairing reads both again, so a bad record in either
  // is reported ahead of a mismatch between them.
  if (two) {
    b.summary = summarize_result_file(settings.second, true);
    paired = pair_result_files(settings.result, settings.second);
  }
  if (analysis) a.analysis = analyse(a.summary, analysis_settings);
  if (two) b.analysis = analyse(b.summary, analysis_settings);

  // The source points to the local grid and lines, which must outlive the rendering; null stands
  // for a file not given.
  PageSource source;
  // A title given as empty text is kept, since only an absent one is replaced by the file names
  // without their directories.
  source.title = settings.title ? *settings.title
                 : two          ? "Differences of " + fs::path(settings.result).filename().string() + " and " +
                                      fs::path(settings.second).filename().string()
                                : "Differences of " + fs::path(settings.result).filename().string();
  source.result_name = settings.result;
  source.second_name = settings.second;
  source.grid_name = settings.grid;
  source.grid = settings.grid.empty() ? nullptr : &grid;
  source.lines_name = settings.lines;
  source.lines = settings.lines.empty() ? nullptr : &lines;
  source.range = settings.range;
  source.made = now_utc();
  std::string page_text, json_text;
  if (!settings.no_page)
    page_text = two ? paired_html_page(a, b, paired, source)
                    : html_page(a.summary, source, analysis ? &a.analysis : nullptr);
  if (!settings.json.empty())
    json_text = two ? paired_json(file_json(a.summary, a.analysis, &settings.result),
                                  file_json(b.summary, b.analysis, &settings.second), paired.a_better,
                                  paired.b_better)
                    : file_json(a.summary, a.analysis) + "\n";
  // A null pointer, not an empty text, tells the writer to leave an output out.
  write_outputs(page, settings.no_page ? nullptr : &page_text, settings.json,
                settings.json.empty() ? nullptr : &json_text, standard_output);
}

}  // namespace quilmeran::report
