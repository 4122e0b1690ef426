// Order statistics: the values at the requested ranks are those of a full sort (under the total
// order, -0 below +0), for the selector over any list, whatever the number of threads, and for the
// selection that rides along a caller's passes.

#include "core/analysis/order_statistics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/common/parallel.hpp"

namespace morvantix::analysis {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Plain < treats -0 and +0 as equal, which would leave their order after a sort open and make a
// comparison by bits meaningless.
bool total_before(double a, double b) {
  if (a == b) return std::signbit(a) && !std::signbit(b);
  return a < b;
}

// This is the expected answer for both tests: NaN and the infinities take no rank, so rank 0 is
// the smallest finite value.
std::vector<double> sorted_finite(const std::vector<double>& values) {
  std::vector<double> finite;
  for (double v : values)
    if (std::isfinite(v)) finite.push_back(v);
  std::sort(finite.begin(), finite.end(), total_before);
  return finite;
}

// The ranks worth asking: both ends, the middle, the percentiles near them and a few inside.
std::vector<std::size_t> probe_ranks(std::size_t n) {
  // Needs n of at least 1, as n - 1 would wrap at 0. For n = 7 the list is 0, 6, 3, 3, 0, 6, 1, 5,
  // which leaves 0, 1, 3, 5, 6 once sorted and made unique.
  std::vector<std::size_t> ranks = {0, n - 1, n / 2, (n - 1) / 2, n / 1000, n - 1 - n / 1000, n / 7, 3 * n / 4};
  std::sort(ranks.begin(), ranks.end());
  ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
  return ranks;
}

// Comparing bits tells -0 from +0, which EXPECT_EQ on doubles would let pass.
void expect_same_bits(double got, double want, const std::string& what) {
  EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
      << what << ": " << got << " vs " << want;
}

struct Lists {
  std::string name;
  std::vector<double> values;
};

// The generator has a fixed seed, so each call builds the same lists within a run. The loop fills
// the first eight by index, so their order here must match the pushes below.
std::vector<Lists> lists() {
  std::mt19937_64 gen(11);
  std::uniform_real_distribution<double> unit(0, 1);
  std::lognormal_distribution<double> heavy(7, 1.2);
  const std::size_t n = 150'001;
  std::vector<Lists> out = {{"uniform", {}},      {"heavy tail", {}},          {"outliers", {}}, {"three values", {}},
                            {"signed zeros", {}}, {"wider than a double", {}}, {"gaps", {}},     {"equal", {}}};
  for (std::size_t i = 0; i < n; ++i) {
    const double u = unit(gen);
    out[0].values.push_back(u * 6000 - 3000);
    out[1].values.push_back(heavy(gen) - 300);
    out[2].values.push_back(i % 1000 == 0 ? 1e12 : 100 + u);  // nearly all in one bucket of the range
    out[3].values.push_back(std::floor(u * 3));
    // About a sixth of the values are negative, then a third are -0 and a third +0, so the median
    // rank falls near the place where -0 gives way to +0.
    out[4].values.push_back(i % 3 == 0 ? -0.0 : (i % 3 == 1 ? 0.0 : u - 0.5));
    // The two ends are 3.4e308 apart, more than a double can hold, so a width computed as hi - lo
    // overflows to infinity.
    out[5].values.push_back(i == 0 ? -1.7e308 : i == 1 ? 1.7e308 : u);
    // Eight of every 15 entries stay finite, which leaves 80,000 of the 150,001.
    out[6].values.push_back(i % 3 == 0 ? kNaN : (i % 5 == 0 ? -kInf : u - 0.5));
    out[7].values.push_back(4.25);
  }
  out.push_back({"small", {3, kNaN, -0.0, 1, 0.0, -2, kInf, 7, 1}});
  out.push_back({"small zeros", {0.0, -0.0, 0.0, -0.0, -0.0}});
  return out;
}

TEST(OrderStatisticsTest, SelectorFindsTheValuesOfASortOnAnyNumberOfThreads) {
  for (const Lists& list : lists()) {
    const std::vector<double> sorted = sorted_finite(list.values);
    const std::vector<std::size_t> ranks = probe_ranks(sorted.size());
    for (const std::size_t threads : {1, 0}) {
      // The limit is shared by the whole process, so it is put back to 0 once the list is done.
      parallel::thread_limit = threads;
      RankSelector selector(list.values);
      ASSERT_EQ(selector.finite_count(), sorted.size()) << list.name;
      // Asked in descending order, with a repeat and a rank beyond the last.
      std::vector<std::size_t> asked(ranks.rbegin(), ranks.rend());
      asked.push_back(ranks.front());
      asked.push_back(sorted.size() + 5);
      std::vector<double> out(asked.size());
      // One call must cope with ranks in descending order, a repeated rank and one past the end,
      // each answered in its own slot.
      selector.values_at(asked, out);
      for (std::size_t i = 0; i < asked.size(); ++i) {
        // A rank past the end is answered with the largest finite value.
        const std::size_t rank = std::min(asked[i], sorted.size() - 1);
        expect_same_bits(out[i], sorted[rank], list.name + " rank " + std::to_string(asked[i]));
      }
    }
    parallel::thread_limit = 0;
  }
  const std::vector<double> none = {kNaN, kInf};
  RankSelector empty(none);
  // The slots start at 0, so the NaN found below shows that values_at wrote them even with no
  // finite value to pick from.
  std::vector<double> out(2, 0.0);
  const std::size_t ranks[] = {0, 1};
  empty.values_at(ranks, out);
  EXPECT_TRUE(std::isnan(out[0]) && std::isnan(out[1]));
}

TEST(OrderStatisticsTest, SelectionAlongTheCallersPassesOrInBlocksFindsTheValuesOfASort) {
  for (const Lists& list : lists()) {
    const std::vector<double> sorted = sorted_finite(list.values);
    const std::vector<std::size_t> ranks = probe_ranks(sorted.size());
    // Unlike the selector, which is handed the raw list, the selection gets finite values only,
    // still in their original order.
    std::vector<double> finite;
    for (double v : list.values)
      if (std::isfinite(v)) finite.push_back(v);
    const double lo = *std::min_element(finite.begin(), finite.end());
    const double hi = *std::max_element(finite.begin(), finite.end());

    std::vector<double> out(ranks.size());
    std::vector<double> copy = finite;
    RankSelection selection(copy.size(), lo, hi, ranks);
    // The order is fixed: count every value, plan, then collect the same values again before
    // finish. When the selection is not bucketed the passes are left out and finish works from the
    // copy alone.
    if (selection.bucketed()) {
      for (double v : copy) selection.count(v);
      selection.plan();
      for (double v : copy) selection.collect(v);
    }
    selection.finish(copy, out.data());
    for (std::size_t i = 0; i < ranks.size(); ++i) {
      expect_same_bits(out[i], sorted[ranks[i]], list.name + " rank " + std::to_string(ranks[i]));
    }

    // Refilled so that this call starts from the original order, whatever the one before did to
    // the copy.
    copy = finite;
    values_at_ranks(copy, lo, hi, ranks, out.data());
    for (std::size_t i = 0; i < ranks.size(); ++i) {
      expect_same_bits(out[i], sorted[ranks[i]], list.name + " in one call, rank " + std::to_string(ranks[i]));
    }

    // The same with the passes in fixed blocks, on any number of threads.
    for (const std::size_t block : {std::size_t{1} << 13, std::size_t{1} << 15, std::size_t{1} << 20}) {
      for (const std::size_t threads : {1, 3, 0}) {
        parallel::thread_limit = threads;
        copy = finite;
        // Blocks of 8,192 cut 150,001 values into 19 pieces and blocks of 32,768 into 5, while
        // 1,048,576 takes the list whole. The answer may depend on neither the block size nor the
        // thread limit.
        values_at_ranks_in_blocks(copy, lo, hi, ranks, out.data(), block);
        for (std::size_t i = 0; i < ranks.size(); ++i) {
          expect_same_bits(out[i], sorted[ranks[i]],
                           list.name + " in blocks of " + std::to_string(block) + " on " + std::to_string(threads) +
                               " threads, rank " + std::to_string(ranks[i]));
        }
      }
    }
    parallel::thread_limit = 0;
  }
}

}  // namespace
}  // namespace morvantix::analysis
