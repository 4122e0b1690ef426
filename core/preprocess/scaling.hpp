#pragma once
// Per-column z-scores of a row-major event matrix.

#include <cstddef>
#include <span>

namespace morvantix::preprocess::scaling {

// Mean and population spread of the finite values of one column.
struct ColumnStandard {
  std::size_t finite_count = 0;  // 0: the column has no finite value and is left alone
  double mean = 0;
  double variance = 0;
  double spread = 0;  // sqrt(variance)

  // The z-score of a finite value: (x - mean) / spread, or 0 when the variance is not positive.
  double apply(double x) const { return variance > 0 ? (x - mean) / spread : 0.0; }
};

// Statistics of column `column` of the n x d row-major matrix `values` (finite values only).
ColumnStandard column_standard(std::span<const double> values, std::size_t n, std::size_t d, std::size_t column);

// Replaces every finite value of each column by its z-score; non-finite values keep their value and
// a column without finite values is unchanged. Allocates nothing.
void standardize_columns(std::span<double> values, std::size_t n, std::size_t d);

}  // namespace morvantix::preprocess::scaling
