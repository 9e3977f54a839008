#include "report/file_analysis.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>

#include "report/percentiles.hpp"

namespace quilmeran::report {

namespace {

// Differences in thousandths for a map's colours, as the summary keeps them.
std::int32_t thousandths(double value) {
  return static_cast<std::int32_t>(std::clamp(std::round(value * 1000.0), -2e9, 2e9));
}

Quantiles quantiles_with_mad(std::vector<double> values) {
  double lowest = 0.0, highest = 0.0;
  Quantiles q = quantiles_of(values, lowest, highest);
  q.mad = median_absolute_deviation(values, q.median);
  return q;
}

}  // namespace

StatisticsOf statistics_of(std::vector<double> differences) {
  StatisticsOf s;
  DiffAccumulator accumulator;
  for (const double d : differences) accumulator.add(d);
  s.stats = accumulator.stats();
  s.lines = statistics_lines(s.stats);
  std::erase_if(differences, [](double d) { return !std::isfinite(d); });
  s.quantiles = quantiles_with_mad(std::move(differences));
  return s;
}

FileAnalysis analyse(const ResultSummary& summary, const AnalysisSettings& settings) {
  FileAnalysis a;
  const std::vector<AnalysisPoint>& points = summary.analysis_points;
  a.outliers = find_outliers(points, summary.quantiles.median, summary.quantiles.mad, settings.outlier_k);

  // The statistics without the outliers, in record order as the
  // program's, on a thread of their own while the fits take the cores.
  std::exception_ptr failed;  // what the thread met (no memory), for this one to throw
  const auto without_outliers = [&a, &points, &failed] {
    try {
      std::vector<double> kept;
      kept.reserve(points.size() - static_cast<std::size_t>(a.outliers.count));
      for (std::size_t i = 0; i < points.size(); ++i)
        if (a.outliers.flags[i] == 0) kept.push_back(points[i].difference);
      a.without_outliers = statistics_of(std::move(kept));
    } catch (...) {
      failed = std::current_exception();
    }
  };
  std::thread without;
  try {
    without = std::thread(without_outliers);
  } catch (const std::system_error&) {
    without_outliers();  // no thread to be had: here, before the fits
  }
  std::vector<double> residuals;
  SurfaceFits fits;
  try {
    fits = fit_surfaces(points, settings.models, &a.outliers.flags, &residuals);
  } catch (...) {
    if (without.joinable()) without.join();
    throw;
  }
  if (without.joinable()) without.join();
  if (failed) std::rethrow_exception(failed);
  a.fits = std::move(fits.all);
  a.fits_without_outliers = std::move(fits.without);

  // The places of the outliers, and the residual map: the summary's map
  // points with a difference are the analysis points on the map, in order.
  for (std::size_t i = 0; i < points.size(); ++i)
    if (a.outliers.flags[i] != 0 && on_a_map(points[i].lat, points[i].lon))
      a.outlier_points.push_back({static_cast<float>(points[i].lat), static_cast<float>(points[i].lon),
                                  thousandths(points[i].difference), true});
  const auto last = std::find_if(a.fits.rbegin(), a.fits.rend(), [](const SurfaceFit& f) { return f.made; });
  if (last != a.fits.rend()) {
    a.residual_model = last->model;
    a.residual_points = summary.points;
    std::size_t next = 0;
    for (MapPoint& p : a.residual_points) {
      if (!p.has_difference) continue;
      while (!on_a_map(points[next].lat, points[next].lon)) ++next;
      p.thousandths = thousandths(residuals[next++]);
    }
    // The colours need the 2nd and 98th percentiles alone.
    residuals.erase(std::remove_if(residuals.begin(), residuals.end(), [](double r) { return !std::isfinite(r); }),
                    residuals.end());
    static constexpr double P[] = {0.02, 0.98};
    const std::vector<double> q = quantiles(residuals, P);
    a.residual_quantiles.p02 = q[0];
    a.residual_quantiles.p98 = q[1];
  }
  return a;
}

}  // namespace quilmeran::report
