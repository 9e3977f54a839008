// Linear least squares by a Householder QR decomposition of the design
// matrix, fed a block of rows at a time.
#pragma once

#include <cstddef>
#include <vector>

namespace quilmeran::report {

// The unknowns of the largest surface the report fits.
inline constexpr int MAX_UNKNOWNS = 5;

// The solution of min |A x - b| and what its errors need: the unscaled
// variances, diag((A^T A)^-1), from R alone, and the 2-norm condition
// number of A (that of R: the orthogonal factor keeps singular values).
struct LeastSquaresSolution {
  bool solved = false;            // false where R is singular: nothing else is set then
  std::vector<double> x;          // the parameters
  std::vector<double> variances;  // diag((A^T A)^-1), to be scaled by sigma0^2
};

// The rows of A and b are taken in order; every `BLOCK` rows the stack of
// R over the block is reduced by Householder reflections, so that memory
// stays that of one block whatever the number of rows, and the normal
// equations, whose condition is the square of A's, are never formed.
// Not thread safe.
class LeastSquares {
 public:
  static constexpr std::size_t BLOCK = 512;

  explicit LeastSquares(int unknowns);
  int unknowns() const { return u_; }
  std::size_t rows() const { return rows_; }
  // One row of A (`unknowns()` values) and its value of b.
  void add(const double* a, double b);
  // The rows of another system of the same unknowns, as its R and Q^T b
  // stand for them: the problem of both stacked, whose solution is that of
  // all their rows (so that blocks of rows reduced apart are joined).
  void add_reduced(LeastSquares& other);
  // The upper triangle R (row major, u x u) after every row so far.
  const std::vector<double>& r();
  // The 2-norm condition number of A, sigma_max / sigma_min of R;
  // infinity where R is singular.
  double condition();
  LeastSquaresSolution solve();

 private:
  void reduce();

  int u_;
  std::size_t rows_ = 0;
  std::size_t held_ = 0;   // rows of the block below R
  std::vector<double> w_;  // column major, (u + BLOCK) rows, u + 1 columns (the last is b)
  std::vector<double> r_;
};

// The singular values of a square matrix (row major, n x n), largest first,
// by one-sided Jacobi rotations of its columns.
std::vector<double> singular_values(std::vector<double> m, int n);

}  // namespace quilmeran::report
