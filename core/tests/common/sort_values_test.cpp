// The radix sort of event values: the order of a comparison sort on the total order of doubles
// (-0 before +0), every NaN after the numbers, for short and long lists, lists whose values share
// most of their digits and lists holding infinities and subnormal numbers.

#include "core/common/sort_values.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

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
  const std::vector<double> special{0.0, -0.0, kInf, -kInf, kNaN, -kNaN, 5e-324, -5e-324, 2.2e-308,
                                    -1.0, 1.0, std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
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

}  // namespace
}  // namespace morvantix
