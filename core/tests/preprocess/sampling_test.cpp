#include "core/preprocess/sampling.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/preprocess/splitmix64.hpp"

namespace morvantix::preprocess {
namespace {

using Rows = std::vector<std::uint64_t>;

TEST(SplitMix64Test, PublishedStream) {
  // The published SplitMix64 outputs for the initial state 0 (seed = the golden gamma).
  SplitMix64 g(SplitMix64::kGamma);
  EXPECT_EQ(g.next(), 0xe220a8397b1dcdafULL);
  EXPECT_EQ(g.next(), 0x6e789e6aa1b965f4ULL);
  EXPECT_EQ(g.next(), 0x06c45d188009454fULL);
  EXPECT_EQ(SplitMix64::unit(~std::uint64_t{0}), 1.0 - 0x1p-53);
  EXPECT_EQ(SplitMix64::unit(0x7ff), 0.0);
}

TEST(DeterministicSubsampleTest, WorkedExamples) {
  EXPECT_EQ(sampling::deterministic_subsample(10, 3, 42), (Rows{0, 3, 9}));
  EXPECT_EQ(sampling::deterministic_subsample(10, 3, 0), (Rows{1, 3, 5}));
  EXPECT_EQ(sampling::deterministic_subsample(20, 5, 42), (Rows{0, 3, 9, 14, 15}));
}

TEST(DeterministicSubsampleTest, SmallRequests) {
  EXPECT_EQ(sampling::deterministic_subsample(4, 4, 7), (Rows{0, 1, 2, 3}));
  EXPECT_EQ(sampling::deterministic_subsample(4, 100, 8), (Rows{0, 1, 2, 3}));
  EXPECT_TRUE(sampling::deterministic_subsample(5, 0, 42).empty());
  EXPECT_TRUE(sampling::deterministic_subsample(0, 0, 42).empty());
  EXPECT_TRUE(sampling::deterministic_subsample(0, 5, 42).empty());
}

TEST(DeterministicSubsampleTest, ExactSizeIncreasingAndRepeatable) {
  for (std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{42}, ~std::uint64_t{0}}) {
    for (std::uint64_t n : {std::uint64_t{2}, std::uint64_t{17}, std::uint64_t{1000}}) {
      for (std::uint64_t m : {std::uint64_t{1}, n / 2, n - 1}) {
        const Rows rows = sampling::deterministic_subsample(n, m, seed);
        ASSERT_EQ(rows.size(), m);
        for (std::size_t i = 1; i < rows.size(); ++i) ASSERT_LT(rows[i - 1], rows[i]);
        ASSERT_LT(rows.back(), n);
        EXPECT_EQ(rows, sampling::deterministic_subsample(n, m, seed));
      }
    }
  }
}

TEST(DeterministicSubsampleTest, RoughlyUniform) {
  // 100 draws of 100 of 1000 rows: each tenth of the rows holds about a tenth of the picks.
  std::vector<int> tenths(10, 0);
  for (std::uint64_t seed = 0; seed < 100; ++seed) {
    for (std::uint64_t row : sampling::deterministic_subsample(1000, 100, seed)) ++tenths[row / 100];
  }
  for (int count : tenths) EXPECT_NEAR(count, 1000, 150);
}

}  // namespace
}  // namespace morvantix::preprocess
