/*
 * Runs the paired t-test and the Wilcoxon signed-rank test on the same kind of input: two columns
 * matched by position. Reference tables fix the numbers, and small cases worked by hand fix how
 * zero differences and incomplete pairs are treated. The remaining tests cover the refusals, the
 * switch from the exact to the approximate Wilcoxon method, and the wording of the errors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/analysis/paired_tests.hpp"
#include "core/tests/analysis/expect_relative.hpp"
#include "core/tests/analysis/reference_tables.hpp"

namespace morvantix::analysis::tests {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using testing::expect_relative;

TEST(PairedTest, MatchesReference) {
  for (const auto& c : reference::kPairedCases) {
    SCOPED_TRACE(c.name);
    const auto t = paired_t_test(c.a, c.b, "a", "b");
    ASSERT_TRUE(t);
    expect_relative(t->statistic, c.t, 1e-12);
    expect_relative(t->p_value, c.t_p, 1e-10);
    EXPECT_EQ(*t->degrees_of_freedom, static_cast<double>(c.a.size() - 1));
    const auto w = wilcoxon_signed_rank(c.a, c.b, "a", "b");
    ASSERT_TRUE(w);
    // W+ is a sum of ranks, whole or half numbers that a double holds exactly, so no tolerance is
    // needed.
    EXPECT_EQ(w->statistic, c.w_plus);
    EXPECT_EQ(*w->method, c.w_method);
    expect_relative(w->p_value, c.w_p, 1e-10);
  }
}

TEST(PairedTest, SmallExactCases) {
  // Differences 1, 2, 3: W+ = 6 and p = 2 / 8; with an extra zero difference ranked first,
  // W+ = 9 and p is again 0.25.
  const std::vector<double> a{2, 4, 6};
  const std::vector<double> b{1, 2, 3};
  const auto w = wilcoxon_signed_rank(a, b, "a", "b");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->statistic, 6);
  EXPECT_DOUBLE_EQ(w->p_value, 0.25);
  const std::vector<double> a0{5, 2, 4, 6};
  const std::vector<double> b0{5, 1, 2, 3};
  // The zero difference takes rank 1 but adds nothing to W+, which becomes 2 + 3 + 4 = 9. It has
  // no sign to flip, so there are still 2^3 = 8 sign patterns.
  const auto w0 = wilcoxon_signed_rank(a0, b0, "a", "b");
  ASSERT_TRUE(w0);
  EXPECT_EQ(w0->statistic, 9);
  EXPECT_DOUBLE_EQ(w0->p_value, 0.25);
  EXPECT_EQ(w0->group_sizes, (std::vector<std::uint64_t>{4, 4}));
}

TEST(PairedTest, IncompletePairsAreDropped) {
  // Positions 0, 3 and 4 are complete in both columns, leaving means of (1 + 4 + 7) / 3 = 4 and
  // (1.5 + 3 + 5) / 3.
  const std::vector<double> a{1, 2, kNaN, 4, 7};
  const std::vector<double> b{1.5, kNaN, 3, 3, 5};
  const auto t = paired_t_test(a, b, "a", "b");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->group_sizes, (std::vector<std::uint64_t>{3, 3}));
  EXPECT_EQ(t->group_means, (std::vector<double>{4, 9.5 / 3}));
  EXPECT_EQ(t->test_name, "Paired t-test");
}

TEST(PairedTest, Refusals) {
  // The second column is all NaN, so these cases also show that raw lengths are compared before
  // incomplete pairs are dropped.
  const std::vector<double> ten(10, 1.0), nine(9, kNaN);
  EXPECT_EQ(paired_t_test(ten, nine, "x", "y").error(), PairedTestError(UnequalLengths{10, 9}));
  EXPECT_EQ(wilcoxon_signed_rank(ten, nine, "x", "y").error(), PairedTestError(UnequalLengths{10, 9}));

  // The error carries the number of pairs needed and the number found: the t-test needs two for a
  // spread, the Wilcoxon test only one.
  const std::vector<double> a1{1, kNaN}, b1{2, 3};
  EXPECT_EQ(paired_t_test(a1, b1, "x", "y").error(), PairedTestError(TooFewPairs{2, 1}));
  const std::vector<double> none_a{kNaN}, none_b{1};
  EXPECT_EQ(wilcoxon_signed_rank(none_a, none_b, "x", "y").error(), PairedTestError(TooFewPairs{1, 0}));

  const std::vector<double> a{3, 5, 9, 10}, minus_one{2, 4, 8, 9};
  EXPECT_EQ(paired_t_test(a, minus_one, "x", "y").error(), PairedTestError(NoSpread{}));
  // Differences equal up to rounding noise count as equal.
  const std::vector<double> c{0.3, 0.7, 1.1, 2.9};
  std::vector<double> c_minus;
  // Subtracting 0.1 rounds differently for each value, so the differences are not all the same
  // double; an exact test for zero spread would miss this.
  for (double v : c) c_minus.push_back(v - 0.1);
  EXPECT_EQ(paired_t_test(c, c_minus, "x", "y").error(), PairedTestError(NoSpread{}));

  EXPECT_EQ(wilcoxon_signed_rank(a, a, "x", "y").error(), PairedTestError(AllZeroDifferences{}));
}

TEST(PairedTest, ExactBelowFiftyPairs) {
  // Only five of the 50 differences are nonzero, so the switch must go by the number of pairs and
  // not by the number of nonzero differences. Removing one pair leaves 49 and brings back the
  // exact method.
  std::vector<double> a, b;
  for (int i = 0; i < 50; ++i) {
    a.push_back(i);
    b.push_back(i < 45 ? i : i - 1.0);  // mostly zero differences
  }
  EXPECT_EQ(*wilcoxon_signed_rank(a, b, "x", "y")->method, "normal_approximation");
  a.pop_back();
  b.pop_back();
  EXPECT_EQ(*wilcoxon_signed_rank(a, b, "x", "y")->method, "exact");
}

TEST(PairedTest, ErrorMessages) {
  EXPECT_EQ(paired_test_error_message(UnequalLengths{10, 9}, "Day 0", "Day 7"),
            "A paired test needs the same number of values in both groups: 'Day 0' has 10, 'Day 7' has 9");
  EXPECT_EQ(paired_test_error_message(TooFewPairs{1, 0}, "a", "b"),
            "A paired test needs at least 1 complete pairs; 0 found");
  EXPECT_EQ(
      paired_test_error_message(NoSpread{}, "a", "b"),
      "Every pair differs by the same amount, so the paired t-test is undefined (the differences have no spread)");
  EXPECT_EQ(paired_test_error_message(AllZeroDifferences{}, "a", "b"),
            "Every pair has a difference of zero, so the Wilcoxon test has nothing to rank");
}

}  // namespace
}  // namespace morvantix::analysis::tests
