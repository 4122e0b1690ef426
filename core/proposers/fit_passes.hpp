#pragma once
// The passes the scatter and singlet fits make over their sampled lists, in fixed blocks shared by
// threads whose bounds depend on the list's length alone, so that every answer is the same on any
// number of threads: order statistics by selection, counts of tests, a histogram, and the extremes
// of pairs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "core/common/parallel.hpp"
#include "core/common/quantiles.hpp"
#include "core/proposers/density_profile.hpp"
#include "core/proposers/ranked_values.hpp"

namespace morvantix::proposers {

// Order statistics of finite values in any order, found by selection instead of a sort (the same
// values a sort would put at those ranks), the passes over a long list shared by threads in fixed
// blocks. The list is reordered.
class Ranks {
 public:
  explicit Ranks(std::span<double> values) : values_(values) {
    const std::size_t blocks = (values.size() + kBlock - 1) / kBlock;
    std::vector<std::pair<double, double>> extremes(blocks, {smallest_, largest_});
    parallel::for_each_block(values.size(), kBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
      auto& [low, high] = extremes[b];
      for (std::size_t i = begin; i < end; ++i) low = std::min(low, values[i]), high = std::max(high, values[i]);
    });
    for (const auto& [low, high] : extremes) smallest_ = std::min(smallest_, low), largest_ = std::max(largest_, high);
  }
  // With the extent of the values known, and the passes in blocks of `block` values.
  Ranks(std::span<double> values, const ValueExtent& extent, std::size_t block = kBlock)
      : block_(block), values_(values), smallest_(extent.lo), largest_(extent.hi) {}
  double largest() const { return largest_; }

  // quantiles::interpolated at each of `qs` over the `count` smallest values.
  std::vector<double> interpolated(std::span<const double> qs, std::size_t count) {
    std::vector<quantiles::RankPair> pairs;
    std::vector<std::size_t> wanted;
    for (const double q : qs) {
      pairs.push_back(quantiles::rank_pair(count, quantiles::position(count, q)));
      wanted.insert(wanted.end(), {pairs.back().lo, pairs.back().hi});
    }
    std::vector<double> found(wanted.size());
    values_at_ranks(values_, ValueExtent{smallest_, largest_, true}, wanted, found.data(), block_);
    std::vector<double> out;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      out.push_back(quantiles::interpolate(found[2 * k], found[2 * k + 1], pairs[k].fraction));
    }
    return out;
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 15;
  std::size_t block_ = kBlock;
  std::span<double> values_;
  double smallest_ = std::numeric_limits<double>::infinity();
  double largest_ = -std::numeric_limits<double>::infinity();
};

// Fixed blocks of the loops below: their bounds depend on the list's length alone.
constexpr std::size_t kListBlock = std::size_t{1} << 15;

// The number of i < n for which each of the answers of test(i) (an array of N) is true.
template <std::size_t N, class Test>
std::array<std::uint64_t, N> counts_in_blocks(std::size_t n, Test&& test, std::size_t block = kListBlock) {
  const std::size_t blocks = (n + block - 1) / block;
  std::vector<std::array<std::uint64_t, N>> counts(blocks);
  parallel::for_each_block(n, block, [&](std::size_t b, std::size_t begin, std::size_t end) {
    std::array<std::uint64_t, N> count{};
    for (std::size_t i = begin; i < end; ++i) {
      const std::array<bool, N> answers = test(i);
      for (std::size_t k = 0; k < N; ++k) count[k] += answers[k] ? 1 : 0;
    }
    counts[b] = count;
  });
  std::array<std::uint64_t, N> total{};
  for (const auto& count : counts) {
    for (std::size_t k = 0; k < N; ++k) total[k] += count[k];
  }
  return total;
}

// The number of i < n for which each of the two answers of test(i) is true.
template <class Test>
std::pair<std::uint64_t, std::uint64_t> counted_in_blocks(std::size_t n, Test&& test) {
  const auto [first, second] = counts_in_blocks<2>(n, [&](std::size_t i) {
    const auto [a, c] = test(i);
    return std::array<bool, 2>{a, c};
  });
  return {first, second};
}

// Fixed blocks of the passes over the scatter pairs and of the heavier ones (a polygon test or a
// logarithm for each): smaller ones, so that every core takes some.
constexpr std::size_t kPairBlock = std::size_t{1} << 13;

// density_histogram of the whole list, counted in blocks and added up (counts are whole numbers,
// so the sum is exact in any order).
inline std::vector<double> histogram_in_blocks(std::span<const double> values, double lo, double hi, std::size_t bins) {
  const std::size_t blocks = (values.size() + kListBlock - 1) / kListBlock;
  std::vector<std::vector<double>> counts(blocks);
  parallel::for_each_block(values.size(), kListBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    counts[b] = density_histogram(values.subspan(begin, end - begin), lo, hi, bins);
  });
  std::vector<double> total = density_histogram({}, lo, hi, bins);
  for (const auto& c : counts) {
    for (std::size_t i = 0; i < c.size(); ++i) total[i] += c[i];
  }
  return total;
}

// The extremes of finite pairs, gathered block by block and combined in block order (the first
// of equal values is kept, as a single pass would keep it).
struct PairExtents {
  ValueExtent x, y;
  void add(double px, double py) {
    x.lo = std::min(x.lo, px), x.hi = std::max(x.hi, px);
    y.lo = std::min(y.lo, py), y.hi = std::max(y.hi, py);
  }
  void add(const PairExtents& e) { x.add(e.x), y.add(e.y); }
};

}  // namespace morvantix::proposers
