/*
 * Sorts a copy of the values and reads the median or the quartiles by position, with NaNs still
 * counted in n.
 */
#include "core/compensation/robust.hpp"

#include <vector>

#include "core/common/sort_values.hpp"

namespace morvantix::compensation {

double median(std::span<const double> values) {
  const std::size_t n = values.size();
  if (n == 0) return 0;
  std::vector<double> sorted(values.begin(), values.end());
  sort_nan_last(sorted);
  if (n % 2 == 1) return sorted[n / 2];
  return (sorted[n / 2 - 1] + sorted[n / 2]) * 0.5;
}

double iqr_sigma(std::span<const double> values) {
  const std::size_t n = values.size();
  if (n < 4) return 0;
  std::vector<double> sorted(values.begin(), values.end());
  sort_nan_last(sorted);
  // For n = 10 this is element 7 minus element 2, counted from 0.
  return (sorted[3 * n / 4] - sorted[n / 4]) / 1.349;
}

}  // namespace morvantix::compensation
