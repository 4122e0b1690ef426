#pragma once
// An evenly spaced sample of the events whose values on two channels are both finite: the k-th
// kept pair is the finite pair at position floor(k * n / limit) among the n finite ones (every one
// when there are no more than `limit`), so a population always gives the same sample. The pairs
// are counted in fixed blocks and each block then hands over its own kept pairs, so the sample is
// the same on any number of threads.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <span>
#include <vector>

#include "core/common/parallel.hpp"
#include "core/common/portable_math.hpp"
#include "core/common/vector_width.hpp"

namespace morvantix::proposers {

namespace finite_pairs {

// The pairs of x[i], y[i] (i < n) that are both finite, four at a time: x - x + (y - y) is 0 for
// those and NaN for every other.
MORVANTIX_WIDE_KERNEL(std::size_t, count_finite_pairs, (const double* x, const double* y, std::size_t n), (x, y, n)) {
  using portable::Lanes;
  using Counts = long long __attribute__((vector_size(32)));
  Counts counts = {0, 0, 0, 0};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Lanes vx, vy;
    std::memcpy(&vx, x + i, sizeof vx);
    std::memcpy(&vy, y + i, sizeof vy);
    counts -= (vx - vx + (vy - vy)) == 0;  // a true lane is -1
  }
  std::size_t finite = static_cast<std::size_t>(counts[0] + counts[1] + counts[2] + counts[3]);
  for (; i < n; ++i) finite += std::isfinite(x[i]) && std::isfinite(y[i]) ? 1 : 0;
  return finite;
}

}  // namespace finite_pairs

class FinitePairSample {
 public:
  // Counts the finite pairs of the first min(x.size(), y.size()) events.
  FinitePairSample(std::span<const double> x, std::span<const double> y, std::size_t limit)
      : FinitePairSample(x, y, limit, TakingAll{}, [](std::size_t, std::size_t) {}) {}
  // Counts the finite pairs the same way and, in the same pass, calls take(k, i)
  // for every pair that the sample keeps when all pairs are finite, as take() would then call it
  // (for every k below the smaller of the number of events and the limit). every_finite() says
  // whether they were: when not, those calls made no sample and take() must be called for it.
  struct TakingAll {};
  template <class Take>
  FinitePairSample(std::span<const double> x, std::span<const double> y, std::size_t limit, TakingAll, Take&& take)
      : x_(x),
        y_(y),
        count_(std::min(x.size(), y.size())),
        limit_(std::max<std::size_t>(limit, 1)),
        before_((count_ + kBlock - 1) / kBlock + 1, 0) {
    const bool strided = count_ > limit_;
    const std::size_t taken = std::min(count_, limit_);
    parallel::for_each_block(
        count_, kBlock,
        [&](std::size_t b, std::size_t begin, std::size_t end) {
          before_[b + 1] = finite_pairs::count_finite_pairs(x.data() + begin, y.data() + begin, end - begin);
          // The first k whose event is at or after the block's start, as wanted() of take() places them.
          for (std::size_t k = strided ? (begin * limit_ + count_ - 1) / count_ : begin; k < taken; ++k) {
            const std::size_t i = strided ? k * count_ / limit_ : k;
            if (i >= end) break;
            take(k, i);
          }
        },
        4);
    for (std::size_t b = 1; b < before_.size(); ++b) before_[b] += before_[b - 1];
    finite_ = before_.back();
    kept_ = std::min(finite_, limit_);
  }
  bool every_finite() const { return finite_ == count_; }

  // The same sample of pairs known to be finite, which are not counted again.
  struct AllFinite {};
  FinitePairSample(std::span<const double> x, std::span<const double> y, std::size_t limit, AllFinite)
      : x_(x),
        y_(y),
        count_(std::min(x.size(), y.size())),
        limit_(std::max<std::size_t>(limit, 1)),
        finite_(count_),
        kept_(std::min(finite_, limit_)) {}
  std::size_t finite() const { return finite_; }
  std::size_t kept() const { return kept_; }

  // Calls take(k, i) for every kept pair, k its place in the sample and i its event index; calls for
  // different pairs may run at the same time. When every pair is finite each thread takes at least
  // `min_pairs` of them (a sample of fewer is taken on the calling thread).
  template <class Take>
  void take(Take&& take, std::size_t min_pairs = std::size_t{1} << 13) const {
    auto wanted = [&](std::size_t k) { return finite_ > limit_ ? k * finite_ / limit_ : k; };
    if (finite_ == count_) {  // every pair finite: the kept positions are the event indices themselves
      parallel::for_blocks(kept_, min_pairs, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) take(k, wanted(k));
      });
      return;
    }
    parallel::for_each_block(
        count_, kBlock,
        [&](std::size_t b, std::size_t begin, std::size_t end) {
          std::size_t position = before_[b];  // among the finite pairs
          // The first k whose position is at or after this block's first finite pair.
          std::size_t k = finite_ > limit_ ? (position * limit_ + finite_ - 1) / finite_ : position;
          std::size_t next = k < kept_ ? wanted(k) : finite_;
          for (std::size_t i = begin; i < end && k < kept_; ++i) {
            if (!std::isfinite(x_[i]) || !std::isfinite(y_[i])) continue;
            if (position == next) {
              take(k, i);
              ++k;
              next = k < kept_ ? wanted(k) : finite_;
            }
            ++position;
          }
        },
        4);
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 14;
  std::span<const double> x_, y_;
  std::size_t count_;
  std::size_t limit_;
  std::vector<std::size_t> before_;  // finite pairs before each block
  std::size_t finite_ = 0;
  std::size_t kept_ = 0;
};

}  // namespace morvantix::proposers
