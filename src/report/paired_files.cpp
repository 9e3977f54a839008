/*
 * Walks two result files in step and compares them record by record. A pair that differs in id,
 * latitude or longitude, or a file that ends first, throws, so a result is returned only when the
 * files match to the end. Pairs with finite differences feed the changes, the tallies and, after
 * the loop, the quantiles.
 */
#include "report/paired_files.hpp"

#include <algorithm>
#include <cmath>

#include "report/result_file.hpp"
#include "runtime/command_failure.hpp"

namespace quilmeran::report {

namespace {

std::string field_pair(const char* what, std::string_view a, std::string_view b) {
  const auto trimmed = [](std::string_view t) { return std::string(t.substr(std::min(t.find_first_not_of(' '), t.size()))); };
  return std::string(what) + " " + trimmed(a) + " against " + trimmed(b);
}

}  // namespace

PairedPoints pair_result_files(const std::string& a, const std::string& b) {
  ResultFileReader ra, rb;
  ra.open(a);
  rb.open(b);
  const std::string both = a + " and " + b + " do not hold the same points: line ";
  PairedPoints paired;
  ResultRecord x, y;
  for (;;) {
    const bool got_a = ra.next(x);
    // Both readers advance before either is tested, so that they stay at the same record.
    const bool got_b = rb.next(y);
    if (!got_a && !got_b) break;
    if (!got_a || !got_b) {
      const std::int64_t line = std::max(ra.line(), rb.line());
      throw CommandFailure(both + std::to_string(line) + " is in " + (got_a ? a : b) + " alone");
    }
    const auto differs = [&](const char* what, ResultField field) {
      throw CommandFailure(both + std::to_string(ra.line()) + " differs (" +
                           field_pair(what, result_field_text(ra.text(), field), result_field_text(rb.text(), field)) +
                           ")");
    };
    if (x.id != y.id) differs("id", ID);
    // Values, not text: the same position written in two forms is one.
    if (!(x.lat == y.lat)) differs("latitude", LAT);
    // A negated equality, so that a NaN counts as a mismatch.
    if (!(x.lon == y.lon)) differs("longitude", LON);
    const bool compared = ra.has_grid_value() && rb.has_grid_value() && std::isfinite(x.difference) &&
                          std::isfinite(y.difference);
    double change = 0.0;
    if (compared) {
      // Negative where B lies closer to zero: -0.030 in A and 0.010 in B give -0.020, counted for
      // B.
      change = std::fabs(y.difference) - std::fabs(x.difference);
      paired.changes.push_back(change);
      if (change < 0.0)
        ++paired.b_better;
      else if (change > 0.0)
        ++paired.a_better;
      else
        ++paired.ties;
    }
    // An uncompared point still goes on the map, with 0 and a false flag. The change is kept in
    // thousandths, -0.020 as -20, and the clamp keeps the cast within 32 bits.
    if (on_a_map(x.lat, x.lon))
      paired.points.push_back({static_cast<float>(x.lat), static_cast<float>(x.lon),
                               static_cast<std::int32_t>(compared ? std::clamp(std::round(change * 1000.0), -2e9, 2e9) : 0.0),
                               compared});
  }
  // A copy, so that changes keeps the files' order.
  std::vector<double> values = paired.changes;
  double lowest = 0.0, highest = 0.0;
  paired.quantiles = quantiles_of(values, lowest, highest);
  return paired;
}

}  // namespace quilmeran::report
