/*
 * Fits the asked models to the points' differences by least squares, over all points and, when
 * flags are given, again without the flagged ones. fit_surfaces takes the means first, since the
 * tilt model's rows need them, then goes over the points twice in blocks. The first pass gathers
 * rows into systems that are joined and solved; the second evaluates the solved models to get
 * residuals and from them the statistics and standard errors. In the flat arrays k = s * m_count +
 * m stands for set s and model m. Each pass reads what the one before wrote, so pool.run must
 * return only after its jobs are done.
 */
#include "report/surface_fits.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "report/least_squares.hpp"
#include "report/scale.hpp"
#include "runtime/run_environment.hpp"
#include "runtime/thread_pool.hpp"

namespace quilmeran::report {

namespace {

constexpr double RADIANS = std::numbers::pi / 180.0;

// A point's position and what the models' columns take from it, worked
// out once for every model.
struct Position {
  double phi = 0.0, lambda = 0.0, cos_phi = 0.0, sin_phi = 0.0, cos_lambda = 0.0, sin_lambda = 0.0;
  // Members are initialised in the order they are declared, so phi and lambda must stay ahead of
  // the sines and cosines computed from them.
  explicit Position(const AnalysisPoint& p)
      : phi(p.lat * RADIANS), lambda(p.lon * RADIANS), cos_phi(std::cos(phi)), sin_phi(std::sin(phi)),
        cos_lambda(std::cos(lambda)), sin_lambda(std::sin(lambda)) {}
};

// In radians, and used by model 3 alone; the other models ignore them.
struct Means {
  double phi = 0.0, lambda = 0.0;
};

// The model's row of the design matrix at a position.
void design_row(int model, const Position& p, const Means& m, double* row) {
  // Only the first `model` entries are written. Callers reuse one row for several models, so
  // entries past that count may be left from another model and must not be read.
  row[0] = 1.0;
  if (model == 3) {
    // Both offsets are zero at the mean position, so a0 is the surface's value there.
    row[1] = p.phi - m.phi;
    row[2] = (p.lambda - m.lambda) * p.cos_phi;
    return;
  }
  // Model 5 takes these columns too and then adds its own below.
  if (model >= 4) {
    row[1] = p.cos_phi * p.cos_lambda;
    row[2] = p.cos_phi * p.sin_lambda;
    row[3] = p.sin_phi;
  }
  if (model == 5) row[4] = p.sin_phi * p.sin_phi;
}

}  // namespace

// A model's number is its count of parameters, not an index: 2 lies between valid ones but is no
// model, and design_row has no columns for it.
bool is_surface_model(int model) {
  return std::find(std::begin(SURFACE_MODELS), std::end(SURFACE_MODELS), model) != std::end(SURFACE_MODELS);
}

namespace {

// The points of one block of rows: a fixed size, whatever the cores.
constexpr std::size_t BLOCK_POINTS = std::size_t{1} << 15;

// One set of points fitted: its flags, its means and its counts.
struct PointSet {
  std::span<const char> left_out;  // empty: every point
  Means means;
  std::int64_t n = 0;
  bool has(std::size_t i) const { return left_out.empty() || left_out[i] == 0; }
};

// Besides returning the means it counts the set's points into set.n, which must be zero
// beforehand, so it runs once for a set. An empty set keeps means of zero instead of dividing by
// zero.
Means means_of(std::span<const AnalysisPoint> points, PointSet& set) {
  Means m;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!set.has(i)) continue;
    m.phi += points[i].lat * RADIANS;
    m.lambda += points[i].lon * RADIANS;
    ++set.n;
  }
  if (set.n > 0) {
    m.phi /= static_cast<double>(set.n);
    m.lambda /= static_cast<double>(set.n);
  }
  return m;
}

// The order of the tests matters: with n <= u the condition was never computed and still holds 0.
// After that a finite condition is one above the limit, and an infinite or NaN one reads as
// singular. For n = 3 and u = 3 the text begins "3 points for 3 parameters".
std::string refusal(std::int64_t n, int u, double condition) {
  if (n <= u)
    return std::to_string(n) + (n == 1 ? " point" : " points") + " for " + std::to_string(u) +
           (u == 1 ? " parameter" : " parameters") + ": a fit needs more points than parameters";
  if (std::isfinite(condition))
    return "the condition number of the design matrix is " + significant_text(condition) +
           ", above 1e10: the points do not determine the parameters";
  return "the design matrix is singular: the points do not determine the parameters";
}

}  // namespace

SurfaceFits fit_surfaces(std::span<const AnalysisPoint> points, std::span<const int> models,
                         const std::vector<char>* left_out, std::vector<double>* last_residuals) {
  std::vector<PointSet> sets(left_out ? 2 : 1);
  // Set 1 only views the caller's flags, which must hold one for each point. Set 0 keeps an empty
  // span and so has every point.
  if (left_out) sets[1].left_out = *left_out;
  for (PointSet& set : sets) set.means = means_of(points, set);
  const std::size_t m_count = models.size(), s_count = sets.size(), systems_a_block = s_count * m_count;
  // Rounded up: 40000 points make 2 blocks, the second of 7232 points, and no points make none.
  const std::size_t blocks = (points.size() + BLOCK_POINTS - 1) / BLOCK_POINTS;
  // No more threads than blocks, but at least one even without points.
  ThreadPool pool(std::max(1u, std::min<unsigned>(usable_cores(), static_cast<unsigned>(std::max<std::size_t>(blocks, 1)))));

  // Each block's systems, then all of them joined in block order.
  std::vector<LeastSquares> joined, block_systems;
  // With two sets and four models, k = 6 is set 1 and the third model.
  for (std::size_t k = 0; k < systems_a_block; ++k) joined.emplace_back(models[k % m_count]);
  block_systems.reserve(blocks * systems_a_block);
  for (std::size_t b = 0; b < blocks; ++b)
    for (std::size_t k = 0; k < systems_a_block; ++k) block_systems.emplace_back(models[k % m_count]);
  pool.run(blocks, [&](std::size_t b) {
    double row[MAX_UNKNOWNS];
    // A job writes only to its own block's slice, so the jobs need no lock.
    LeastSquares* mine = block_systems.data() + b * systems_a_block;  // none without models
    const std::size_t end = std::min(points.size(), (b + 1) * BLOCK_POINTS);
    for (std::size_t i = b * BLOCK_POINTS; i < end; ++i) {
      const Position p(points[i]);
      for (std::size_t s = 0; s < s_count; ++s) {
        if (!sets[s].has(i)) continue;
        for (std::size_t m = 0; m < m_count; ++m) {
          design_row(models[m], p, sets[s].means, row);
          mine[s * m_count + m].add(row, points[i].difference);
        }
      }
    }
    for (std::size_t k = 0; k < systems_a_block; ++k) mine[k].r();  // reduced here, on this core
  });
  // Joined on the calling thread in ascending order, because floating-point results can change in
  // their last digits with the order of the operations.
  for (std::size_t b = 0; b < blocks; ++b)
    for (std::size_t k = 0; k < systems_a_block; ++k)
      joined[k].add_reduced(block_systems[b * systems_a_block + k]);
  block_systems.clear();

  std::vector<std::vector<SurfaceFit>> fits(s_count, std::vector<SurfaceFit>(m_count));
  std::vector<LeastSquaresSolution> solutions(systems_a_block);
  std::optional<std::size_t> last;
  for (std::size_t k = 0; k < systems_a_block; ++k) {
    const std::size_t s = k / m_count, m = k % m_count;
    SurfaceFit& fit = fits[s][m];
    fit.model = models[m];
    fit.points = sets[s].n;
    if (fit.points > models[m]) fit.condition = joined[k].condition();
    // Written as a negated <= so that a NaN condition is refused as well.
    if (fit.points <= models[m] || !(fit.condition <= MAX_CONDITION)) {
      fit.reason = refusal(fit.points, models[m], fit.condition);
      continue;
    }
    solutions[k] = joined[k].solve();
    if (!solutions[k].solved) {
      // The solver can still fail with an acceptable condition; infinity is passed just to pick
      // the text for a singular matrix, and fit.condition keeps its value.
      fit.reason = refusal(fit.points, models[m], std::numeric_limits<double>::infinity());
      continue;
    }
    fit.made = true;
    fit.parameters = solutions[k].x;
    // Later models overwrite earlier ones, so this ends at the last model made over all points.
    if (s == 0) last = m;
  }

  // The residuals, a round of blocks at a time on every core, then summed
  // in point order as the statistics take the differences; r^T r too.
  std::vector<DiffAccumulator> residuals(systems_a_block);
  std::vector<double> squares(systems_a_block, 0.0);
  if (last_residuals) last_residuals->assign(last ? points.size() : 0, std::nan(""));
  // Working in rounds bounds the memory: a pool size of 8 gives 32 blocks, so at most 1048576
  // residuals a system are held at once, however many points there are.
  const std::size_t round = 4 * static_cast<std::size_t>(pool.size());
  std::vector<std::vector<double>> values(round * systems_a_block);
  for (std::size_t first = 0; first < blocks; first += round) {
    const std::size_t jobs = std::min(round, blocks - first);
    pool.run(jobs, [&](std::size_t j) {
      const std::size_t b = first + j, begin = b * BLOCK_POINTS;
      const std::size_t end = std::min(points.size(), begin + BLOCK_POINTS);
      double row[MAX_UNKNOWNS];
      // Sized to the block, which may be short at the end, as the summing below runs to v.size().
      // Points left out and refused fits keep the 0.0.
      for (std::size_t k = 0; k < systems_a_block; ++k) values[j * systems_a_block + k].assign(end - begin, 0.0);
      for (std::size_t i = begin; i < end; ++i) {
        const Position p(points[i]);
        for (std::size_t k = 0; k < systems_a_block; ++k) {
          const std::size_t s = k / m_count, m = k % m_count;
          const SurfaceFit& fit = fits[s][m];
          if (!fit.made || !sets[s].has(i)) continue;
          design_row(models[m], p, sets[s].means, row);
          double value = 0.0;
          for (int c = 0; c < models[m]; ++c) value += fit.parameters[static_cast<std::size_t>(c)] * row[c];
          values[j * systems_a_block + k][i - begin] = points[i].difference - value;
        }
      }
    });
    // Each system's sums in point order, the systems side by side.
    pool.run(systems_a_block, [&](std::size_t k) {
      // One job sums one system through the round's blocks in turn, and the rounds follow each
      // other, so the order of the points holds over the whole run.
      const std::size_t s = k / m_count, m = k % m_count;
      if (!fits[s][m].made) return;
      // Summed here and stored once: the systems' sums share cache lines.
      DiffAccumulator sums = residuals[k];
      double square = squares[k];
      for (std::size_t j = 0; j < jobs; ++j) {
        const std::size_t begin = (first + j) * BLOCK_POINTS;
        const std::vector<double>& v = values[j * systems_a_block + k];
        for (std::size_t i = 0; i < v.size(); ++i) {
          // The 0.0 stored for a left-out point is no residual and would pull the statistics
          // towards zero.
          if (!sets[s].has(begin + i)) continue;
          sums.add(v[i]);
          square += v[i] * v[i];
        }
        // `last` holds a value here, since a made fit of set 0 has set it. Just one k matches, so
        // a single job writes to the caller's vector.
        if (last_residuals && s == 0 && m == *last)
          std::copy(v.begin(), v.end(), last_residuals->begin() + static_cast<std::ptrdiff_t>(begin));
      }
      residuals[k] = sums;
      squares[k] = square;
    });
  }
  for (std::size_t k = 0; k < systems_a_block; ++k) {
    const std::size_t s = k / m_count, m = k % m_count;
    SurfaceFit& fit = fits[s][m];
    if (!fit.made) continue;
    fit.residuals = residuals[k].stats();
    // The divisor is at least 1, as fits with n <= u were refused. With r^T r = 0.24, n = 10 and u
    // = 4 this is 0.04, and a variance of 0.25 gives a standard error of 0.1.
    const double sigma0_squared = squares[k] / static_cast<double>(fit.points - models[m]);
    for (double v : solutions[k].variances) fit.standard_errors.push_back(std::sqrt(sigma0_squared * v));
  }
  SurfaceFits result;
  result.all = std::move(fits[0]);
  // Without flags `without` stays empty, rather than repeating the fits to all points.
  if (s_count == 2) result.without = std::move(fits[1]);
  return result;
}

}  // namespace quilmeran::report
