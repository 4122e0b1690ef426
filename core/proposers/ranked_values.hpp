#pragma once
// The values at a few ranks of a list, as an ascending sort would put them, found by selection in
// fixed blocks on several threads; and the extent of a list (its smallest and largest value and
// whether all are finite), which the selection needs and which the callers gather block by block
// in the passes that lay out their lists.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include "core/analysis/order_statistics.hpp"
#include "core/common/parallel.hpp"

namespace morvantix::proposers {

struct ValueExtent {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  bool finite = true;

  void add(double v) {
    finite = finite && std::isfinite(v);
    lo = std::min(lo, v), hi = std::max(hi, v);
  }
  void add(const ValueExtent& e) {
    finite = finite && e.finite;
    lo = std::min(lo, e.lo), hi = std::max(hi, e.hi);
  }
};

// The extents of blocks combined.
inline ValueExtent extent_of(std::span<const ValueExtent> blocks) {
  ValueExtent out;
  for (const ValueExtent& e : blocks) out.add(e);
  return out;
}

// out[i] = value(i) for every i < n, written in fixed blocks of `block`; the extent of what was
// written.
template <class Value>
ValueExtent laid_out(std::size_t n, std::size_t block, double* out, Value&& value) {
  std::vector<ValueExtent> extents((n + block - 1) / block);
  parallel::for_each_block(n, block, [&](std::size_t b, std::size_t begin, std::size_t end) {
    ValueExtent e;
    for (std::size_t i = begin; i < end; ++i) e.add(out[i] = value(i));
    extents[b] = e;
  });
  return extent_of(extents);
}

// out[i] = the value at ranks[i] (each below the list's length, in any order, repeats allowed) of
// a non-empty list of finite values, `extent` its extent; -0 ranks below +0. The passes over a long
// list are made in fixed blocks of `block` values, the same values on any number of threads. The
// list is reordered.
inline void values_at_ranks(std::span<double> values, const ValueExtent& extent, std::span<const std::size_t> ranks,
                            double* out, std::size_t block) {
  std::vector<std::size_t> distinct(ranks.begin(), ranks.end());
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<double> found(distinct.size());
  analysis::values_at_ranks_in_blocks(values, extent.lo, extent.hi, distinct, found.data(), block);
  for (std::size_t i = 0; i < ranks.size(); ++i) {
    out[i] = found[static_cast<std::size_t>(std::lower_bound(distinct.begin(), distinct.end(), ranks[i]) -
                                            distinct.begin())];
  }
}

}  // namespace morvantix::proposers
