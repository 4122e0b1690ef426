// The radix sort of event values: the order of a comparison sort on the total order of doubles
// (-0 before +0), every NaN after the numbers, for short and long lists, lists whose values share
// most of their digits and lists holding infinities and subnormal numbers; the same order and the
// same quantiles when threads share the work, on any number of threads.

#include "core/common/sort_values.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/common/parallel.hpp"

namespace morvantix {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<std::uint64_t> bit_patterns(const std::vector<double>& values) {
  std::vector<std::uint64_t> out;
  for (const double v : values) out.push_back(std::bit_cast<std::uint64_t>(v));
  return out;
}

void expect_total_order_sort(std::vector<double> values) {
  std::vector<double> expected;
  std::size_t nans = 0;
  for (const double v : values) {
    if (std::isnan(v)) ++nans;
    else expected.push_back(v);
  }
  std::sort(expected.begin(), expected.end(),
            [](double a, double b) { return a < b || (a == b && std::signbit(a) && !std::signbit(b)); });
  sort_nan_last_radix(values);
  ASSERT_EQ(values.size(), expected.size() + nans);
  const std::vector<double> numbers(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(expected.size()));
  EXPECT_EQ(bit_patterns(numbers), bit_patterns(expected));
  for (std::size_t i = expected.size(); i < values.size(); ++i) EXPECT_TRUE(std::isnan(values[i])) << i;
}

TEST(SortValues, RadixSortMatchesTheTotalOrder) {
  std::uint64_t state = 7;
  auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state;
  };
  auto uniform = [&] { return static_cast<double>(next() >> 11) / 9007199254740992.0; };
  const std::vector<double> special{0.0,
                                    -0.0,
                                    kInf,
                                    -kInf,
                                    kNaN,
                                    -kNaN,
                                    5e-324,
                                    -5e-324,
                                    2.2e-308,
                                    -1.0,
                                    1.0,
                                    std::numeric_limits<double>::max(),
                                    -std::numeric_limits<double>::max()};
  for (const std::size_t n : {0, 1, 3, 511, 512, 5000, 70000}) {
    std::vector<double> mixed, narrow, bits;
    for (std::size_t i = 0; i < n; ++i) {
      mixed.push_back(i % 17 == 0 ? special[(i / 17) % special.size()] : (uniform() - 0.3) * 1e6);
      narrow.push_back(1000 + std::floor(uniform() * 8) * 0.25);  // few distinct values, shared high digits
      bits.push_back(std::bit_cast<double>(next()));              // every exponent, NaNs of both signs
    }
    SCOPED_TRACE(n);
    expect_total_order_sort(mixed);
    expect_total_order_sort(narrow);
    expect_total_order_sort(bits);
  }
}

// Lists for the parallel forms: every kind of value mixed, few distinct values (ranges of one
// key), random bit patterns with NaNs of both signs, a single value repeated, values sorted in
// reverse (every range drawn from one end), and a list too short to share out.
std::vector<std::pair<std::string, std::vector<double>>> lists() {
  std::uint64_t state = 11;
  auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state;
  };
  auto uniform = [&] { return static_cast<double>(next() >> 11) / 9007199254740992.0; };
  const std::vector<double> special{0.0, -0.0, kInf, -kInf, kNaN, -kNaN, 5e-324, -5e-324, -1.0, 1.0};
  std::vector<std::pair<std::string, std::vector<double>>> out(5);
  out[0].first = "mixed", out[1].first = "few distinct", out[2].first = "bit patterns";
  out[3].first = "one value", out[4].first = "descending";
  for (std::size_t i = 0; i < 200003; ++i) {
    out[0].second.push_back(i % 13 == 0 ? special[(i / 13) % special.size()] : (uniform() - 0.3) * 1e6);
    out[1].second.push_back(i % 3 == 0 ? -0.0 : std::floor(uniform() * 4) * 0.5);
    out[2].second.push_back(std::bit_cast<double>(next()));
    out[3].second.push_back(2.5);
    out[4].second.push_back(1e5 - static_cast<double>(i));
  }
  out.emplace_back("short", std::vector<double>(out[0].second.begin(), out[0].second.begin() + 3001));
  return out;
}

TEST(SortValues, ParallelRadixSortAndSelectionGiveTheSerialBits) {
  for (const auto& [name, values] : lists()) {
    SCOPED_TRACE(name);
    std::vector<double> sorted = values;
    sort_nan_last_radix(sorted);
    const auto numbers = static_cast<std::size_t>(
        std::find_if(sorted.begin(), sorted.end(), [](double v) { return std::isnan(v); }) - sorted.begin());
    std::vector<std::uint64_t> want = bit_patterns(sorted);
    want.resize(numbers);
    for (const std::size_t threads : {1, 3, 0}) {
      parallel::thread_limit = threads;
      std::vector<double> got = values;
      sort_nan_last_radix_parallel(got);
      std::vector<std::uint64_t> bits = bit_patterns(got);
      bits.resize(numbers);
      EXPECT_EQ(bits, want) << threads << " threads";
      EXPECT_TRUE(std::all_of(got.begin() + static_cast<std::ptrdiff_t>(numbers), got.end(),
                              [](double v) { return std::isnan(v); }));
      for (const double q : {0.0, 1e-6, 0.25, 0.5, 0.8, 0.999999, 1.0}) {
        const double quantile = interpolated_by_parallel_selection(values, q);
        const double expected = quantiles::interpolated(sorted, q);
        if (std::isnan(expected)) {
          EXPECT_TRUE(std::isnan(quantile)) << q;
        } else {
          EXPECT_EQ(std::bit_cast<std::uint64_t>(quantile), std::bit_cast<std::uint64_t>(expected))
              << q << ", " << threads << " threads";
        }
      }
    }
    parallel::thread_limit = 0;
  }
  EXPECT_TRUE(std::isnan(interpolated_by_parallel_selection({}, 0.5)));
}

// A quantile between the last value of one run of equal values and the first of the next takes
// its two ranks from different ranges of the dealt values: every such pair of ranks in a list of
// few distinct values, on one thread, three and all cores.
TEST(SortValues, SelectionWhoseTwoRanksLieInDifferentRangesGivesTheSerialBits) {
  const auto all = lists();
  const std::vector<double>& values = all[1].second;  // few distinct values
  std::vector<double> sorted = values;
  sort_nan_last_radix(sorted);
  const double last = static_cast<double>(sorted.size() - 1);
  std::vector<double> between;
  for (std::size_t k = 1; k < sorted.size(); ++k) {
    if (std::bit_cast<std::uint64_t>(sorted[k - 1]) != std::bit_cast<std::uint64_t>(sorted[k])) {
      between.push_back((static_cast<double>(k) - 0.5) / last);
    }
  }
  ASSERT_GE(between.size(), 4u);
  for (const std::size_t threads : {1, 3, 0}) {
    parallel::thread_limit = threads;
    for (const double q : between) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(interpolated_by_parallel_selection(values, q)),
                std::bit_cast<std::uint64_t>(quantiles::interpolated(sorted, q)))
          << q << ", " << threads << " threads";
    }
  }
  parallel::thread_limit = 0;
}

// Pairs (as the gate outlines sort their points) come out of the shared sort as std::sort puts
// them, on one thread, three and all cores, for lists shorter and longer than a parallel block,
// with many repeated points.
TEST(SortValues, SharedSortOfPairsGivesTheSerialOrder) {
  for (const std::size_t n : {std::size_t{5}, parallel::kMinParallelSize + 7, 4 * parallel::kMinParallelSize + 1}) {
    std::vector<std::pair<double, double>> points(n);
    std::uint64_t s = 3;
    for (auto& p : points) {
      s = s * 6364136223846793005ULL + 1442695040888963407ULL;
      p = {static_cast<double>((s >> 33) % 997) * 0.5, static_cast<double>((s >> 13) % 13)};
    }
    auto want = points;
    std::sort(want.begin(), want.end());
    for (const std::size_t threads : {1, 3, 0}) {
      parallel::thread_limit = threads;
      auto got = points;
      sort_parallel(std::span<std::pair<double, double>>(got), std::less<std::pair<double, double>>{});
      EXPECT_EQ(got, want) << n << " points, " << threads << " threads";
    }
    parallel::thread_limit = 0;
  }
}

}  // namespace
}  // namespace morvantix
