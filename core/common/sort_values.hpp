#pragma once
// Ordering of event values: one total order in which NaN comes after every number.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

namespace morvantix {

// Strict weak order on doubles: numbers ascending (-0 and +0 equal), every NaN after them.
struct NanLastLess {
  bool operator()(double a, double b) const {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
  }
};

inline void sort_nan_last(std::span<double> values) { std::sort(values.begin(), values.end(), NanLastLess{}); }

// Puts the k-th smallest value (NaN last) at position k, smaller ones before it, larger after.
inline void select_nth_nan_last(std::span<double> values, std::size_t k) {
  if (k >= values.size()) return;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end(), NanLastLess{});
}

}  // namespace morvantix
