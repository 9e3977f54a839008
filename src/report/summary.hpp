// One streaming pass over a result file: everything the page shows.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/statistics.hpp"
#include "report/result_file.hpp"

namespace quilmeran::report {

// A map shows latitudes within +-90 degrees and longitudes within +-720, as
// wide as any grid of the program may reach; a position beyond (or not a
// number) is on no map.
inline constexpr double MAP_LATITUDES = 90.0;
inline constexpr double MAP_LONGITUDES = 720.0;
bool on_a_map(double lat, double lon);

// A point as the map draws it.
struct MapPoint {
  float lat = 0.0f;
  float lon = 0.0f;
  std::int32_t thousandths = 0;  // the difference, in the unit of the file
  bool has_difference = false;   // false without a grid value (or a finite difference)
};

// One of the largest differences, with its record.
struct Outlier {
  std::int64_t line = 0;
  std::string record;  // the record's text
  double difference = 0.0;
};

// A point with a grid value and a finite difference, as the analysis
// after the statistics takes it (fits, outliers): kept only when asked for.
struct AnalysisPoint {
  double lat = 0.0, lon = 0.0;  // degrees, as read
  double difference = 0.0;
  std::int64_t line = 0;
  std::int32_t id = 0;
};

// A record listed on the page, by its line in the file.
struct ListedRecord {
  std::int64_t line = 0;
  std::string record;  // the record's text
};

// The records without a grid value that the page lists, the first ones.
inline constexpr std::size_t WITHOUT_VALUE_LISTED = 50;

// The twenty largest differences by absolute value.
inline constexpr std::size_t OUTLIER_COUNT = 20;

// The robust statistics beside the program's own.
struct Quantiles {
  double p02 = 0.0, p05 = 0.0, median = 0.0, p95 = 0.0, p98 = 0.0;
  double p005 = 0.0, p995 = 0.0;  // the histogram's range
  double mad = 0.0;  // median absolute deviation, unscaled
};

// Counts of a histogram of differences over [low, low + bins * width).
struct Histogram {
  double low = 0.0;
  double width = 0.0;  // a whole number of thousandths
  std::vector<std::int64_t> counts;
  std::int64_t below = 0;  // differences before low
  std::int64_t above = 0;  // differences at or after the last bin's end
};

struct ResultSummary {
  std::int64_t records = 0;
  std::int64_t without_grid_value = 0;
  DiffStats stats;          // as the program computes and prints them
  std::array<std::string, 3> statistics_lines;
  Quantiles quantiles;      // of the differences that enter the statistics
  std::int64_t finite_differences = 0;  // of those, the ones the quantiles see
  Histogram histogram;
  std::vector<MapPoint> points;  // every record whose position is on a map
  std::int64_t off_map = 0;      // the records whose position is not
  std::vector<Outlier> outliers;  // largest first; ties in record order
  std::vector<ListedRecord> without_value_listed;  // in record order
  std::vector<AnalysisPoint> analysis_points;      // in record order, when asked for
};

// Reads the whole file into a summary, with its analysis points when
// `keep_points`; a file that cannot be read or a bad record throws a
// CommandFailure with the one line for the user.
ResultSummary summarize_result_file(const std::string& path, bool keep_points = false);

// The percentiles of a set of values (reordered, NaN where empty), with
// its smallest and largest; the median absolute deviation is left to the
// caller, since it replaces the values.
Quantiles quantiles_of(std::span<double> values, double& lowest, double& highest);

// The histogram of a set of differences (multiples of 0.001) over [low, high]
// in at most about `bins` bins of a round width; the rest is counted below
// and above.
Histogram histogram_of(const std::vector<double>& differences, double low, double high, int bins);

}  // namespace quilmeran::report
