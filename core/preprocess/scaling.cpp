/*
 * Standardizes each column of a row-major n x d matrix in place, using statistics of its finite
 * values; NaN and infinite entries are left as they are.
 */
#include "core/preprocess/scaling.hpp"

#include <cmath>

namespace morvantix::preprocess::scaling {

ColumnStandard column_standard(std::span<const double> values, std::size_t n, std::size_t d, std::size_t column) {
  ColumnStandard s;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = values[i * d + column];
    if (std::isfinite(x)) {
      sum += x;
      ++s.finite_count;
    }
  }
  // Stops before a division by zero, leaving the defaults.
  if (s.finite_count == 0) return s;
  s.mean = sum / static_cast<double>(s.finite_count);
  double squares = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = values[i * d + column];
    if (std::isfinite(x)) squares += (x - s.mean) * (x - s.mean);
  }
  // Divides by the count itself, not one less: values 1 and 3 give mean 2 and variance 1.
  s.variance = squares / static_cast<double>(s.finite_count);
  s.spread = std::sqrt(s.variance);
  return s;
}

void standardize_columns(std::span<double> values, std::size_t n, std::size_t d) {
  if (n == 0 || d == 0) return;
  for (std::size_t j = 0; j < d; ++j) {
    const ColumnStandard s = column_standard(values, n, d, j);
    if (s.finite_count == 0) continue;
    for (std::size_t i = 0; i < n; ++i) {
      double& x = values[i * d + j];
      if (std::isfinite(x)) x = s.apply(x);
    }
  }
}

}  // namespace morvantix::preprocess::scaling
