// The report page's time against the time of merely reading the result file.
//
// Writes a result file of 5,000,000 records into a scratch folder (points
// spread over the globe, a smooth field of differences with noise and a
// few outliers, one point in 40 without a grid value, or one in K), then reports the
// median of RUNS runs of the whole command (read, statistics, percentiles,
// page, write) and of its reading pass alone, beside a read() of the file
// from the page cache in 1 MB blocks, measured in the same run; the page
// with every surface fitted (--fit all: the fits, the outliers, the
// statistics and fits without them, the map of the residuals) against the
// plain page; and the sizes of the pages.
//
// Usage: report_page [scratch-folder] [records] [K]   (default: a new folder
// under TMPDIR, 5,000,000 records, K = 40; K = 2 gives a page where half
// the points have no grid value)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/result_record.hpp"
#include "report/report_run.hpp"
#include "report/summary.hpp"
#include "report/surface_fits.hpp"
#include "io/edit_format.hpp"
#include "io/unit.hpp"
#include "runtime/command_failure.hpp"

#include "page_cache_read.hpp"

namespace {

using quilmeran::bench::Clock;
using quilmeran::bench::read_file;
using quilmeran::bench::seconds_since;
namespace fs = std::filesystem;

constexpr int RUNS = 5;


double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void write_results(const fs::path& path, long records, unsigned long one_in) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::uint64_t noise = 88172645463325252u;
  auto next = [&noise]() {
    noise ^= noise << 13;
    noise ^= noise >> 7;
    noise ^= noise << 17;
    return noise;
  };
  for (long i = 0; i < records; ++i) {
    const double lat = -90.0 + static_cast<double>(next() % 18000001) / 1e5;
    const double lon = -180.0 + static_cast<double>(next() % 36000001) / 1e5;
    const double r = M_PI / 180.0;
    double d = 0.05 * std::sin(3 * lat * r) * std::cos(2 * lon * r) +
               static_cast<double>(next() % 41) / 1000.0 - 0.02;
    if (next() % 10000 == 0) d *= 40.0;  // an outlier
    const double observed = 30.0 + 20.0 * std::cos(lat * r);
    const bool outside = next() % one_in == 0;
    const double interpolated = outside ? -999.99 : observed - d;
    const std::string record = quilmeran::format_record(
        quilmeran::RESULT_RECORD, {static_cast<std::int32_t>(i % 999999), lat, lon, 100.0,
                                   observed - interpolated, observed, interpolated});
    std::fputs(record.c_str(), f);
    std::fputs("\r\n", f);
  }
  std::fclose(f);
}

}  // namespace

// Makes the page; false, with its line on standard error, when it cannot.
bool make_page(quilmeran::UnitTable& units, const quilmeran::report::ReportSettings& settings) {
  try {
    quilmeran::report::make_report_page(units, settings);
    return true;
  } catch (const quilmeran::CommandFailure& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return false;
  }
}

int main(int argc, char** argv) {
  quilmeran::UnitTable units;
  fs::path folder;
  bool made = false;
  if (argc > 1) {
    folder = argv[1];
    fs::create_directories(folder);
  } else {
    std::string pattern = (fs::temp_directory_path() / "quilmeran-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    folder = pattern;
    made = true;
  }
  const long records = argc > 2 ? std::atol(argv[2]) : 5000000;
  const unsigned long one_in = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 40;
  if (records < 1 || one_in < 1) {
    std::fprintf(stderr, "usage: report_page [scratch-folder] [records] [K]\n");
    return 2;
  }
  const fs::path results = folder / "results.txt";
  const fs::path page = folder / "results.html";
  const fs::path fitted_page = folder / "results-fitted.html";
  write_results(results, records, one_in);
  const double mb = static_cast<double>(fs::file_size(results)) / 1e6;
  std::printf("result file of %ld records (1 in %lu without a grid value), %.1f MB, in %s\n", records,
              one_in, mb, folder.c_str());

  read_file(results);  // into the page cache
  std::vector<double> reads, passes, pages, fitted;
  for (int run = 0; run < RUNS; ++run) {
    reads.push_back(read_file(results));
    auto start = Clock::now();
    quilmeran::report::ResultSummary summary;  // freed after the pass is timed
    try {
      summary = quilmeran::report::summarize_result_file(results.string());
    } catch (const quilmeran::CommandFailure& failure) {
      std::fprintf(stderr, "%s\n", failure.what());
      return 1;
    }
    passes.push_back(seconds_since(start));
    quilmeran::report::ReportSettings settings;
    settings.result = results.string();
    settings.page = page.string();
    start = Clock::now();
    if (!make_page(units, settings)) return 1;
    pages.push_back(seconds_since(start));
    settings.models.assign(std::begin(quilmeran::report::SURFACE_MODELS), std::end(quilmeran::report::SURFACE_MODELS));
    settings.page = fitted_page.string();
    start = Clock::now();
    if (!make_page(units, settings)) return 1;
    fitted.push_back(seconds_since(start));
  }
  const double floor = median(reads);
  std::printf("%-34s %9s %8s\n", "medians of 5 runs", "seconds", "ratio");
  std::printf("%-34s %9.3f %8.2f\n", "read() of the file (floor)", floor, 1.0);
  std::printf("%-34s %9.3f %8.2f\n", "reading pass and percentiles", median(passes),
              median(passes) / floor);
  std::printf("%-34s %9.3f %8.2f\n", "whole page, written", median(pages), median(pages) / floor);
  std::printf("%-34s %9.3f %8.2f   %.2f x the page\n", "page with --fit all, written", median(fitted),
              median(fitted) / floor, median(fitted) / median(pages));
  std::printf("page: %.0f kB; with --fit all: %.0f kB\n", static_cast<double>(fs::file_size(page)) / 1e3,
              static_cast<double>(fs::file_size(fitted_page)) / 1e3);
  fs::remove(results);
  fs::remove(page);
  fs::remove(fitted_page);
  if (made) fs::remove(folder);
  return 0;
}
