#pragma once
// Ordering of event values: one total order in which NaN comes after every number.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "core/common/parallel.hpp"
#include "core/common/quantiles.hpp"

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

// The same order, the work shared by threads for long lists: blocks sorted at the same time, then
// merged pairwise. The values come out as sort_nan_last puts them (equal values are interchangeable).
inline void sort_nan_last_parallel(std::span<double> values) {
  const std::size_t n = values.size();
  const std::size_t threads = parallel::thread_count();
  if (n < parallel::kMinParallelSize || threads <= 1) return sort_nan_last(values);
  std::size_t blocks = 1;
  while (blocks < threads && blocks < 16) blocks *= 2;
  const std::size_t block = (n + blocks - 1) / blocks;
  parallel::for_each_item(blocks, [&](std::size_t b) {
    const std::size_t begin = std::min(n, b * block), end = std::min(n, begin + block);
    std::sort(values.begin() + static_cast<std::ptrdiff_t>(begin), values.begin() + static_cast<std::ptrdiff_t>(end),
              NanLastLess{});
  });
  for (std::size_t width = block; width < n; width *= 2) {
    const std::size_t pairs = (n + 2 * width - 1) / (2 * width);
    parallel::for_each_item(pairs, [&](std::size_t p) {
      const std::size_t begin = p * 2 * width, middle = std::min(n, begin + width), end = std::min(n, begin + 2 * width);
      if (middle >= end) return;
      std::inplace_merge(values.begin() + static_cast<std::ptrdiff_t>(begin),
                         values.begin() + static_cast<std::ptrdiff_t>(middle),
                         values.begin() + static_cast<std::ptrdiff_t>(end), NanLastLess{});
    });
  }
}

// The total order of doubles as unsigned keys: -0 before +0, numbers ascending; the sign bit set
// flips every bit, otherwise only the sign bit is set.
inline std::uint64_t total_order_key(double v) {
  const auto u = std::bit_cast<std::uint64_t>(v);
  return (u >> 63) != 0 ? ~u : u | (std::uint64_t{1} << 63);
}
inline double from_total_order_key(std::uint64_t k) {
  return std::bit_cast<double>((k >> 63) != 0 ? k & ~(std::uint64_t{1} << 63) : ~k);
}

// Ascending in the total order (-0 before +0), every NaN after the numbers, by a least-significant
// digit radix sort of 11-bit digits (digits that every value shares are skipped). The numbers come
// out as sort_nan_last puts them, with the sign of zero ordered too; far faster on long lists.
inline void sort_nan_last_radix(std::span<double> values) {
  const auto numbers_end = std::partition(values.begin(), values.end(), [](double v) { return !std::isnan(v); });
  const auto n = static_cast<std::size_t>(numbers_end - values.begin());
  if (n < 512) {
    std::sort(values.begin(), numbers_end, [](double a, double b) { return total_order_key(a) < total_order_key(b); });
    return;
  }
  constexpr unsigned kDigitBits = 11, kDigits = 6;
  constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
  // Work space left uninitialised: every key is written before it is read.
  const std::unique_ptr<std::uint64_t[]> key_space(new std::uint64_t[n]), spare_space(new std::uint64_t[n]);
  std::uint64_t* keys = key_space.get();
  std::uint64_t* spare = spare_space.get();
  std::vector<std::array<std::size_t, kBuckets>> counts(kDigits);
  for (auto& c : counts) c.fill(0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t k = total_order_key(values[i]);
    keys[i] = k;
    for (unsigned d = 0; d < kDigits; ++d) ++counts[d][(k >> (d * kDigitBits)) & (kBuckets - 1)];
  }
  for (unsigned d = 0; d < kDigits; ++d) {
    auto& c = counts[d];
    const unsigned shift = d * kDigitBits;
    if (c[(keys[0] >> shift) & (kBuckets - 1)] == n) continue;  // one digit for every value
    std::size_t offset = 0;
    for (auto& slot : c) {
      const std::size_t here = slot;
      slot = offset;
      offset += here;
    }
    for (std::size_t i = 0; i < n; ++i) spare[c[(keys[i] >> shift) & (kBuckets - 1)]++] = keys[i];
    std::swap(keys, spare);
  }
  for (std::size_t i = 0; i < n; ++i) values[i] = from_total_order_key(keys[i]);
}

// Puts the k-th smallest value (NaN last) at position k, smaller ones before it, larger after.
inline void select_nth_nan_last(std::span<double> values, std::size_t k) {
  if (k >= values.size()) return;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end(), NanLastLess{});
}

// The k-th smallest (NaN last) of values in any order, found by selection; the values are reordered.
inline double nth_value_nan_last(std::span<double> values, std::size_t k) {
  select_nth_nan_last(values, k);
  return values[k];
}

// The q-quantile of quantiles::interpolated (linear at position q * (n - 1)) of values in any
// order, found by selection instead of a sort; the values are reordered. NaN for no values.
inline double interpolated_by_selection(std::span<double> values, double q) {
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  const quantiles::RankPair r = quantiles::rank_pair(values.size(), quantiles::position(values.size(), q));
  const double low = nth_value_nan_last(values, r.lo);
  if (r.hi == r.lo) return low;
  const double high = *std::min_element(values.begin() + static_cast<std::ptrdiff_t>(r.lo) + 1, values.end(), NanLastLess{});
  return quantiles::interpolate(low, high, r.fraction);
}

}  // namespace morvantix
