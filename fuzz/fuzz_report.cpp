// The report page's readers over files a user did not write: the same
// bytes as a lines file, as a result file and, cut in two, as two result
// files to pair. A lines file read must give segments of finite vertices,
// none empty, latitudes within +-90; a result file read must give a page of
// well-formed UTF-8 (checked here by decoding each character, apart from
// the page's own escaping) with the lines drawn on it, and the same with
// every fit, the outliers and the summary for scripts; two files paired
// must count each point compared once, and give a page of well-formed
// UTF-8 too; a refusal must be one printable line.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "report/file_analysis.hpp"
#include "report/html_page.hpp"
#include "report/json_summary.hpp"
#include "report/paired_files.hpp"
#include "report/line_file.hpp"
#include "report/summary.hpp"
#include "runtime/command_failure.hpp"

namespace quilmeran::fuzzing {
namespace {

// Whether the text is UTF-8 of Unicode scalar values that XML allows:
// each character decoded, then checked against its shortest form and the
// ranges that are no characters.
bool well_formed_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = 1;
    std::uint32_t cp = lead;
    std::uint32_t least = 0;
    if (lead >= 0xF0) {
      length = 4, cp = lead & 0x07u, least = 0x10000;
    } else if (lead >= 0xE0) {
      length = 3, cp = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xC0) {
      length = 2, cp = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0x80) {
      return false;
    }
    if (i + static_cast<std::size_t>(length) > text.size()) return false;
    for (int k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((c >> 6) != 2) return false;
      cp = cp << 6 | (c & 0x3Fu);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
      return false;
    if (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') return false;
    i += static_cast<std::size_t>(length);
  }
  return true;
}

bool one_printable_line(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) return false;
  return true;
}

// A refusal is one printable line that begins with one of `starts`.
void check_refusal(const CommandFailure& failure, std::initializer_list<std::string_view> starts) {
  const std::string_view line = failure.what();
  FUZZ_CHECK(std::any_of(starts.begin(), starts.end(), [&](std::string_view s) { return line.starts_with(s); }) &&
             one_printable_line(line));
}

}  // namespace
}  // namespace quilmeran::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quilmeran;
  using namespace quilmeran::report;
  using namespace quilmeran::fuzzing;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  Polylines lines;
  bool lines_read = true;
  try {
    lines = parse_lines(bytes, "lines.txt");
  } catch (const CommandFailure& failure) {
    check_refusal(failure, {"lines.txt, line "});
    lines_read = false;
  }
  if (lines_read) {
    FUZZ_CHECK(lines.lon.size() == lines.lat.size());
    FUZZ_CHECK(lines.starts.empty() == lines.lon.empty());
    for (std::size_t k = 0; k < lines.segments(); ++k)
      FUZZ_CHECK(lines.starts[k] < lines.end_of(k) && (k > 0 || lines.starts[0] == 0));
    for (std::size_t i = 0; i < lines.lon.size(); ++i)
      FUZZ_CHECK(std::isfinite(lines.lon[i]) && std::isfinite(lines.lat[i]) && std::fabs(lines.lat[i]) <= 90.0);
  }

  static MemoryFile file("result");
  file.assign(bytes);
  ResultSummary summary;
  try {
    summary = summarize_result_file(file.path(), true);
  } catch (const CommandFailure& failure) {
    check_refusal(failure, {file.path()});
    return 0;
  }
  FUZZ_CHECK(summary.without_grid_value <= summary.records);
  FUZZ_CHECK(static_cast<std::int64_t>(summary.points.size()) <= summary.records);
  FUZZ_CHECK(summary.without_value_listed.size() <=
             std::min<std::size_t>(WITHOUT_VALUE_LISTED, static_cast<std::size_t>(summary.without_grid_value)));
  PageSource source;
  source.title = std::string(bytes.substr(0, 40));  // any bytes, as a title may hold
  source.result_name = file.path();
  source.lines_name = "lines.txt";
  source.lines = lines_read ? &lines : nullptr;
  source.range = size % 3 == 0 ? 0.001 * static_cast<double>(1 + size % 997) : 0.0;
  const std::string page = html_page(summary, source);
  FUZZ_CHECK(well_formed_utf8(page));
  FUZZ_CHECK(page.size() < 2u * 1000 * 1000);

  AnalysisSettings settings;
  settings.models.assign(std::begin(SURFACE_MODELS), std::end(SURFACE_MODELS));
  settings.outlier_k = 0.5 + static_cast<double>(size % 7);
  const FileAnalysis analysis = analyse(summary, settings);
  FUZZ_CHECK(analysis.fits.size() == 4 && analysis.fits_without_outliers.size() == 4);
  FUZZ_CHECK(analysis.outliers.count <= static_cast<std::int64_t>(summary.analysis_points.size()));
  for (const SurfaceFit& f : analysis.fits)
    FUZZ_CHECK(f.made ? f.parameters.size() == static_cast<std::size_t>(f.model) && f.condition <= MAX_CONDITION
                      : !f.reason.empty());
  const std::string analysed = html_page(summary, source, &analysis);
  FUZZ_CHECK(well_formed_utf8(analysed));
  FUZZ_CHECK(well_formed_utf8(file_json(summary, analysis, &source.title)));

  // The two halves as two files of the same points.
  static MemoryFile first("a"), second("b");
  first.assign(bytes.substr(0, size / 2));
  second.assign(bytes.substr(size / 2));
  PairedPoints paired;
  try {
    paired = pair_result_files(first.path(), second.path());
  } catch (const CommandFailure& failure) {
    check_refusal(failure, {first.path(), second.path()});
    return 0;
  }
  FUZZ_CHECK(static_cast<std::size_t>(paired.a_better + paired.b_better + paired.ties) == paired.changes.size());
  // Files that pair are each read whole.
  PairedFile a, b;
  try {
    a.summary = summarize_result_file(first.path(), true);
    b.summary = summarize_result_file(second.path(), true);
  } catch (const CommandFailure&) {
    finding("a file that pairs is refused alone");
  }
  FUZZ_CHECK(a.summary.records == b.summary.records);
  a.analysis = analyse(a.summary, settings);
  b.analysis = analyse(b.summary, settings);
  source.second_name = second.path();
  FUZZ_CHECK(well_formed_utf8(paired_html_page(a, b, paired, source)));
  return 0;
}
