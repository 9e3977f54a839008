// Surfaces fitted to the differences by least squares: a bias, a bias and
// a tilt, the four-parameter model and the five-parameter one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/statistics.hpp"
#include "report/summary.hpp"

namespace quilmeran::report {

// The models by their number of parameters, in the order `--fit all` asks
// for them. With phi, lambda the latitude and longitude in radians and
// phi0, lambda0 their means over the points fitted:
//   1: d = a0
//   3: d = a0 + a1 (phi - phi0) + a2 (lambda - lambda0) cos phi
//   4: d = a0 + a1 cos phi cos lambda + a2 cos phi sin lambda + a3 sin phi
//   5: model 4 + a4 sin^2 phi
inline constexpr int SURFACE_MODELS[] = {1, 3, 4, 5};
bool is_surface_model(int model);

// A fit is refused above this condition number of its design matrix: the
// parameters would carry no digit worth showing.
inline constexpr double MAX_CONDITION = 1e10;

struct SurfaceFit {
  int model = 0;
  bool made = false;
  std::string reason;                   // why not, when not made
  std::int64_t points = 0;              // n, the points fitted
  std::vector<double> parameters;       // a0 ...
  std::vector<double> standard_errors;  // from sigma0^2 (A^T A)^-1, sigma0^2 = r^T r / (n - u)
  double condition = 0.0;               // sigma_max / sigma_min of the design matrix
  DiffStats residuals;                  // in the order and grouping of the program's statistics
};

// The fits of the models asked, in that order, to all the points and to
// those not flagged in `left_out` (one flag a point; none: no second set).
struct SurfaceFits {
  std::vector<SurfaceFit> all;
  std::vector<SurfaceFit> without;  // without the flagged points
};

// Fits each model to both sets of points, on every core: the rows in fixed
// blocks of points, each block's QR apart and then joined in block order,
// so that the figures do not depend on the number of cores. The residual
// statistics are summed in point order. `last_residuals`, when given, gets
// the residuals over all points of the last model made, one a point, or is
// emptied when none was made.
SurfaceFits fit_surfaces(std::span<const AnalysisPoint> points, std::span<const int> models,
                         const std::vector<char>* left_out, std::vector<double>* last_residuals = nullptr);

}  // namespace quilmeran::report
