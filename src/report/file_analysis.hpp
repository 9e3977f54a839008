// What follows the statistics of one result file: the fitted surfaces, the
// outliers, and the statistics and fits without them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "app/statistics.hpp"
#include "report/outliers.hpp"
#include "report/summary.hpp"
#include "report/surface_fits.hpp"

namespace quilmeran::report {

struct AnalysisSettings {
  std::vector<int> models;  // in the order asked, each once
  double outlier_k = DEFAULT_OUTLIER_K;
};

// The statistics of a set of differences: the program's six, their lines
// as printed, and the robust ones.
struct StatisticsOf {
  DiffStats stats;
  std::array<std::string, 3> lines;
  Quantiles quantiles;
};

// The statistics of differences in their order, as the summary makes them:
// the program's six of all of them, the robust ones of the finite ones.
StatisticsOf statistics_of(std::vector<double> differences);

struct FileAnalysis {
  OutlierSet outliers;
  std::vector<SurfaceFit> fits;
  StatisticsOf without_outliers;
  std::vector<SurfaceFit> fits_without_outliers;
  // The map of the residuals of the last model made: the summary's map
  // points with each difference replaced by its residual; empty when no
  // model was made.
  int residual_model = 0;
  std::vector<MapPoint> residual_points;
  Quantiles residual_quantiles;  // of those residuals, for the map's colours
  std::vector<MapPoint> outlier_points;  // the outliers' places on the map
};

// The analysis of a summary read with its analysis points.
FileAnalysis analyse(const ResultSummary& summary, const AnalysisSettings& settings);

}  // namespace quilmeran::report
