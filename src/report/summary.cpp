#include "report/summary.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include "report/percentiles.hpp"
#include "report/scale.hpp"

namespace quilmeran::report {

namespace {

// Whether a ranks before b among the largest differences.
bool ranks_before(const Outlier& a, const Outlier& b) {
  const double x = std::fabs(a.difference), y = std::fabs(b.difference);
  return x > y || (x == y && a.line < b.line);
}

// The differences of the file are multiples of 0.001: the histogram counts
// in whole thousandths, so that no bin edge falls between two of them.
constexpr double THOUSAND = 1000.0;
// Beyond this many thousandths a difference is off any histogram.
constexpr double FAR_OFF = 1e15;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Sized once from the file's size, so that no growth doubles the memory;
// the pages are taken as the records fill them. A size that no memory
// holds (a sparse file) is left to growth and to the reader's checks.
void reserve_records(std::size_t expected, ResultSummary& summary,
                     std::vector<double>& differences, bool keep_points) {
  try {
    differences.reserve(expected);
    summary.points.reserve(expected);
    if (keep_points) summary.analysis_points.reserve(expected);
  } catch (const std::bad_alloc&) {
    differences.shrink_to_fit();
  }
}

// The record's point for the maps, or counted off them.
void add_map_point(ResultSummary& summary, const ResultRecord& r, bool has_grid_value) {
  if (on_a_map(r.lat, r.lon)) {
    const bool colour = has_grid_value && std::isfinite(r.difference);
    const double m = colour ? std::clamp(std::round(r.difference * THOUSAND), -2e9, 2e9) : 0.0;
    summary.points.push_back({static_cast<float>(r.lat), static_cast<float>(r.lon),
                              static_cast<std::int32_t>(m), colour});
  } else {
    ++summary.off_map;
  }
}

// Keeps the record just read among the OUTLIER_COUNT largest differences,
// `outliers` a heap whose front ranks last. Lines only grow, so a
// difference equal to the last one kept ranks after it.
void keep_outlier(std::vector<Outlier>& outliers, const ResultFileReader& reader,
                  double difference) {
  if (outliers.size() < OUTLIER_COUNT ||
      std::fabs(difference) > std::fabs(outliers.front().difference)) {
    if (outliers.size() == OUTLIER_COUNT) {
      std::pop_heap(outliers.begin(), outliers.end(), ranks_before);
      outliers.pop_back();
    }
    outliers.push_back({reader.line(), std::string(reader.text()), difference});
    std::push_heap(outliers.begin(), outliers.end(), ranks_before);
  }
}

// The quantiles, the histogram and the median absolute deviation of the
// finite differences, which they reorder and replace.
void describe_differences(std::vector<double>& differences, ResultSummary& summary) {
  double lowest = 0.0, highest = 0.0;
  Quantiles& s = summary.quantiles;
  s = quantiles_of(differences, lowest, highest);
  if (!differences.empty()) {
    // The central 99 % and a margin, within the differences' own range, so
    // that a few far outliers do not squeeze the rest into one bin.
    const double margin = 0.05 * (s.p995 - s.p005);
    double low = std::max(lowest, s.p005 - margin);
    double high = std::min(highest, s.p995 + margin);
    if (high - low < 0.01) {
      const double middle = 0.5 * (low + high);
      low = middle - 0.005;
      high = middle + 0.005;
    }
    summary.histogram = histogram_of(differences, low, high, 40);
  }
  s.mad = median_absolute_deviation(differences, s.median);
}

}  // namespace

bool on_a_map(double lat, double lon) {
  return std::fabs(lat) <= MAP_LATITUDES && std::fabs(lon) <= MAP_LONGITUDES;
}

Histogram histogram_of(const std::vector<double>& differences, double low, double high, int bins) {
  Histogram h;
  // Within +-FAR_OFF, where the bins are whole numbers of thousandths.
  const auto low_m = static_cast<std::int64_t>(std::clamp(std::floor(low * THOUSAND), -FAR_OFF, FAR_OFF));
  const auto high_m = static_cast<std::int64_t>(std::clamp(std::ceil(high * THOUSAND), -FAR_OFF, FAR_OFF));
  const auto width = static_cast<std::int64_t>(
      round_step(std::max(1.0, std::ceil(static_cast<double>(high_m - low_m) / bins))));
  const std::int64_t start = floor_div(low_m, width) * width;
  const std::int64_t count = floor_div(high_m - start, width) + 1;
  h.low = static_cast<double>(start) / THOUSAND;
  h.width = static_cast<double>(width) / THOUSAND;
  h.counts.assign(static_cast<std::size_t>(count), 0);
  for (double d : differences) {
    const double m = std::round(d * THOUSAND);
    if (m < -FAR_OFF) {
      ++h.below;
      continue;
    }
    if (m > FAR_OFF) {
      ++h.above;
      continue;
    }
    const std::int64_t bin = floor_div(static_cast<std::int64_t>(m) - start, width);
    if (bin < 0)
      ++h.below;
    else if (bin >= count)
      ++h.above;
    else
      ++h.counts[static_cast<std::size_t>(bin)];
  }
  return h;
}

Quantiles quantiles_of(std::span<double> values, double& lowest, double& highest) {
  static constexpr double P[] = {0.0, 0.005, 0.02, 0.05, 0.5, 0.95, 0.98, 0.995, 1.0};
  const std::vector<double> q = quantiles(values, P);
  Quantiles s;
  s.p005 = q[1];
  s.p02 = q[2];
  s.p05 = q[3];
  s.median = q[4];
  s.p95 = q[5];
  s.p98 = q[6];
  s.p995 = q[7];
  lowest = q.front();
  highest = q.back();
  return s;
}

ResultSummary summarize_result_file(const std::string& path, bool keep_points) {
  ResultFileReader reader;
  reader.open(path);
  ResultSummary summary;
  DiffAccumulator accumulator;
  std::vector<double> differences;
  std::vector<Outlier> outliers;
  reserve_records(reader.records_expected(), summary, differences, keep_points);
  ResultRecord r;
  while (reader.next(r)) {
    ++summary.records;
    const bool has_grid_value = reader.has_grid_value();
    add_map_point(summary, r, has_grid_value);
    if (!has_grid_value) {
      ++summary.without_grid_value;
      if (summary.without_value_listed.size() < WITHOUT_VALUE_LISTED)
        summary.without_value_listed.push_back({reader.line(), std::string(reader.text())});
      continue;
    }
    accumulator.add(r.difference);
    if (!std::isfinite(r.difference)) continue;
    differences.push_back(r.difference);
    if (keep_points) summary.analysis_points.push_back({r.lat, r.lon, r.difference, reader.line(), r.id});
    keep_outlier(outliers, reader, r.difference);
  }
  std::sort_heap(outliers.begin(), outliers.end(), ranks_before);
  summary.outliers = std::move(outliers);
  summary.stats = accumulator.stats();
  summary.statistics_lines = statistics_lines(summary.stats);
  summary.finite_differences = static_cast<std::int64_t>(differences.size());
  describe_differences(differences, summary);
  return summary;
}

}  // namespace quilmeran::report
