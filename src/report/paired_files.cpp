#include "report/paired_files.hpp"

#include <algorithm>
#include <cmath>

#include "report/result_file.hpp"

namespace quilmeran::report {

namespace {

std::string field_pair(const char* what, std::string_view a, std::string_view b) {
  const auto trimmed = [](std::string_view t) { return std::string(t.substr(std::min(t.find_first_not_of(' '), t.size()))); };
  return std::string(what) + " " + trimmed(a) + " against " + trimmed(b);
}

}  // namespace

bool pair_result_files(const std::string& a, const std::string& b, PairedPoints& paired, std::string& failure) {
  ResultFileReader ra, rb;
  if (!ra.open(a)) {
    failure = ra.failure();
    return false;
  }
  if (!rb.open(b)) {
    failure = rb.failure();
    return false;
  }
  const std::string both = a + " and " + b + " do not hold the same points: line ";
  ResultRecord x, y;
  for (;;) {
    const ReadResult got_a = ra.next(x);
    if (got_a == ReadResult::Failure) {
      failure = ra.failure();
      return false;
    }
    const ReadResult got_b = rb.next(y);
    if (got_b == ReadResult::Failure) {
      failure = rb.failure();
      return false;
    }
    if (got_a == ReadResult::End && got_b == ReadResult::End) break;
    if (got_a == ReadResult::End || got_b == ReadResult::End) {
      const std::int64_t line = std::max(ra.line(), rb.line()) ;
      failure = both + std::to_string(line) + " is in " + (got_a == ReadResult::End ? b : a) + " alone";
      return false;
    }
    const std::string line = std::to_string(ra.line());
    if (x.id != y.id) {
      failure = both + line + " differs (" +
                field_pair("id", result_field_text(ra.text(), ID), result_field_text(rb.text(), ID)) + ")";
      return false;
    }
    // Values, not text: the same position written in two forms is one.
    if (!(x.lat == y.lat)) {
      failure = both + line + " differs (" +
                field_pair("latitude", result_field_text(ra.text(), LAT), result_field_text(rb.text(), LAT)) + ")";
      return false;
    }
    if (!(x.lon == y.lon)) {
      failure = both + line + " differs (" +
                field_pair("longitude", result_field_text(ra.text(), LON), result_field_text(rb.text(), LON)) + ")";
      return false;
    }
    const bool compared = ra.has_grid_value() && rb.has_grid_value() && std::isfinite(x.difference) &&
                          std::isfinite(y.difference);
    double change = 0.0;
    if (compared) {
      change = std::fabs(y.difference) - std::fabs(x.difference);
      paired.changes.push_back(change);
      if (change < 0.0)
        ++paired.b_better;
      else if (change > 0.0)
        ++paired.a_better;
      else
        ++paired.ties;
    }
    if (on_a_map(x.lat, x.lon))
      paired.points.push_back({static_cast<float>(x.lat), static_cast<float>(x.lon),
                               static_cast<std::int32_t>(compared ? std::clamp(std::round(change * 1000.0), -2e9, 2e9) : 0.0),
                               compared});
  }
  std::vector<double> values = paired.changes;
  double lowest = 0.0, highest = 0.0;
  paired.quantiles = quantiles_of(values, lowest, highest);
  return true;
}

}  // namespace quilmeran::report
