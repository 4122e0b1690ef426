#pragma once
// Ordering of event values: one total order in which NaN comes after every number.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "core/common/large_buffer.hpp"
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

// std::sort by `less`, the work shared by threads for long lists: blocks sorted at the same time,
// then merged pairwise. The values come out in the order std::sort gives them, up to the order of
// elements that `less` holds equal.
template <class T, class Less>
void sort_parallel(std::span<T> values, Less less) {
  const std::size_t n = values.size();
  const std::size_t threads = parallel::thread_count();
  if (n < parallel::kMinParallelSize || threads <= 1) return std::sort(values.begin(), values.end(), less);
  std::size_t blocks = 1;
  while (blocks < threads && blocks < 16) blocks *= 2;
  const std::size_t block = (n + blocks - 1) / blocks;
  parallel::for_each_item(blocks, [&](std::size_t b) {
    const std::size_t begin = std::min(n, b * block), end = std::min(n, begin + block);
    std::sort(values.begin() + static_cast<std::ptrdiff_t>(begin), values.begin() + static_cast<std::ptrdiff_t>(end),
              less);
  });
  for (std::size_t width = block; width < n; width *= 2) {
    const std::size_t pairs = (n + 2 * width - 1) / (2 * width);
    parallel::for_each_item(pairs, [&](std::size_t p) {
      const std::size_t begin = p * 2 * width, middle = std::min(n, begin + width),
                        end = std::min(n, begin + 2 * width);
      if (middle >= end) return;
      std::inplace_merge(values.begin() + static_cast<std::ptrdiff_t>(begin),
                         values.begin() + static_cast<std::ptrdiff_t>(middle),
                         values.begin() + static_cast<std::ptrdiff_t>(end), less);
    });
  }
}

// sort_nan_last's order, the work shared by threads for long lists (equal values are
// interchangeable).
inline void sort_nan_last_parallel(std::span<double> values) { sort_parallel(values, NanLastLess{}); }

// The total order of doubles as unsigned keys: -0 before +0, numbers ascending; the sign bit set
// flips every bit, otherwise only the sign bit is set.
inline std::uint64_t total_order_key(double v) {
  const auto u = std::bit_cast<std::uint64_t>(v);
  return (u >> 63) != 0 ? ~u : u | (std::uint64_t{1} << 63);
}
inline double from_total_order_key(std::uint64_t k) {
  return std::bit_cast<double>((k >> 63) != 0 ? k & ~(std::uint64_t{1} << 63) : ~k);
}

namespace sort_detail {

// Numbers (no NaN) in ascending total order, by a least-significant digit radix sort of their keys
// in six digits of 11 bits; a digit that every value shares is skipped.
inline void radix_sort_numbers(std::span<double> values) {
  constexpr unsigned DigitBits = 11, Digits = 6;
  const std::size_t n = values.size();
  if (n < 2) return;
  constexpr std::size_t kBuckets = std::size_t{1} << DigitBits;
  // Work space left uninitialised: every key is written before it is read.
  memory::ScratchArray<std::uint64_t> space;
  space.allocate_or_throw(2 * n);
  std::uint64_t* keys = space.data();
  std::uint64_t* spare = keys + n;
  std::vector<std::array<std::size_t, kBuckets>> counts(Digits);
  for (auto& c : counts) c.fill(0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t k = total_order_key(values[i]);
    keys[i] = k;
    for (unsigned d = 0; d < Digits; ++d) ++counts[d][(k >> (d * DigitBits)) & (kBuckets - 1)];
  }
  for (unsigned d = 0; d < Digits; ++d) {
    auto& c = counts[d];
    const unsigned shift = d * DigitBits;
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
}  // namespace sort_detail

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
  sort_detail::radix_sort_numbers(values.first(n));
}

// ---- the total order shared by threads ----

namespace sort_detail {

inline constexpr std::size_t kDealBlock = std::size_t{1} << 12;
inline constexpr std::size_t kKeyRanges = 64;  // a power of two

// The values copied into `out` grouped by ranges of their total-order keys, the ranges ascending
// and every NaN in a last range of its own; answers where each range starts (with the end last).
// The ranges are cut at keys read from regularly spaced values, and each block of the input is
// counted, then copied, by one thread, so the ranges hold the same values whatever the threads.
// `kept(start)`, called once the ranges are counted, answers the first and last range to copy:
// the others keep their places in `out` but are left unwritten.
template <class Kept>
std::vector<std::size_t> deal_by_key(std::span<const double> values, double* out, Kept&& kept) {
  const std::size_t n = values.size();
  std::vector<std::uint64_t> cuts;
  for (std::size_t i = 0; i < 16 * kKeyRanges; ++i) {
    const double v = values[i * n / (16 * kKeyRanges)];
    if (!std::isnan(v)) cuts.push_back(total_order_key(v));
  }
  std::sort(cuts.begin(), cuts.end());
  // kKeyRanges - 1 ascending splitters (repeats make empty ranges), above every number's key when
  // there are no numbers to read them from, then one above every key; a value's range is the
  // number of splitters at or below its key.
  std::array<std::uint64_t, kKeyRanges> splitters;
  for (std::size_t r = 1; r < kKeyRanges; ++r)
    splitters[r - 1] = cuts.empty() ? ~std::uint64_t{0} : cuts[r * cuts.size() / kKeyRanges];
  splitters[kKeyRanges - 1] = ~std::uint64_t{0};
  // The number of splitters whose leading 16 bits are below those of a key, for every leading 16
  // bits; the few splitters that share the key's are then compared one by one.
  constexpr unsigned kLeadingShift = 48;
  memory::ScratchArray<std::uint8_t> below;
  below.allocate_or_throw(std::size_t{1} << (64 - kLeadingShift));
  for (std::size_t r = 0, cell = 0; r < kKeyRanges; ++r) {
    const std::size_t end = r + 1 < kKeyRanges ? (splitters[r] >> kLeadingShift) + 1 : below.size();
    if (end > cell) std::memset(below.data() + cell, static_cast<int>(r), end - cell);
    cell = std::max(cell, end);
  }
  constexpr std::size_t ranges = kKeyRanges + 1;  // the last holds the NaNs
  const std::size_t blocks = (n + kDealBlock - 1) / kDealBlock;
  memory::ScratchArray<std::uint8_t> which;
  which.allocate_or_throw(n);
  std::vector<std::size_t> place(blocks * ranges, 0), start(ranges + 1, 0);
  std::size_t first_kept = 0, kept_ranges = ranges;
  parallel::for_each_item_in_rounds(
      2, blocks,
      [&](std::size_t round, std::size_t b) {
        // The loops read everything through locals: a byte stored to `which` could otherwise be
        // taken to change what the references of the closure point to.
        const double* const v = values.data();
        double* const dealt = out;
        std::uint8_t* const range = which.data();
        const std::size_t begin = b * kDealBlock, end = std::min(n, begin + kDealBlock);
        std::array<std::size_t, ranges> slot;
        std::copy_n(place.data() + b * ranges, ranges, slot.begin());
        if (round == 0) {
          const std::uint8_t* const cell = below.data();
          const std::array<std::uint64_t, kKeyRanges> split = splitters;
          for (std::size_t i = begin; i < end; ++i) {
            std::size_t r = ranges - 1;
            if (!std::isnan(v[i])) {
              const std::uint64_t key = total_order_key(v[i]);
              r = cell[key >> kLeadingShift];
              r += split[r] <= key ? 1 : 0;
              while (split[r] <= key) ++r;
            }
            range[i] = static_cast<std::uint8_t>(r);
            ++slot[r];
          }
        } else if (kept_ranges == ranges) {
          for (std::size_t i = begin; i < end; ++i) dealt[slot[range[i]]++] = v[i];
        } else {
          const std::size_t first = first_kept, count = kept_ranges;
          for (std::size_t i = begin; i < end; ++i) {
            const std::size_t r = range[i];
            if (r - first < count) dealt[slot[r]++] = v[i];
          }
        }
        std::copy_n(slot.begin(), ranges, place.data() + b * ranges);
      },
      [&](std::size_t round) {
        if (round > 0) return;
        std::size_t offset = 0;  // the counts become each block's first place in each range
        for (std::size_t r = 0; r < ranges; ++r) {
          start[r] = offset;
          for (std::size_t b = 0; b < blocks; ++b) {
            const std::size_t count = place[b * ranges + r];
            place[b * ranges + r] = offset;
            offset += count;
          }
        }
        start[ranges] = offset;
        const std::pair<std::size_t, std::size_t> copied = kept(std::span<const std::size_t>(start));
        first_kept = copied.first, kept_ranges = copied.second - copied.first + 1;
      });
  return start;
}

// Every range dealt.
inline std::vector<std::size_t> deal_by_key(std::span<const double> values, double* out) {
  return deal_by_key(values, out, [](std::span<const std::size_t> start) {
    return std::pair<std::size_t, std::size_t>{0, start.size() - 2};
  });
}

// The range of deal_by_key's `start` that holds the value of rank k (k below the last start).
inline std::size_t range_holding(std::span<const std::size_t> start, std::size_t k) {
  return static_cast<std::size_t>(std::upper_bound(start.begin(), start.end(), k) - start.begin()) - 1;
}

// keys[0 .. n) in ascending order, spare[0 .. n) the work space: the keys are spread by their
// leading bits below those that they all share into about as many buckets as keys, and each bucket
// is sorted the same way, by insertion when short.
inline void sort_keys_by_leading_bits(std::uint64_t* keys, std::uint64_t* spare, std::size_t n) {
  if (n <= 32) {
    for (std::size_t i = 1; i < n; ++i) {
      const std::uint64_t k = keys[i];
      std::size_t j = i;
      for (; j > 0 && keys[j - 1] > k; --j) keys[j] = keys[j - 1];
      keys[j] = k;
    }
    return;
  }
  std::uint64_t lo = keys[0], hi = keys[0];
  for (std::size_t i = 1; i < n; ++i) lo = std::min(lo, keys[i]), hi = std::max(hi, keys[i]);
  if (lo == hi) return;
  const auto varying = static_cast<unsigned>(std::bit_width(hi - lo));
  const auto digit = static_cast<unsigned>(std::min<std::size_t>(std::bit_width(n), 16));
  const unsigned shift = varying > digit ? varying - digit : 0;
  const std::size_t buckets = static_cast<std::size_t>((hi - lo) >> shift) + 1;
  // end[b]: first the number of keys in the buckets before b, then, after the keys are moved, the
  // end of bucket b.
  std::vector<std::size_t> end(buckets, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t b = static_cast<std::size_t>((keys[i] - lo) >> shift);
    if (b + 1 < buckets) ++end[b + 1];
  }
  for (std::size_t b = 1; b < buckets; ++b) end[b] += end[b - 1];
  for (std::size_t i = 0; i < n; ++i) spare[end[static_cast<std::size_t>((keys[i] - lo) >> shift)]++] = keys[i];
  std::copy(spare, spare + n, keys);
  for (std::size_t b = 0, begin = 0; b < buckets; begin = end[b++]) {
    if (end[b] - begin > 1) sort_keys_by_leading_bits(keys + begin, spare + begin, end[b] - begin);
  }
}

// The numbers of one range (no NaN) written to `out` in ascending total order, by their keys
// sorted on their leading bits: the keys of a range share their first bits, and the buckets come
// from the bits after those.
inline void sort_numbers_of_range(std::span<const double> values, double* out) {
  const std::size_t n = values.size();
  memory::ScratchArray<std::uint64_t> space;
  space.allocate_or_throw(2 * n);
  std::uint64_t* const keys = space.data();
  for (std::size_t i = 0; i < n; ++i) keys[i] = total_order_key(values[i]);
  sort_keys_by_leading_bits(keys, keys + n, n);
  for (std::size_t i = 0; i < n; ++i) out[i] = from_total_order_key(keys[i]);
}

// The total order of numbers (no NaN): -0 before +0, otherwise as `<`.
struct NumberTotalLess {
  bool operator()(double a, double b) const { return a < b || (a == b && std::signbit(a) && !std::signbit(b)); }
};

}  // namespace sort_detail

// The order of sort_nan_last_radix, the work shared by threads on long lists: the values are dealt
// into ranges of keys and the ranges sorted side by side. The numbers come out bit for bit as
// sort_nan_last_radix puts them on any number of threads; the NaNs after them in no fixed order.
inline void sort_nan_last_radix_parallel(std::span<double> values) {
  const std::size_t n = values.size();
  if (n < parallel::kMinParallelSize || parallel::thread_count() <= 1) return sort_nan_last_radix(values);
  memory::ScratchArray<double> dealt_space;
  dealt_space.allocate_or_throw(n);
  double* const dealt = dealt_space.data();
  const std::vector<std::size_t> start = sort_detail::deal_by_key(values, dealt);
  const std::size_t ranges = start.size() - 1;  // the last holds the NaNs
  parallel::for_each_item(ranges, [&](std::size_t r) {
    const std::span<const double> range(dealt + start[r], start[r + 1] - start[r]);
    if (r + 1 < ranges) {
      sort_detail::sort_numbers_of_range(range, values.data() + start[r]);
    } else {
      std::copy(range.begin(), range.end(), values.begin() + static_cast<std::ptrdiff_t>(start[r]));
    }
  });
}

// The q-quantile of quantiles::interpolated (linear at position q * (n - 1)) of values in any
// order, the ranks read in the total order (-0 before +0, NaN last); the work shared by threads on
// long lists, the same bits on any number of threads. NaN for no values.
inline double interpolated_by_parallel_selection(std::span<const double> values, double q) {
  const std::size_t n = values.size();
  if (n == 0) return std::numeric_limits<double>::quiet_NaN();
  const quantiles::RankPair r = quantiles::rank_pair(n, quantiles::position(n, q));
  memory::ScratchArray<double> dealt_space;
  dealt_space.allocate_or_throw(n);
  double* const dealt = dealt_space.data();
  std::vector<std::size_t> start;
  if (n < parallel::kMinParallelSize || parallel::thread_count() <= 1) {
    // The numbers from the front, the NaNs from the back.
    const auto ends = std::partition_copy(values.begin(), values.end(), dealt, std::make_reverse_iterator(dealt + n),
                                          [](double v) { return !std::isnan(v); });
    start = {0, static_cast<std::size_t>(ends.first - dealt), n};
  } else {
    // Only the ranges from the one holding rank lo to the one holding rank hi are copied.
    start = sort_detail::deal_by_key(values, dealt, [&](std::span<const std::size_t> s) {
      return std::pair<std::size_t, std::size_t>{sort_detail::range_holding(s, r.lo),
                                                 sort_detail::range_holding(s, r.hi)};
    });
  }
  const std::size_t numbers = start[start.size() - 2];  // the last range holds the NaNs
  // The end of the range holding rank k, after its values are put in order around k.
  const sort_detail::NumberTotalLess less;
  auto select = [&](std::size_t k) {
    const std::size_t range = sort_detail::range_holding(start, k);
    if (k < numbers) std::nth_element(dealt + start[range], dealt + k, dealt + start[range + 1], less);
    return start[range + 1];
  };
  const std::size_t end = select(r.lo);
  const double low = dealt[r.lo];
  if (r.hi == r.lo) return low;
  // Rank lo + 1 is the least value after rank lo in its range, or else the least of the next range.
  if (r.hi < end) return quantiles::interpolate(low, *std::min_element(dealt + r.hi, dealt + end, less), r.fraction);
  select(r.hi);
  return quantiles::interpolate(low, dealt[r.hi], r.fraction);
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
  const double high = *std::min_element(values.begin() + static_cast<std::ptrdiff_t>(r.lo) + 1, values.end(),
                                        NanLastLess{});
  return quantiles::interpolate(low, high, r.fraction);
}

}  // namespace morvantix
