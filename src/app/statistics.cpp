/*
 * Turns the differences read back from the result unit into count, extremes, mean, standard
 * deviation and root mean square. report_statistics rewinds the unit, lets read_back_differences
 * fill a DiffAccumulator, writes notes about points left out, and only then takes the statistics.
 * The accumulator keeps running sums instead of the differences, so stats() can be called after
 * any add().
 */
#include "app/statistics.hpp"

#include <array>
#include <cmath>
#include <string>

#include "app/read_back.hpp"
#include "app/result_record.hpp"
#include "io/edit_format.hpp"
#include "io/unit.hpp"
#include "runtime/fatal_report.hpp"

namespace quilmeran {

namespace {

constexpr EditItem TITLE[] = {literal(" Statistics of geoid differences ")};
constexpr EditItem HEADER[] = {
    literal("   npnts       min       max        av       sig       rms")};
// One 8-wide integer and five 10-wide reals, so each value ends under the last letter of its
// HEADER title.
constexpr EditItem VALUES[] = {integer_field(8), fixed_field(10, 3, 5)};
// A line already built, written whole.
constexpr EditItem WHOLE_LINE[] = {text_field(0, true)};

}  // namespace

void DiffAccumulator::add(double d) {
  if (count_ == 0) {
    // The first difference seeds both extremes; starting from the fields' 0.0 would report a min
    // of 0 for differences 2 and 3.
    min_ = max_ = d;
  } else {
    if (d < min_) min_ = d;
    if (d > max_) max_ = d;
  }
  sum_ = sum_ + d;
  sumsq_ = sumsq_ + d * d;
  ++count_;
}

DiffStats DiffAccumulator::stats() const {
  DiffStats s;
  s.npnts = count_;
  if (count_ == 0) {
    // No difference at all: no statistic has a value.
    s.min = s.max = s.av = s.sig = s.rms = std::nan("");
    return s;
  }
  // The general formula would divide by (1 - 1) * 1 = 0 here.
  if (count_ == 1) {
    s.min = s.max = s.av = min_;
    // A root mean square is never negative.
    s.rms = std::fabs(min_);
    s.sig = 0.0;
    return s;
  }
  // Differences 1, 2, 3 have sum 6 and sumsq 14: av is 2, rms sqrt(14 / 3), spread 14 * 3 - 36 = 6
  // and sig sqrt(6 / (2 * 3)) = 1.
  const double nd = static_cast<double>(count_);
  s.min = min_;
  s.max = max_;
  s.av = sum_ / nd;
  s.rms = std::sqrt(sumsq_ / nd);
  // Grouping matters for the last bit: (sumsq*nd - sum*sum) / ((nd-1)*nd).
  const double spread = sumsq_ * nd - sum_ * sum_;
  // Equal differences can leave the spread just below zero through rounding.
  s.sig = spread < 0.0 ? 0.0 : std::sqrt(spread / ((nd - 1.0) * nd));
  return s;
}

std::array<std::string, 3> statistics_lines(const DiffStats& s) {
  return {format_record(TITLE, {}), format_record(HEADER, {}),
          format_record(VALUES, {s.npnts, s.min, s.max, s.av, s.sig, s.rms})};
}

DiffStats report_statistics(Unit& results, Unit* console, std::int32_t n,
                            const MissingLookalikes& lookalikes, std::int32_t wrappable) {
  results.rewind();
  DiffAccumulator accumulator;
  std::int32_t left_out = 0;
  read_back_differences(results, n, lookalikes, accumulator, left_out);
  if (left_out > 0)
    write_report_line("note: " + std::to_string(left_out) + " of " + std::to_string(n) +
                      " points have no grid value and are left out of the statistics");
  if (left_out > 0 && wrappable > 0)
    write_report_line("note: " + std::to_string(wrappable) +
                      " of them lie within 360 degrees of the grid's longitudes: "
                      "--wrap-longitudes brings them in");
  const DiffStats stats = accumulator.stats();
  // Without a console the table is skipped, but the caller still gets the statistics.
  if (console != nullptr)
    for (const std::string& line : statistics_lines(stats))
      write_formatted(*console, WHOLE_LINE, {std::string_view(line)});
  return stats;
}

}  // namespace quilmeran
