/*
 * Appends HTML to the caller's string: a table of fitted surfaces, a list of outliers, and the
 * statistics left once those are taken out. The figures come from an analysis already made; little
 * is worked out here beyond the share of the mean square a surface removes. The section without
 * the outliers reuses the table of fits and hands it its own statistics, so that its shares are
 * measured against the points that remain. Headings and model names go in as markup, while refusal
 * reasons and statistics lines are escaped.
 */
#include "report/analysis_sections.hpp"

#include <cmath>

#include "report/markup.hpp"
#include "report/page_text.hpp"
#include "report/scale.hpp"

namespace quilmeran::report {

namespace {

// The names hold character references, so they go into the page unescaped. Any number but 1, 3 and
// 4 gets the name of model 5.
const char* model_name(int model) {
  switch (model) {
    case 1: return "1: a bias";
    case 3: return "3: a bias and a tilt";
    case 4: return "4: four parameters";
    default: return "5: four parameters and sin&#178;&#966;";
  }
}

}  // namespace

void fits_table(std::string& s, const std::vector<SurfaceFit>& fits, const DiffStats& of) {
  s += "<table>\n<tr><th>model</th><th>points</th><th>parameters &#177; standard errors</th>"
       "<th>condition</th><th>residuals: sig</th><th>rms</th><th>mean square removed</th></tr>\n";
  for (const SurfaceFit& f : fits) {
    s += "<tr><th>" + std::string(model_name(f.model)) + "</th><td>" + count(f.points) + "</td>";
    // The model and point count are already written, so one cell spans the other five of the seven
    // columns.
    if (!f.made) {
      s += "<td colspan=\"5\" style=\"text-align:left\">not fitted: " + escaped(f.reason) + "</td></tr>\n";
      continue;
    }
    s += "<td>";
    for (std::size_t j = 0; j < f.parameters.size(); ++j)
      s += (j ? "<br>" : "") + std::string("a") + std::to_string(j) + " = " +
           significant_text(f.parameters[j], 6) + " &#177; " + significant_text(f.standard_errors[j], 2);
    s += "</td><td>" + significant_text(f.condition, 3) + "</td><td>" + statistic_text(f.residuals.sig) +
         "</td><td>" + statistic_text(f.residuals.rms) + "</td><td>";
    // The share of the sum of squares that the surface accounts for.
    const double removed = 1.0 - (f.residuals.rms * f.residuals.rms) / (of.rms * of.rms);
    // Residuals of rms 0.03 from differences of rms 0.05 give 1 - 0.0009 / 0.0025 = 0.64. A
    // surface that leaves a larger rms than it found shows as zero, and differences of rms zero,
    // which make the quotient infinite or NaN, show a dash.
    s += std::isfinite(removed) ? percent(std::max(0.0, removed)) : std::string("&#8212;");
    s += "</td></tr>\n";
  }
  s += "</table>\n";
}

void outliers_section(std::string& s, const ResultSummary& summary, const FileAnalysis& a,
                      std::string_view heading, bool on_the_map) {
  const OutlierSet& o = a.outliers;
  const Quantiles& q = summary.quantiles;
  s += "<h2>" + std::string(heading) + "</h2>\n<p>Differences more than K &#215; 1.4826 &#215; MAD = " +
       significant_text(o.k, 6) + " &#215; 1.4826 &#215; " + statistic_text(q.mad) + " = " +
       statistic_text(o.limit) + " from the median (" + statistic_text(q.median) + "): ";
  if (o.count == 0) {
    s += "none.</p>\n";
    return;
  }
  const auto listed = static_cast<std::int64_t>(o.listed.size());
  s += count(o.count) + (o.count == 1 ? " point" : " points");
  if (on_the_map) s += ", marked by upright crosses on the map";
  // With 120 outliers and 50 of them listed, this says "the first 50", and the line under the
  // table adds 70 more.
  s += listed < o.count ? "; the first " + count(listed) + ":" : ":";
  s += "</p>\n<table>\n<tr><th>line</th><th>id</th><th>latitude</th><th>longitude</th><th>difference</th></tr>\n";
  // The list holds indexes into the analysis points, so the summary must be the one the analysis
  // was made from.
  for (std::size_t i : o.listed) {
    const AnalysisPoint& p = summary.analysis_points[i];
    s += "<tr><td>" + std::to_string(p.line) + "</td><td>" + std::to_string(p.id) + "</td><td>" +
         fixed_text(p.lat, 8) + "</td><td>" + fixed_text(p.lon, 8) + "</td><td>" +
         statistic_text(p.difference) + "</td></tr>\n";
  }
  s += "</table>\n";
  if (listed < o.count) s += "<p>And " + count(o.count - listed) + " more, " + count(o.count) + " in all.</p>\n";
}

void without_outliers_section(std::string& s, const FileAnalysis& a, bool with_fits) {
  s += "<h2>Without the outliers</h2>\n<p>The statistics of the " + count(a.without_outliers.stats.npnts) +
       " other points, as quilmeran prints them:</p>\n<pre>";
  for (const std::string& line : a.without_outliers.lines) s += escaped(line) + "\n";
  s += "</pre>\n";
  // Callers pass false when no fits were asked for, which keeps out a table of headings alone.
  if (with_fits) fits_table(s, a.fits_without_outliers, a.without_outliers.stats);
}

}  // namespace quilmeran::report
