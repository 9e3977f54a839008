/*
 * Gathers the count, range and gaps of a grid's values and prints them with what the header alone
 * tells. Values arrive with a mask beside them or with the gap as a value of its own; both ways
 * feed the same counters, so a grid may come in pieces. Printing leaves the counters as they are
 * and works out alignment and coverage from the header it is given.
 */
#include "gridconv/grid_summary.hpp"

#include <cmath>
#include <ostream>

#include "grid/interpolate.hpp"
#include "gridconv/node_text.hpp"
#include "gridconv/text_grid.hpp"

namespace quilmeran::gridconv {

namespace {

// The globe's span in degrees.
constexpr double FULL_CIRCLE = 360.0;
// How far, in columns, a span may miss 360 degrees: spacings such as 1/60
// degree reach it only within rounding.
constexpr double SPAN_TOLERANCE = 1e-6;

// The tolerance is scaled by dlon because it counts columns: at a spacing of 0.5 degrees the
// product may miss 360 by 5e-7 degrees.
bool spans_circle(double columns, double dlon) {
  return std::fabs(columns * dlon - FULL_CIRCLE) <= SPAN_TOLERANCE * dlon;
}

}  // namespace

LongitudeCoverage longitude_coverage(const GridHeader& header) {
  if (header.empty() || !(header.dlon > 0.0)) return LongitudeCoverage::Partial;
  if (spans_circle(header.ncol, header.dlon)) return LongitudeCoverage::Open;
  // One column fewer makes the circle when both ends are the same meridian: 361 columns at 1
  // degree give 360 here, while 360 columns have already matched as Open.
  if (spans_circle(header.ncol - 1.0, header.dlon)) return LongitudeCoverage::Closed;
  return LongitudeCoverage::Partial;
}

void GridSummary::add(std::span<const double> values, std::span<const std::uint8_t> missing) {
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (missing[k]) {
      ++missing_;
      continue;
    }
    add_value(values[k]);
    // Values near -999.99 whose text the loader would read as it.
    if (values[k] > -1000.0 && values[k] < -999.98) {
      // Decided on the written text: a 32-bit -999.99 widened to double differs from the double
      // -999.99, yet is written the same. Such a value still counts as data in the range.
      std::string text;
      append_node_value(text, values[k], style_);
      if (reads_as_missing(text)) ++reads_as_missing_;
    }
  }
}

void GridSummary::add_loaded(std::span<const double> values) {
  for (double v : values) {
    if (v == MISSING_VALUE)
      ++missing_;
    else
      add_value(v);
  }
}

void GridSummary::add_value(double v) {
  // The first value is taken as it is, or a grid wholly below zero would keep the initial 0 as its
  // maximum.
  if (values_ == 0 || v < min_) min_ = v;
  if (values_ == 0 || v > max_) max_ = v;
  ++values_;
}

void print_extent(std::ostream& out, const GridHeader& h) {
  out << "header: " << header_line(h);
  const std::uint64_t nodes = h.empty() ? 0
                                        : static_cast<std::uint64_t>(h.nrow) *
                                              static_cast<std::uint64_t>(h.ncol);
  out << "rows x columns: " << h.nrow << " x " << h.ncol << " = " << nodes << " nodes\n";
  if (!h.empty()) {
    out << "southern row: " << shortest_text(h.lat1) << ", northern row: "
        << shortest_text(h.node_lat(1)) << '\n';
    out << "western column: " << shortest_text(h.lon1) << ", eastern column: "
        << shortest_text(h.node_lon(h.ncol)) << '\n';
  }
}

void GridSummary::print(std::ostream& out, const GridHeader& h) const {
  if (values_ > 0) {
    // In the form to-text writes them.
    const ValueStyle shortest{style_.single_precision, -1};
    std::string low, high;
    append_node_value(low, min_, shortest);
    append_node_value(high, max_, shortest);
    out << "values: " << low << " to " << high << '\n';
  } else {
    out << "values: none\n";
  }
  out << "missing nodes: " << missing_ << '\n';
  if (reads_as_missing_ > 0)
    out << "values of -999.99 (to-text refuses them): " << reads_as_missing_ << '\n';
  out << "aligned to its spacing: " << (nodes_on_multiples(h) ? "yes" : "no") << '\n';
  out << "global in longitude: ";
  switch (longitude_coverage(h)) {
    case LongitudeCoverage::Open:
      // With lon1 at 0 and 360 columns at 1 degree, this is column 361, at 360.
      out << "yes; to-text --wrap adds the column at "
          << shortest_text(h.node_lon(std::int64_t{h.ncol} + 1)) << '\n';
      break;
    case LongitudeCoverage::Closed:
      out << "yes, its last column repeats the first\n";
      break;
    case LongitudeCoverage::Partial:
      out << "no\n";
      break;
  }
}

}  // namespace quilmeran::gridconv
