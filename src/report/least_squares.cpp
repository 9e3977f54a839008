#include "report/least_squares.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace quilmeran::report {

LeastSquares::LeastSquares(int unknowns)
    : u_(unknowns),
      w_((static_cast<std::size_t>(unknowns) + BLOCK) * static_cast<std::size_t>(unknowns + 1), 0.0) {
  assert(unknowns >= 1 && unknowns <= MAX_UNKNOWNS);
}

void LeastSquares::add(const double* a, double b) {
  const std::size_t height = static_cast<std::size_t>(u_) + BLOCK;
  const std::size_t row = static_cast<std::size_t>(u_) + held_;
  for (int j = 0; j < u_; ++j) w_[static_cast<std::size_t>(j) * height + row] = a[j];
  w_[static_cast<std::size_t>(u_) * height + row] = b;
  ++rows_;
  if (++held_ == BLOCK) reduce();
}

void LeastSquares::add_reduced(LeastSquares& other) {
  assert(other.u_ == u_);
  const std::vector<double>& r = other.r();
  const std::size_t u = static_cast<std::size_t>(u_), height = u + BLOCK;
  const std::size_t rows = std::min<std::size_t>(u, other.rows_);
  for (std::size_t i = 0; i < rows; ++i) add(&r[i * u], other.w_[u * height + i]);
  rows_ += other.rows_ - rows;  // the rows they stand for
}

// Householder reflections of the first u columns over R and the block
// below it; R and Q^T b stay in the top u rows, the block's rows become
// zeros (their part of b, the residual's, is dropped).
void LeastSquares::reduce() {
  const std::size_t u = static_cast<std::size_t>(u_);
  const std::size_t height = u + BLOCK;
  const std::size_t m = u + held_;
  double* w = w_.data();
  for (std::size_t k = 0; k < u; ++k) {
    double* column = w + k * height;
    double norm2 = 0.0;
    for (std::size_t i = k; i < m; ++i) norm2 += column[i] * column[i];
    double norm = std::sqrt(norm2);
    if (!(norm2 > 1e-280 && norm2 < 1e280)) {
      // Scaled sums where a square would overflow or underflow.
      double scale = 0.0;
      for (std::size_t i = k; i < m; ++i) scale = std::max(scale, std::fabs(column[i]));
      if (scale == 0.0) continue;  // a zero column below the diagonal: nothing to reflect
      norm2 = 0.0;
      for (std::size_t i = k; i < m; ++i) {
        const double v = column[i] / scale;
        norm2 += v * v;
      }
      norm = scale * std::sqrt(norm2);
    }
    const double alpha = -std::copysign(norm, column[k]);
    // v = x - alpha e1, kept in place of the column; beta = 1 / (v^T v / 2).
    const double vk = column[k] - alpha;
    column[k] = vk;
    const double vtv_half = -alpha * vk;  // (v^T v) / 2 = alpha^2 - alpha x_k
    for (std::size_t j = k + 1; j <= u; ++j) {
      double* target = w + j * height;
      double dot = 0.0;
      for (std::size_t i = k; i < m; ++i) dot += column[i] * target[i];
      const double f = dot / vtv_half;
      for (std::size_t i = k; i < m; ++i) target[i] -= f * column[i];
    }
    column[k] = alpha;
    for (std::size_t i = k + 1; i < m; ++i) column[i] = 0.0;
  }
  // The block's rows are free again; b's part below R is the residual's.
  for (std::size_t j = 0; j <= u; ++j)
    std::fill(w + j * height + u, w + j * height + m, 0.0);
  held_ = 0;
}

const std::vector<double>& LeastSquares::r() {
  if (held_ > 0) reduce();
  const std::size_t u = static_cast<std::size_t>(u_), height = u + BLOCK;
  r_.assign(u * u, 0.0);
  for (std::size_t i = 0; i < u; ++i)
    for (std::size_t j = i; j < u; ++j) r_[i * u + j] = w_[j * height + i];
  return r_;
}

double LeastSquares::condition() {
  const std::vector<double> s = singular_values(r(), u_);
  if (!(s.back() > 0.0)) return std::numeric_limits<double>::infinity();
  return s.front() / s.back();
}

LeastSquaresSolution LeastSquares::solve() {
  LeastSquaresSolution solution;
  const std::vector<double>& rr = r();
  const std::size_t u = static_cast<std::size_t>(u_), height = u + BLOCK;
  for (std::size_t i = 0; i < u; ++i)
    if (rr[i * u + i] == 0.0) return solution;
  // R x = Q^T b by back substitution.
  solution.x.assign(u, 0.0);
  for (std::size_t i = u; i-- > 0;) {
    double sum = w_[u * height + i];
    for (std::size_t j = i + 1; j < u; ++j) sum -= rr[i * u + j] * solution.x[j];
    solution.x[i] = sum / rr[i * u + i];
  }
  // (A^T A)^-1 = R^-1 R^-T: its diagonal is the squared norm of each row of R^-1.
  std::vector<double> inverse(u * u, 0.0);
  for (std::size_t c = 0; c < u; ++c)
    for (std::size_t i = c + 1; i-- > 0;) {
      double sum = i == c ? 1.0 : 0.0;
      for (std::size_t j = i + 1; j <= c; ++j) sum -= rr[i * u + j] * inverse[j * u + c];
      inverse[i * u + c] = sum / rr[i * u + i];
    }
  solution.variances.assign(u, 0.0);
  for (std::size_t i = 0; i < u; ++i)
    for (std::size_t j = i; j < u; ++j) solution.variances[i] += inverse[i * u + j] * inverse[i * u + j];
  solution.solved = true;
  return solution;
}

std::vector<double> singular_values(std::vector<double> m, int n) {
  const std::size_t size = static_cast<std::size_t>(n);
  auto at = [&m, size](std::size_t i, std::size_t j) -> double& { return m[i * size + j]; };
  // Rotate pairs of columns until every pair is orthogonal to the last bits.
  constexpr int MAX_SWEEPS = 60;
  const double eps = std::numeric_limits<double>::epsilon();
  for (int sweep = 0; sweep < MAX_SWEEPS; ++sweep) {
    bool rotated = false;
    for (std::size_t p = 0; p + 1 < size; ++p)
      for (std::size_t q = p + 1; q < size; ++q) {
        double alpha = 0.0, beta = 0.0, gamma = 0.0;
        for (std::size_t i = 0; i < size; ++i) {
          alpha += at(i, p) * at(i, p);
          beta += at(i, q) * at(i, q);
          gamma += at(i, p) * at(i, q);
        }
        if (gamma == 0.0 || std::fabs(gamma) <= eps * std::sqrt(alpha * beta)) continue;
        rotated = true;
        const double zeta = (beta - alpha) / (2.0 * gamma);
        const double t = std::copysign(1.0, zeta) / (std::fabs(zeta) + std::sqrt(1.0 + zeta * zeta));
        const double c = 1.0 / std::sqrt(1.0 + t * t), s = c * t;
        for (std::size_t i = 0; i < size; ++i) {
          const double x = at(i, p), y = at(i, q);
          at(i, p) = c * x - s * y;
          at(i, q) = s * x + c * y;
        }
      }
    if (!rotated) break;
  }
  std::vector<double> values(size, 0.0);
  for (std::size_t j = 0; j < size; ++j) {
    double sum = 0.0;
    for (std::size_t i = 0; i < size; ++i) sum += at(i, j) * at(i, j);
    values[j] = std::sqrt(sum);
  }
  std::sort(values.begin(), values.end(), std::greater<>());
  return values;
}

}  // namespace quilmeran::report
