#include "report/html_page.hpp"

#include <algorithm>

#include "report/colour_scale.hpp"
#include "report/graticule.hpp"
#include "report/markup.hpp"
#include "report/scale.hpp"
#include "report/svg_histogram.hpp"
#include "report/svg_map.hpp"
#include "io/edit_format.hpp"

#ifndef QUILMERAN_VERSION
#error "QUILMERAN_VERSION must name the version of the program"
#endif

namespace quilmeran::report {

namespace {

// Black on white, sizes that print, the figures side by side where the
// screen is wide enough and one under the other where it is not.
constexpr std::string_view STYLE = R"(
body{font:14px/1.45 sans-serif;color:#000;background:#fff;margin:12px auto;max-width:1220px;padding:0 14px}
h1{font-size:21px;margin:0 0 4px}
h2{font-size:16px;margin:14px 0 6px}
p{margin:4px 0}
.row{display:flex;flex-wrap:wrap;gap:10px 30px;align-items:flex-start}
figure{margin:0}
figcaption{font-size:13px;max-width:900px}
svg{max-width:100%;height:auto;display:block}
pre{font:13px/1.35 monospace;margin:4px 0 8px;padding:6px 8px;border:1px solid #777;display:inline-block}
table{border-collapse:collapse;font-size:13px}
th,td{border:1px solid #777;padding:2px 8px}
td{text-align:right;font-family:monospace}
th{background:#eee;text-align:left}
@media print{body{margin:0;max-width:none;font-size:11pt}figure,table,pre{break-inside:avoid}th{background:none}}
)";

// A statistic as the program's fields show it: F10.3 without its blanks.
std::string statistic_text(double v) {
  std::string text = format_fixed(v, 10, 3);
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

// A share as a whole percentage, a share above zero never shown as 0%.
std::string percent(double share) {
  const double p = 100.0 * share;
  return (p > 0.0 && p < 0.5 ? std::string("less than 1") : fixed_text(p, 0)) + "%";
}

std::string count(std::int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n), s;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) s += ',';
    s += digits[i];
  }
  return n < 0 ? "-" + s : s;
}

void header(std::string& s, const ResultSummary& summary, const PageSource& source) {
  s += "<header>\n<h1>" + escaped(source.title) + "</h1>\n";
  s += "<p>Result file <b>" + escaped(source.result_name) + "</b>: " + count(summary.records) +
       " records, " + count(summary.without_grid_value) + " of them without a grid value.";
  if (source.grid)
    s += " Grid file <b>" + escaped(source.grid_name) + "</b> (header only): " +
         count(source.grid->rows) + " rows, " + count(source.grid->columns) +
         " columns, latitude " + fixed_text(source.grid->lat_low, decimals_for(source.grid->lat_low)) +
         " to " + fixed_text(source.grid->lat_high, decimals_for(source.grid->lat_high)) +
         ", longitude " + fixed_text(source.grid->lon_low, decimals_for(source.grid->lon_low)) +
         " to " + fixed_text(source.grid->lon_high, decimals_for(source.grid->lon_high)) + ".";
  if (source.lines)
    s += " Lines from <b>" + escaped(source.lines_name) + "</b>: " +
         count(static_cast<std::int64_t>(source.lines->segments())) + " segments, " +
         count(static_cast<std::int64_t>(source.lines->lon.size())) + " points.";
  s += "</p>\n<p>Made " + escaped(source.made) + " by quilmeran-report " QUILMERAN_VERSION
       ". Differences are observed minus interpolated, in the unit of the files (m for geoid "
       "heights).</p>\n</header>\n";
}

void map_section(std::string& s, const ResultSummary& summary, const ColourScale& scale,
                 const PageSource& source) {
  const MapFigure map = map_figure(summary.points, scale, source.grid, source.lines);
  const Quantiles& q = summary.quantiles;
  s += "<h2>Map of the differences</h2>\n<figure>\n" + map.svg + "<figcaption>";
  const Binning& b = map.binning;
  const std::string shared = percent(b.shared);
  const std::string limit_share = percent(SHARED_MARKS_LIMIT);
  const std::string points = count(static_cast<std::int64_t>(summary.points.size()));
  if (b.binned) {
    const std::string cell = angle_text(b.cell);
    s += "Binned, because " + shared + " of the " + points +
         " points would share the place of their mark with another point (the map is binned above " +
         limit_share + "): each cell of " + cell + " by " + cell +
         " shows the mean difference of its points, and a cross marks each cell of " +
         angle_text(b.cross_cell) + " by " + angle_text(b.cross_cell) +
         " that holds points without a grid value. The cells are the smallest of a round size "
         "that hold " + fixed_text(POINTS_A_CELL, 0) + " points or more on average and are at most about " +
         std::to_string(CELLS_A_SIDE) + " a side: " + count(b.cells) +
         " cells, " + fixed_text(static_cast<double>(summary.points.size()) / static_cast<double>(b.cells), 1) +
         " points a cell. ";
  } else {
    s += "Every point drawn (" + points + "): " + shared +
         " of them share the place of their mark with another point, and the map is binned only "
         "above " + limit_share + ". ";
  }
  const std::string limit = fixed_text(scale.limit(), scale.decimals());
  s += "Colours from &#8722;" + limit + " to " + limit + " in nine classes centred on zero: ";
  if (scale.given)
    s += "the range given (--range), the same on every page made with it";
  else
    s += "the range reaches the larger of the 2nd percentile (" + statistic_text(q.p02) + ") and the 98th (" +
         statistic_text(q.p98) + ") in size";
  s += ", and differences beyond it are clipped to the end classes.";
  if (summary.off_map > 0) {
    s += ' ';
    s += count(summary.off_map);
    s += summary.off_map == 1 ? " record lies off any map and is" : " records lie off any map and are";
    s += " not drawn (latitude beyond 90&#176; or longitude beyond 720&#176;, or not a number).";
  }
  if (source.grid) s += " Dashed: the extent of the grid's nodes.";
  s += "</figcaption>\n</figure>\n";
}

void statistics_section(std::string& s, const ResultSummary& summary) {
  const Quantiles& q = summary.quantiles;
  s += "<div>\n<h2>Statistics</h2>\n<p>As quilmeran prints them";
  if (summary.without_grid_value > 0)
    s += " (the " + count(summary.without_grid_value) + " points without a grid value left out)";
  s += ":</p>\n<pre>";
  for (const std::string& line : summary.statistics_lines) s += escaped(line) + "\n";
  s += "</pre>\n<table>\n";
  auto row = [&](std::string_view name, const std::string& value) {
    s += "<tr><th>" + std::string(name) + "</th><td>" + value + "</td></tr>\n";
  };
  row("median", statistic_text(q.median));
  row("5th percentile", statistic_text(q.p05));
  row("95th percentile", statistic_text(q.p95));
  row("median absolute deviation", statistic_text(q.mad));
  row("points without a grid value", count(summary.without_grid_value));
  s += "</table>\n";
  if (summary.finite_differences < summary.stats.npnts)
    s += "<p>" + count(summary.stats.npnts - summary.finite_differences) +
         " differences are not finite numbers: the percentiles leave them out.</p>\n";
  s += "<p>Percentiles interpolate between neighbouring ranks.</p>\n</div>\n";
}

void histogram_section(std::string& s, const ResultSummary& summary) {
  const Histogram& h = summary.histogram;
  s += "<figure>\n<h2>Distribution of the differences</h2>\n" + histogram_svg(summary);
  s += "<figcaption>Bins of " + statistic_text(h.width) +
       "; the normal curve has the mean (av) and standard deviation (sig) of the statistics.";
  if (h.below + h.above > 0)
    s += " Outside the range shown: " + count(h.below) + " below, " + count(h.above) + " above.";
  s += "</figcaption>\n</figure>\n";
}

void outliers_section(std::string& s, const ResultSummary& summary) {
  s += "<h2>The " + std::to_string(OUTLIER_COUNT) + " largest differences by absolute value</h2>\n";
  if (summary.outliers.empty()) {
    s += summary.records == 0 ? "<p>The file holds no record.</p>\n"
                              : "<p>No point has a grid value.</p>\n";
    return;
  }
  s += "<table>\n<tr><th>rank</th><th>line</th><th>id</th><th>latitude</th><th>longitude</th>"
       "<th>difference</th><th>observed</th><th>interpolated</th></tr>\n";
  int rank = 0;
  for (const Outlier& o : summary.outliers) {
    s += "<tr><td>" + std::to_string(++rank) + "</td><td>" + std::to_string(o.line) + "</td>";
    for (int f : {ID, LAT, LON, DIFFERENCE, OBSERVED, INTERPOLATED})
      s += "<td>" + escaped(result_field_text(o.record, f)) + "</td>";
    s += "</tr>\n";
  }
  s += "</table>\n";
}

void without_value_section(std::string& s, const ResultSummary& summary) {
  s += "<h2>Points without a grid value</h2>\n";
  if (summary.without_grid_value == 0) {
    s += "<p>Every point has a grid value.</p>\n";
    return;
  }
  const auto listed = static_cast<std::int64_t>(summary.without_value_listed.size());
  s += "<p>" + count(summary.without_grid_value) +
       (summary.without_grid_value == 1 ? " point has" : " points have") +
       " no grid value (drawn as crosses on the map)";
  s += listed < summary.without_grid_value ? "; the first " + count(listed) + ":" : ":";
  s += "</p>\n<table>\n<tr><th>line</th><th>id</th><th>latitude</th><th>longitude</th></tr>\n";
  for (const ListedRecord& r : summary.without_value_listed) {
    s += "<tr><td>" + std::to_string(r.line) + "</td>";
    for (int f : {ID, LAT, LON}) s += "<td>" + escaped(result_field_text(r.record, f)) + "</td>";
    s += "</tr>\n";
  }
  s += "</table>\n";
  if (listed < summary.without_grid_value)
    s += "<p>And " + count(summary.without_grid_value - listed) + " more, " +
         count(summary.without_grid_value) + " in all.</p>\n";
}

}  // namespace

std::string html_page(const ResultSummary& summary, const PageSource& source) {
  const ColourScale scale = source.range > 0.0
                                ? colour_scale_of_range(source.range)
                                : colour_scale_for(summary.quantiles.p02, summary.quantiles.p98);
  std::string s;
  s.reserve(64 * 1024);
  s += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // Nothing to fetch and nothing to run, whatever a browser would allow.
  s += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
       "style-src 'unsafe-inline'\">\n";
  s += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  s += "<title>" + escaped(source.title) + "</title>\n<style>" + std::string(STYLE) + "</style>\n";
  s += "</head>\n<body>\n";
  header(s, summary, source);
  s += "<main>\n";
  map_section(s, summary, scale, source);
  s += "<div class=\"row\">\n";
  statistics_section(s, summary);
  histogram_section(s, summary);
  s += "</div>\n";
  outliers_section(s, summary);
  without_value_section(s, summary);
  s += "</main>\n</body>\n</html>\n";
  return s;
}

}  // namespace quilmeran::report
