#include "report/surface_fits.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "report/least_squares.hpp"
#include "report/scale.hpp"

namespace quilmeran::report {

namespace {

constexpr double RADIANS = std::numbers::pi / 180.0;

// A point's position and what the models' columns take from it, worked
// out once for every model.
struct Position {
  double phi = 0.0, lambda = 0.0, cos_phi = 0.0, sin_phi = 0.0, cos_lambda = 0.0, sin_lambda = 0.0;
  explicit Position(const AnalysisPoint& p)
      : phi(p.lat * RADIANS), lambda(p.lon * RADIANS), cos_phi(std::cos(phi)), sin_phi(std::sin(phi)),
        cos_lambda(std::cos(lambda)), sin_lambda(std::sin(lambda)) {}
};

struct Means {
  double phi = 0.0, lambda = 0.0;
};

// The model's row of the design matrix at a position.
void design_row(int model, const Position& p, const Means& m, double* row) {
  row[0] = 1.0;
  if (model == 3) {
    row[1] = p.phi - m.phi;
    row[2] = (p.lambda - m.lambda) * p.cos_phi;
    return;
  }
  if (model >= 4) {
    row[1] = p.cos_phi * p.cos_lambda;
    row[2] = p.cos_phi * p.sin_lambda;
    row[3] = p.sin_phi;
  }
  if (model == 5) row[4] = p.sin_phi * p.sin_phi;
}

bool fitted(std::span<const char> left_out, std::size_t i) { return left_out.empty() || left_out[i] == 0; }

}  // namespace

bool is_surface_model(int model) {
  return std::find(std::begin(SURFACE_MODELS), std::end(SURFACE_MODELS), model) != std::end(SURFACE_MODELS);
}

std::vector<SurfaceFit> fit_surfaces(std::span<const AnalysisPoint> points, std::span<const int> models,
                                     std::span<const char> left_out, std::vector<double>* last_residuals) {
  std::vector<SurfaceFit> fits(models.size());
  std::vector<LeastSquares> systems;
  systems.reserve(models.size());
  for (std::size_t k = 0; k < models.size(); ++k) {
    fits[k].model = models[k];
    systems.emplace_back(models[k]);
  }
  // The means of the positions, in point order.
  Means means;
  std::int64_t n = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!fitted(left_out, i)) continue;
    means.phi += points[i].lat * RADIANS;
    means.lambda += points[i].lon * RADIANS;
    ++n;
  }
  if (n > 0) {
    means.phi /= static_cast<double>(n);
    means.lambda /= static_cast<double>(n);
  }
  double row[MAX_UNKNOWNS];
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!fitted(left_out, i)) continue;
    const Position p(points[i]);
    for (std::size_t k = 0; k < models.size(); ++k) {
      design_row(models[k], p, means, row);
      systems[k].add(row, points[i].difference);
    }
  }
  std::vector<LeastSquaresSolution> solutions(models.size());
  std::optional<std::size_t> last;
  for (std::size_t k = 0; k < models.size(); ++k) {
    SurfaceFit& fit = fits[k];
    fit.points = n;
    const int u = models[k];
    if (n <= u) {
      fit.reason = std::to_string(n) + (n == 1 ? " point" : " points") + " for " + std::to_string(u) +
                   (u == 1 ? " parameter" : " parameters") + ": a fit needs more points than parameters";
      continue;
    }
    fit.condition = systems[k].condition();
    if (!(fit.condition <= MAX_CONDITION)) {
      fit.reason = std::isfinite(fit.condition)
                       ? "the condition number of the design matrix is " + significant_text(fit.condition) +
                             ", above 1e10: the points do not determine the parameters"
                       : "the design matrix is singular: the points do not determine the parameters";
      continue;
    }
    solutions[k] = systems[k].solve();
    if (!solutions[k].solved) {
      fit.reason = "the design matrix is singular: the points do not determine the parameters";
      continue;
    }
    fit.made = true;
    fit.parameters = solutions[k].x;
    last = k;
  }
  // The residuals, each model's in point order as the statistics take the
  // differences; r^T r summed in the same order.
  std::vector<DiffAccumulator> residuals(models.size());
  std::vector<double> squares(models.size(), 0.0);
  if (last_residuals) last_residuals->assign(last ? points.size() : 0, std::nan(""));
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!fitted(left_out, i)) continue;
    const Position p(points[i]);
    for (std::size_t k = 0; k < models.size(); ++k) {
      if (!fits[k].made) continue;
      design_row(models[k], p, means, row);
      double value = 0.0;
      for (int j = 0; j < models[k]; ++j) value += fits[k].parameters[static_cast<std::size_t>(j)] * row[j];
      const double r = points[i].difference - value;
      residuals[k].add(r);
      squares[k] += r * r;
      if (last_residuals && k == *last) (*last_residuals)[i] = r;
    }
  }
  for (std::size_t k = 0; k < models.size(); ++k) {
    SurfaceFit& fit = fits[k];
    if (!fit.made) continue;
    fit.residuals = residuals[k].stats();
    const double sigma0_squared = squares[k] / static_cast<double>(n - models[k]);
    for (double v : solutions[k].variances) fit.standard_errors.push_back(std::sqrt(sigma0_squared * v));
  }
  return fits;
}

}  // namespace quilmeran::report
