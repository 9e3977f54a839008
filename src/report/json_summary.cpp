/*
 * Writes the results as JSON text by joining strings. file_json lays out one file's object from
 * its summary and its analysis, and uses the same helpers for statistics and fits twice, with and
 * without the outliers. paired_json then wraps two such texts as they stand, so they must be made
 * first, with names. Doubles pass through json_number, so a value that is not finite becomes null
 * and the text stays valid JSON.
 */
#include "report/json_summary.hpp"

#include <charconv>
#include <cmath>
#include <span>

#include "report/markup.hpp"

namespace quilmeran::report {

namespace {

std::string list(std::span<const double> values) {
  std::string s = "[";
  for (std::size_t i = 0; i < values.size(); ++i) s += (i ? ", " : "") + json_number(values[i]);
  return s + "]";
}

std::string statistics(const DiffStats& d, const Quantiles& q) {
  return "{\"npnts\": " + std::to_string(d.npnts) + ", \"min\": " + json_number(d.min) +
         ", \"max\": " + json_number(d.max) + ", \"av\": " + json_number(d.av) +
         ", \"sig\": " + json_number(d.sig) + ", \"rms\": " + json_number(d.rms) +
         ", \"median\": " + json_number(q.median) + ", \"mad\": " + json_number(q.mad) +
         ", \"p02\": " + json_number(q.p02) + ", \"p05\": " + json_number(q.p05) +
         ", \"p95\": " + json_number(q.p95) + ", \"p98\": " + json_number(q.p98) + "}";
}

std::string fits(const std::vector<SurfaceFit>& fits, const std::string& indent) {
  if (fits.empty()) return "[]";
  std::string s = "[";
  for (std::size_t k = 0; k < fits.size(); ++k) {
    const SurfaceFit& f = fits[k];
    // The separator goes before each object, so the last one has no trailing comma, which JSON
    // forbids.
    s += (k ? ",\n" : "\n") + indent + "  {\"model\": " + std::to_string(f.model);
    // A fit that was not made keeps its place with null parameters and a reason, and has no
    // condition or residuals keys.
    if (!f.made) {
      s += ", \"parameters\": null, \"reason\": " + json_string(f.reason) + "}";
      continue;
    }
    const DiffStats& r = f.residuals;
    s += ", \"parameters\": " + list(f.parameters) + ", \"standard_errors\": " + list(f.standard_errors) +
         ", \"condition\": " + json_number(f.condition) + ", \"residuals\": {\"min\": " +
         json_number(r.min) + ", \"max\": " + json_number(r.max) + ", \"av\": " + json_number(r.av) +
         ", \"sig\": " + json_number(r.sig) + ", \"rms\": " + json_number(r.rms) + "}}";
  }
  return s + "\n" + indent + "]";
}

}  // namespace

std::string json_number(double value) {
  if (!std::isfinite(value)) return "null";
  // The shortest form of a double takes at most 24 characters, as -2.2250738585072014e-308 does.
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, error == std::errc() ? end : text);
}

std::string file_json(const ResultSummary& summary, const FileAnalysis& a, const std::string* name) {
  const std::string in = name ? "    " : "  ";  // the members' indent
  std::string s = "{\n";
  if (name) s += in + "\"name\": " + json_string(*name) + ",\n";
  s += in + "\"records\": " + std::to_string(summary.records) + ",\n";
  s += in + "\"with_value\": " + std::to_string(summary.records - summary.without_grid_value) + ",\n";
  s += in + "\"statistics\": " + statistics(summary.stats, summary.quantiles) + ",\n";
  s += in + "\"fits\": " + fits(a.fits, in) + ",\n";
  // The count covers every outlier while points holds at most OUTLIERS_LISTED: 120 outliers give a
  // count of 120 and 50 points.
  s += in + "\"outliers\": {\"limit\": " + json_number(a.outliers.limit) +
       ", \"count\": " + std::to_string(a.outliers.count) + ", \"points\": [";
  for (std::size_t k = 0; k < a.outliers.listed.size(); ++k) {
    // The listed values are indexes into analysis_points, so the analysis must come from this same
    // summary, its points in the same order.
    const AnalysisPoint& p = summary.analysis_points[a.outliers.listed[k]];
    s += (k ? ",\n" : "\n") + in + "  {\"line\": " + std::to_string(p.line) + ", \"id\": " + std::to_string(p.id) +
         ", \"lat\": " + json_number(p.lat) + ", \"lon\": " + json_number(p.lon) +
         ", \"difference\": " + json_number(p.difference) + "}";
  }
  s += a.outliers.listed.empty() ? "]},\n" : "\n" + in + "]},\n";
  s += in + "\"without_outliers\": {\"statistics\": " +
       statistics(a.without_outliers.stats, a.without_outliers.quantiles) +
       ", \"fits\": " + fits(a.fits_without_outliers, in) + "}\n";
  // With a name the brace is indented to sit in paired_json's array; no line end follows, because
  // a comma may.
  s += (name ? "  }" : "}");
  return s;
}

std::string paired_json(const std::string& a, const std::string& b, std::int64_t a_better,
                        std::int64_t b_better) {
  return "{\n  \"files\": [\n  " + a + ",\n  " + b + "\n  ],\n  \"better\": {\"A\": " + std::to_string(a_better) +
         ", \"B\": " + std::to_string(b_better) + "}\n}\n";
}

}  // namespace quilmeran::report
