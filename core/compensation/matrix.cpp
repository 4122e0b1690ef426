/*
 * Inverts spillover matrices and keeps a matrix's stored inverse in step with its coefficients.
 * The size decides the method: adjugate over determinant up to 4 x 4, pivoted LU beyond that.
 * Loading a spillover and changing one coefficient both go through invert_matrix, which writes the
 * inverse only on success, so what is left after a failure depends on what its caller did
 * beforehand. The identity needs no inversion and fills both arrays directly.
 */
#include "core/compensation/matrix.hpp"

#include <cmath>
#include <utility>

namespace morvantix::compensation {

namespace {

double det2(double a, double b, double c, double d) { return a * d - b * c; }

// Determinant of the 3 x 3 matrix made of rows r[0..2] and columns c[0..2] of the n x n matrix m.
double minor3(std::span<const double> m, std::size_t n, const std::size_t r[3], const std::size_t c[3]) {
  auto at = [&](std::size_t i, std::size_t j) { return m[r[i] * n + c[j]]; };
  // Expansion along the first selected row, hence the alternating signs.
  return at(0, 0) * det2(at(1, 1), at(1, 2), at(2, 1), at(2, 2)) -
         at(0, 1) * det2(at(1, 0), at(1, 2), at(2, 0), at(2, 2)) +
         at(0, 2) * det2(at(1, 0), at(1, 1), at(2, 0), at(2, 1));
}

// Sizes 1 to 4: the adjugate divided by the determinant.
std::optional<std::vector<double>> small_inverse(std::span<const double> m, std::size_t n) {
  std::vector<double> inv(n * n);
  if (n == 1) {
    if (m[0] == 0) return std::nullopt;
    inv[0] = 1 / m[0];
    return inv;
  }
  if (n == 2) {
    const double det = det2(m[0], m[1], m[2], m[3]);
    if (det == 0) return std::nullopt;
    // For rows (1, 0.2) and (0.1, 1) the determinant is 0.98, so the first row becomes about
    // (1.0204, -0.2041).
    inv = {m[3] / det, -m[1] / det, -m[2] / det, m[0] / det};
    return inv;
  }
  // cofactor[i][j] = (-1)^(i+j) * minor without row i and column j
  std::vector<double> cofactor(n * n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      double minor = 0;
      if (n == 3) {
        std::size_t r[2], c[2];
        // a and b advance only past kept indices: for i = 1, r becomes {0, 2}.
        for (std::size_t k = 0, a = 0, b = 0; k < 3; ++k) {
          if (k != i) r[a++] = k;
          if (k != j) c[b++] = k;
        }
        minor = det2(m[r[0] * n + c[0]], m[r[0] * n + c[1]], m[r[1] * n + c[0]], m[r[1] * n + c[1]]);
      } else {
        std::size_t r[3], c[3];
        for (std::size_t k = 0, a = 0, b = 0; k < 4; ++k) {
          if (k != i) r[a++] = k;
          if (k != j) c[b++] = k;
        }
        minor = minor3(m, n, r, c);
      }
      cofactor[i * n + j] = (i + j) % 2 == 0 ? minor : -minor;
    }
  }
  double det = 0;
  // Expansion along row 0, reusing the cofactors already computed.
  for (std::size_t j = 0; j < n; ++j) det += m[j] * cofactor[j];
  if (det == 0) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i) {
    // The adjugate is the transposed cofactor matrix, so the indices swap here. Without the swap
    // only symmetric matrices would come out right.
    for (std::size_t j = 0; j < n; ++j) inv[j * n + i] = cofactor[i * n + j] / det;
  }
  return inv;
}

// Larger sizes: LU decomposition with partial row pivoting, then one solve per unit column.
std::optional<std::vector<double>> lu_inverse(std::span<const double> m, std::size_t n) {
  std::vector<double> lu(m.begin(), m.end());
  std::vector<std::size_t> perm(n);
  for (std::size_t i = 0; i < n; ++i) perm[i] = i;
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t pivot = k;
    double largest = std::abs(lu[k * n + k]);
    for (std::size_t i = k + 1; i < n; ++i) {
      const double candidate = std::abs(lu[i * n + k]);
      // The strict comparison keeps the upper row on a tie, so rows are not swapped needlessly.
      if (candidate > largest) {
        largest = candidate;
        pivot = i;
      }
    }
    if (lu[pivot * n + k] == 0) return std::nullopt;
    if (pivot != k) {
      // Whole rows are swapped, including the factors stored left of column k, so that L stays in
      // step with perm.
      for (std::size_t j = 0; j < n; ++j) std::swap(lu[k * n + j], lu[pivot * n + j]);
      std::swap(perm[k], perm[pivot]);
    }
    const double diagonal = lu[k * n + k];
    for (std::size_t i = k + 1; i < n; ++i) {
      const double factor = lu[i * n + k] / diagonal;
      // The factor takes the place of the element it eliminates. L lies below the diagonal with
      // its ones implied, U on and above it.
      lu[i * n + k] = factor;
      for (std::size_t j = k + 1; j < n; ++j) lu[i * n + j] -= factor * lu[k * n + j];
    }
  }
  // Row i of P*A is row perm[i] of A, so column c of the inverse solves L U x = P e_c.
  std::vector<double> inv(n * n);
  std::vector<double> x(n);
  for (std::size_t c = 0; c < n; ++c) {
    for (std::size_t i = 0; i < n; ++i) {
      // Forward substitution starts from entry i of P e_c. It needs no division because the
      // diagonal of L is all ones.
      double sum = perm[i] == c ? 1.0 : 0.0;
      for (std::size_t j = 0; j < i; ++j) sum -= lu[i * n + j] * x[j];
      x[i] = sum;
    }
    // Back substitution works in place: entries after i are already final, those before it still
    // hold forward results. The test decrements i after comparing, so the unsigned index ends
    // correctly at row 0.
    for (std::size_t i = n; i-- > 0;) {
      double sum = x[i];
      for (std::size_t j = i + 1; j < n; ++j) sum -= lu[i * n + j] * x[j];
      x[i] = sum / lu[i * n + i];
    }
    for (std::size_t i = 0; i < n; ++i) inv[i * n + c] = x[i];
  }
  return inv;
}

}  // namespace

std::optional<std::vector<double>> inverse_of(std::span<const double> values, std::size_t n) {
  // No channels give an empty inverse rather than none, so an empty matrix counts as invertible.
  if (n == 0) return std::vector<double>{};
  if (n <= 4) return small_inverse(values, n);
  return lu_inverse(values, n);
}

Result<void> invert_matrix(CompensationMatrix& matrix) {
  auto inverse = inverse_of(matrix.matrix, matrix.size());
  if (!inverse) return fail(CoreError::singular_matrix());
  matrix.inverse = std::move(*inverse);
  return {};
}

Result<CompensationMatrix> CompensationMatrix::from_spillover(const fcs::Spillover& spillover) {
  const std::size_t n = spillover.size();
  // Callers check the count; a short list is refused here rather than read past its end.
  if (spillover.values.size() < n * n) return fail(CoreError::dimension_mismatch(n * n, spillover.values.size()));
  CompensationMatrix result;
  result.channels = spillover.channels;
  // Values beyond the first n * n are left out.
  result.matrix.assign(spillover.values.begin(), spillover.values.begin() + static_cast<std::ptrdiff_t>(n * n));
  if (auto inverted = invert_matrix(result); !inverted) return fail(inverted.error());
  return result;
}

CompensationMatrix CompensationMatrix::identity(std::vector<std::string> channels) {
  CompensationMatrix result;
  // Taken before the move below, after which the size of channels can't be relied on.
  const std::size_t n = channels.size();
  result.channels = std::move(channels);
  result.matrix.assign(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) result.matrix[i * n + i] = 1.0;
  result.inverse = result.matrix;
  return result;
}

Result<void> CompensationMatrix::set_value(std::size_t row, std::size_t column, double value) {
  const std::size_t n = size();
  if (row >= n || column >= n) return fail(CoreError::compensation("Index out of bounds"));
  matrix[row * n + column] = value;
  // invert_matrix leaves an old inverse in place when it fails, and that one would belong to the
  // previous coefficients.
  inverse.reset();
  return invert_matrix(*this);
}

}  // namespace morvantix::compensation
