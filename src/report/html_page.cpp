/*
 * Builds a complete HTML page in one string, either for a single result file or for two files
 * compared over the same points. Both entry points write the head, then the map, then the
 * statistics and histograms, then the outliers, each helper appending at the end of the string, so
 * the order of calls is the order on the page. A caption is written after its map is drawn,
 * because it quotes what the drawing decided. The binning of the first map on a single page is
 * handed on to the residual map, so the two can be compared place by place.
 */
#include "report/html_page.hpp"

#include <algorithm>

#include "report/analysis_sections.hpp"
#include "report/colour_scale.hpp"
#include "report/graticule.hpp"
#include "report/markup.hpp"
#include "report/page_text.hpp"
#include "report/scale.hpp"
#include "report/svg_histogram.hpp"
#include "report/svg_map.hpp"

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

// The second summary is there only for a page of two files, where it turns "Result file" into
// "Result file A" and adds a sentence for B. The grid and lines are optional too, and a null
// pointer leaves its sentence out. The title and file names are escaped, as they may hold
// characters that HTML reads as markup.
void header(std::string& s, const ResultSummary& summary, const PageSource& source,
            const ResultSummary* second = nullptr) {
  s += "<header>\n<h1>" + escaped(source.title) + "</h1>\n";
  s += std::string(second ? "<p>Result file A <b>" : "<p>Result file <b>") + escaped(source.result_name) +
       "</b>: " + count(summary.records) + " records, " + count(summary.without_grid_value) +
       " of them without a grid value.";
  if (second)
    s += " Result file B <b>" + escaped(source.second_name) + "</b>, of the same points: " +
         count(second->without_grid_value) + " without a grid value.";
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
  // The version is joined to the literals around it, so the macro must expand to a string literal.
  s += "</p>\n<p>Made " + escaped(source.made) + " by quilmeran-report " QUILMERAN_VERSION
       ". Differences are observed minus interpolated, in the unit of the files (m for geoid "
       "heights).</p>\n</header>\n";
}

// A map and its caption: what is drawn, the colours, and what the map
// leaves out. `q` gives the range of the colours where none is given.
struct MapSection {
  // A view: a heading put together at run time must be kept in a string that outlives the section.
  std::string_view heading = "Map of the differences";
  // Must be set before the section is drawn, which dereferences it without a test.
  const std::vector<MapPoint>* points = nullptr;
  Quantiles q;
  std::int64_t off_map = 0;
  MapContent content;
  // This sentence and the closing one go into the caption as markup, so text from a file would
  // have to be escaped first.
  std::string before;  // a sentence that leads the caption
  std::string after;   // one that ends it
};

// Returns the map's binning.
Binning map_section(std::string& s, const MapSection& m, const ColourScale& scale, const PageSource& source) {
  // The map is drawn first, since the caption needs its binning and its count of moved points.
  const MapFigure map = map_figure(*m.points, scale, source.grid, source.lines, m.content);
  const Quantiles& q = m.q;
  s += "<h2>" + std::string(m.heading) + "</h2>\n<figure>\n" + map.svg + "<figcaption>" + m.before;
  const Binning& b = map.binning;
  const std::string shared = percent(b.shared);
  const std::string limit_share = percent(SHARED_MARKS_LIMIT);
  const std::string points = count(static_cast<std::int64_t>(m.points->size()));
  // The caption explains the choice with the figures of the binning itself. For 10000 points in
  // 400 cells it ends with 25.0 points a cell.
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
         " cells, " + fixed_text(static_cast<double>(m.points->size()) / static_cast<double>(b.cells), 1) +
         " points a cell. ";
  } else {
    s += "Every point drawn (" + points + "): " + shared +
         " of them share the place of their mark with another point, and the map is binned only "
         "above " + limit_share + ". ";
  }
  // The scale is symmetric about zero, so one text serves both ends, with the decimals the scale
  // needs to show its class edges.
  const std::string limit = fixed_text(scale.limit(), scale.decimals());
  s += "Colours from &#8722;" + limit + " to " + limit + " in nine classes centred on zero: ";
  // A given range does not depend on the data, so the percentiles are quoted only when the range
  // was taken from them.
  if (scale.given)
    s += "the range given (--range), the same on every page made with it";
  else
    s += "the range reaches the larger of the 2nd percentile (" + statistic_text(q.p02) + ") and the 98th (" +
         statistic_text(q.p98) + ") in size";
  s += ", and differences beyond it are clipped to the end classes.";
  // For a grid from -10 to 10 degrees, a longitude of 355 is drawn at -5. The caption says so
  // because the tables below still show 355.
  if (map.moved_onto_grid > 0) {
    s += ' ';
    s += count(map.moved_onto_grid);
    s += map.moved_onto_grid == 1 ? " point whose longitude lies" : " points whose longitudes lie";
    s += " outside the grid's are drawn whole turns (360&#176;) east or west, inside it, where "
         "quilmeran --wrap-longitudes looks them up; the tables give the longitudes of the "
         "records.";
  }
  if (m.off_map > 0) {
    s += ' ';
    s += count(m.off_map);
    s += m.off_map == 1 ? " record lies off any map and is" : " records lie off any map and are";
    s += " not drawn (latitude beyond 90&#176; or longitude beyond 720&#176;, or not a number).";
  }
  if (source.grid) s += " Dashed: the extent of the grid's nodes.";
  s += m.after + "</figcaption>\n</figure>\n";
  // Returned by value, so that it outlives the figure and can serve a second map.
  return map.binning;
}

// The whole section sits in one div, so that in a flex row it stands as a single block beside its
// neighbour. Without an analysis, or with one that holds no fits, the surfaces are left out.
void statistics_section(std::string& s, const ResultSummary& summary, std::string_view heading = "Statistics",
                        const FileAnalysis* analysis = nullptr) {
  const Quantiles& q = summary.quantiles;
  s += "<div>\n<h2>" + std::string(heading) + "</h2>\n<p>As quilmeran prints them";
  if (summary.without_grid_value > 0)
    s += " (the " + count(summary.without_grid_value) + " points without a grid value left out)";
  s += ":</p>\n<pre>";
  for (const std::string& line : summary.statistics_lines) s += escaped(line) + "\n";
  s += "</pre>\n<table>\n";
  // Name and value are written as they are, so both must already be fit for HTML.
  auto row = [&](std::string_view name, const std::string& value) {
    s += "<tr><th>" + std::string(name) + "</th><td>" + value + "</td></tr>\n";
  };
  row("median", statistic_text(q.median));
  row("5th percentile", statistic_text(q.p05));
  row("95th percentile", statistic_text(q.p95));
  row("median absolute deviation", statistic_text(q.mad));
  row("points without a grid value", count(summary.without_grid_value));
  s += "</table>\n";
  // The count of the printed statistics takes in differences that are infinite or NaN, while the
  // percentiles do not. With 1000 points and 997 finite differences, the note reports 3.
  if (summary.finite_differences < summary.stats.npnts)
    s += "<p>" + count(summary.stats.npnts - summary.finite_differences) +
         " differences are not finite numbers: the percentiles leave them out.</p>\n";
  s += "<p>Percentiles interpolate between neighbouring ranks.</p>\n";
  if (analysis && !analysis->fits.empty()) {
    s += "<h2>Fitted surfaces</h2>\n";
    // These fits are of all the points, so their shares are measured against the statistics of the
    // whole file.
    fits_table(s, analysis->fits, summary.stats);
  }
  s += "</div>\n";
}

// A page with two histograms must pass a different id for each, as an id may occur only once in an
// HTML document.
void histogram_section(std::string& s, const ResultSummary& summary,
                       std::string_view heading = "Distribution of the differences",
                       std::string_view id = "histogram-plot") {
  const Histogram& h = summary.histogram;
  s += "<figure>\n<h2>" + std::string(heading) + "</h2>\n" + histogram_svg(summary, id);
  s += "<figcaption>Bins of " + statistic_text(h.width) +
       "; the normal curve has the mean (av) and standard deviation (sig) of the statistics.";
  // The bins need not reach the extreme differences, so the caption says how many fall outside on
  // each side.
  if (h.below + h.above > 0)
    s += " Outside the range shown: " + count(h.below) + " below, " + count(h.above) + " above.";
  s += "</figcaption>\n</figure>\n";
}

void largest_section(std::string& s, const ResultSummary& summary) {
  s += "<h2>The " + std::to_string(OUTLIER_COUNT) + " largest differences by absolute value</h2>\n";
  // An empty list has two causes, a file without records and a file whose points all lack a grid
  // value, and the page tells them apart.
  if (summary.outliers.empty()) {
    s += summary.records == 0 ? "<p>The file holds no record.</p>\n"
                              : "<p>No point has a grid value.</p>\n";
    return;
  }
  s += "<table>\n<tr><th>rank</th><th>line</th><th>id</th><th>latitude</th><th>longitude</th>"
       "<th>difference</th><th>observed</th><th>interpolated</th></tr>\n";
  int rank = 0;
  // These are the summary's largest differences, a ranking by size; the outliers found by the MAD
  // rule are kept in the analysis and have a section of their own.
  for (const Outlier& o : summary.outliers) {
    s += "<tr><td>" + std::to_string(++rank) + "</td><td>" + std::to_string(o.line) + "</td>";
    // The fields follow the order of the last six headings above, so a change to one needs the
    // same change to the other.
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
  // Signed, like the count it is compared with and subtracted from.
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
  // With 80 such points and 30 of them listed, this reports 50 more and 80 in all.
  if (listed < summary.without_grid_value)
    s += "<p>And " + count(summary.without_grid_value - listed) + " more, " +
         count(summary.without_grid_value) + " in all.</p>\n";
}

// A range of zero or less means none was given. Percentiles of -0.031 and 0.042 then make the
// reach 0.042, or 42 thousandths; divided by 4.5 that is 9.33, rounded up to classes 10
// thousandths wide, and the limit is 0.045. Percentiles that are NaN give the narrowest scale,
// with a limit of 0.0045.
ColourScale scale_for(const PageSource& source, const Quantiles& q) {
  return source.range > 0.0 ? colour_scale_of_range(source.range) : colour_scale_for(q.p02, q.p98);
}

// The page's head and the opening of its body.
void page_start(std::string& s, const PageSource& source) {
  // Room for a page of moderate size, to save reallocations; a longer page still grows the string.
  s.reserve(64 * 1024);
  s += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // Nothing to fetch and nothing to run, whatever a browser would allow.
  s += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
       "style-src 'unsafe-inline'\">\n";
  s += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // The policy above admits inline styles and nothing else, so the style sheet has to be inside
  // the page: a linked sheet, a script or an image file would be blocked.
  s += "<title>" + escaped(source.title) + "</title>\n<style>" + std::string(STYLE) + "</style>\n";
  s += "</head>\n<body>\n";
}

// The map of the residuals of the last model made, with the same colour
// rules as the map of the differences.
void residual_map_section(std::string& s, const ResultSummary& summary, const FileAnalysis& a,
                          const PageSource& source, std::string_view id, const Binning& binning) {
  // The model number stays 0 when no fit was made, and then there are no residuals to draw.
  if (a.residual_model == 0) return;
  MapSection m;
  // Kept in a local string because the section holds only a view of it, which must stay valid
  // until the map is written.
  const std::string heading = "Map of the residuals of model " + std::to_string(a.residual_model);
  m.heading = heading;
  m.points = &a.residual_points;
  // The residuals' own percentiles set the colours, so without a given range the scale can differ
  // from that of the differences.
  m.q = a.residual_quantiles;
  // The residual points are a copy of the summary's map points, so the same records are off this
  // map.
  m.off_map = summary.off_map;
  m.content.quantity = "residual";
  m.content.label = "map of the residuals";
  m.content.id = id;
  m.content.binning = &binning;  // the same places as the map of the differences
  m.before = "The differences less the surface of model " + std::to_string(a.residual_model) +
             " fitted to all points with a grid value. ";
  map_section(s, m, scale_for(source, m.q), source);
}

// The section points into the summary and the analysis, so both must outlive it.
MapSection differences_map(const ResultSummary& summary, const FileAnalysis* a) {
  MapSection m;
  m.points = &summary.points;
  m.q = summary.quantiles;
  m.off_map = summary.off_map;
  if (a) {
    m.content.marked = &a->outlier_points;
    m.content.marked_name = "outlier";
    // Counts the outliers that have a place on the map. This can be fewer than the Outliers
    // section reports, which includes those with coordinates off any map.
    m.after = " Upright crosses: the " + count(static_cast<std::int64_t>(a->outlier_points.size())) +
              " outliers on the map (see Outliers below).";
  }
  return m;
}

}  // namespace

std::string html_page(const ResultSummary& summary, const PageSource& source, const FileAnalysis* analysis) {
  std::string s;
  page_start(s, source);
  header(s, summary, source);
  s += "<main>\n";
  const MapSection map = differences_map(summary, analysis);
  // Held here until the end of the page, because the residual map is given a pointer to it.
  const Binning binning = map_section(s, map, scale_for(source, map.q), source);
  s += "<div class=\"row\">\n";
  statistics_section(s, summary, "Statistics", analysis);
  histogram_section(s, summary);
  s += "</div>\n";
  // Without an analysis the page goes straight on to the largest differences.
  if (analysis) {
    residual_map_section(s, summary, *analysis, source, "residual-plot", binning);
    // The outliers are marked on the map of the differences above, so the text may refer to the
    // crosses.
    outliers_section(s, summary, *analysis, "Outliers", true);
    without_outliers_section(s, *analysis, !analysis->fits.empty());
  }
  largest_section(s, summary);
  without_value_section(s, summary);
  s += "</main>\n</body>\n</html>\n";
  return s;
}

// Both files come with an analysis, so each gets its fits and outliers; the single map compares
// the two and shows neither file's own differences. The page has no residual maps and no tables of
// the largest differences.
std::string paired_html_page(const PairedFile& a, const PairedFile& b, const PairedPoints& paired,
                             const PageSource& source) {
  std::string s;
  page_start(s, source);
  header(s, a.summary, source, &b.summary);
  s += "<main>\n";
  MapSection m;
  // Markup, not plain text: the heading is inserted unescaped so that the subscripts work.
  m.heading = "Which model agrees better: |d<sub>B</sub>| &#8722; |d<sub>A</sub>|";
  m.points = &paired.points;
  m.q = paired.quantiles;
  // Both files hold the same points, so the count of A serves for the pair.
  m.off_map = a.summary.off_map;
  m.content.quantity = "|dB| - |dA|";
  m.content.label = "map of |dB| - |dA|";
  const std::int64_t compared = paired.a_better + paired.b_better + paired.ties;
  // With a difference of 0.05 in A and -0.02 in B the value is 0.02 - 0.05 = -0.03, negative and
  // so blue: B lies closer to the observation.
  m.before = "Negative (blue) where B agrees better with the observations, positive (red) where A does. Over the " +
             count(compared) + " points with a grid value in both: B better at " + count(paired.b_better) +
             ", A better at " + count(paired.a_better) + ", the same at " + count(paired.ties) + ". ";
  map_section(s, m, scale_for(source, m.q), source);
  s += "<div class=\"row\">\n";
  statistics_section(s, a.summary, "A: statistics", &a.analysis);
  statistics_section(s, b.summary, "B: statistics", &b.analysis);
  s += "</div>\n<div class=\"row\">\n";
  histogram_section(s, a.summary, "A: distribution of the differences", "histogram-a");
  histogram_section(s, b.summary, "B: distribution of the differences", "histogram-b");
  s += "</div>\n";
  // Each file's outlier sections are wrapped in a div, so that A and B stand as two columns where
  // the screen is wide enough.
  s += "<div class=\"row\">\n<div>\n";
  // This page's map is given no marked points, so the text must not speak of crosses.
  outliers_section(s, a.summary, a.analysis, "A: outliers", false);
  without_outliers_section(s, a.analysis, !a.analysis.fits.empty());
  s += "</div>\n<div>\n";
  outliers_section(s, b.summary, b.analysis, "B: outliers", false);
  without_outliers_section(s, b.analysis, !b.analysis.fits.empty());
  s += "</div>\n</div>\n";
  s += "</main>\n</body>\n</html>\n";
  return s;
}

}  // namespace quilmeran::report
