/*
 * Checks the group comparisons: Welch and Mann-Whitney for two groups, ANOVA and Kruskal-Wallis
 * for several, with the ranking and p-value text beside them. Statistics and p-values are compared
 * with reference tables, mostly by relative tolerance. Hand-made groups then cover the cases in
 * which a test must return no result, because variation or finite values are lacking.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/analysis/group_tests.hpp"
#include "core/tests/analysis/expect_relative.hpp"
#include "core/tests/analysis/reference_tables.hpp"

namespace morvantix::analysis::tests {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using testing::expect_relative;

TEST(PValueTextTest, OneRuleForEveryPValue) {
  struct Case {
    double p;
    const char* text;
    const char* mark;
  };
  // The limits are strict, so 0.0001 gets three stars and 0.05 gets none. Text has four decimals
  // below 0.001 and three from there on. The mark follows the unrounded value: 0.0499 reads 0.050
  // but keeps its star, and 0.00099996 reads 0.0010 but keeps three.
  const Case cases[] = {
      {0.00005, "< 0.0001", "****"}, {0.0001, "0.0001", "***"},     {0.00042, "0.0004", "***"}, {0.001, "0.001", "**"},
      {0.0123, "0.012", "*"},        {0.0499, "0.050", "*"},        {0.05, "0.050", "ns"},      {1, "1.000", "ns"},
      {kNaN, "NaN", "ns"},           {0.00099996, "0.0010", "***"}, {0.0, "< 0.0001", "****"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    EXPECT_EQ(format_p_value(c.p), c.text);
    EXPECT_EQ(significance_mark(c.p), c.mark);
  }
}

TEST(AverageRanksTest, TiesShareTheirMeanRank) {
  const std::vector<double> v{3, 1, 3, 2, 3, 1};
  const Ranks r = average_ranks(v);
  // Sorted, the values are 1, 1, 2, 3, 3, 3. The ones share (1 + 2) / 2 = 1.5 and the threes (4 +
  // 5 + 6) / 3 = 5. Tie sizes are listed by rising value and leave out the single 2.
  EXPECT_EQ(r.ranks, (std::vector<double>{5, 1.5, 5, 3, 5, 1.5}));
  EXPECT_EQ(r.tie_sizes, (std::vector<std::uint64_t>{2, 3}));
  EXPECT_EQ(finite_values(std::vector<double>{1, kNaN, -kInf, 2}), (std::vector<double>{1, 2}));
}

TEST(TwoGroupTest, MatchesReference) {
  for (const auto& c : reference::kTwoGroupCases) {
    SCOPED_TRACE(c.name);
    const auto w = welch_t_test(c.a, c.b, "a", "b");
    ASSERT_TRUE(w);
    expect_relative(w->statistic, c.welch_t, 1e-12);
    expect_relative(*w->degrees_of_freedom, c.welch_df, 1e-12);
    expect_relative(w->p_value, c.welch_p, 1e-10);
    const auto m = mann_whitney_u(c.a, c.b, "a", "b");
    ASSERT_TRUE(m);
    // Ranks are multiples of one half, which doubles hold exactly, so U needs no tolerance.
    EXPECT_EQ(m->statistic, c.mw_u);
    EXPECT_EQ(*m->method, c.mw_method);
    expect_relative(m->p_value, c.mw_p, 1e-10);
    EXPECT_EQ(m->significant, m->p_value < 0.05);
  }
}

TEST(TwoGroupTest, ResultRecord) {
  const std::vector<double> a{1, 2, 3, kNaN};
  const std::vector<double> b{4, 5, 6, kInf};
  const auto w = welch_t_test(a, b, "left", "right");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->test_name, "Welch's t-test");
  EXPECT_EQ(w->group_labels, (std::vector<std::string>{"left", "right"}));
  // The NaN and the infinity are dropped before anything is counted, leaving three values on each
  // side.
  EXPECT_EQ(w->group_sizes, (std::vector<std::uint64_t>{3, 3}));
  EXPECT_EQ(w->group_means, (std::vector<double>{2, 5}));
  // The sign follows the argument order, first mean minus second: 2 - 5 is negative.
  EXPECT_LT(w->statistic, 0);
  EXPECT_FALSE(w->method);
  // Fixed numbers replace the computed ones so that the JSON text does not depend on their last
  // digits. The degrees of freedom stay 4.0, as two groups of three with equal variance give 3 + 3
  // - 2.
  TestResult shown = *w;
  shown.statistic = -3.5;
  shown.p_value = 0.021;
  EXPECT_EQ(to_json(shown).dump(),
            R"({"test_name":"Welch's t-test","statistic":-3.5,"p_value":0.021,)"
            R"("p_value_formatted":"","significance":"","degrees_of_freedom":4.0,)"
            R"("denominator_degrees_of_freedom":null,"method":null,"significant":true,"group_labels":["left","right"],)"
            R"("group_sizes":[3,3],"group_means":[2.0,5.0],"group_std_devs":[],"group_medians":[],"normality":[],)"
            R"("difference":null})");

  // Mann-Whitney {1, 2, 3} against {4, 5, 6}: U = 0 and the exact p is 2 / 20.
  const auto m = mann_whitney_u(a, b, "left", "right");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->test_name, "Mann-Whitney U");
  EXPECT_EQ(m->statistic, 0);
  // Three of six ranks can be chosen in 20 ways, and only the two complete separations are this
  // extreme.
  EXPECT_DOUBLE_EQ(m->p_value, 0.1);
  EXPECT_FALSE(m->degrees_of_freedom);
}

TEST(TwoGroupTest, DegenerateGroups) {
  const std::vector<double> constant{5, 5, 5, 5};
  const std::vector<double> varying{1, 2, 4, 8, 9};
  const auto w = welch_t_test(constant, varying, "c", "v");
  ASSERT_TRUE(w);
  EXPECT_DOUBLE_EQ(*w->degrees_of_freedom, 4);  // the size of the varying group minus one
  // With no variance in either group the standard error is zero and t is undefined.
  EXPECT_FALSE(welch_t_test(constant, constant, "c", "c"));
  const std::vector<double> one{1, kNaN};
  // One finite value remains, too few for a variance.
  EXPECT_FALSE(welch_t_test(one, varying, "o", "v"));

  const std::vector<double> only_nan{kNaN, kInf};
  EXPECT_FALSE(mann_whitney_u(only_nan, varying, "n", "v"));
  // Every value equal: the exact branch gives p = 1, the normal branch no result.
  const auto tied = mann_whitney_u(constant, constant, "a", "b");
  ASSERT_TRUE(tied);
  EXPECT_EQ(tied->p_value, 1);
  const std::vector<double> fifty(50, 5.0);
  EXPECT_FALSE(mann_whitney_u(fifty, constant, "a", "b"));
  std::vector<double> big;
  for (int i = 0; i < 50; ++i) big.push_back(i);
  // Size selects the approximation here, not ties: the fully tied small groups above still take
  // the exact branch.
  EXPECT_EQ(*mann_whitney_u(big, varying, "a", "b")->method, "normal_approximation");
}

TEST(MultiGroupTest, MatchesReference) {
  for (const auto& c : reference::kMultiGroupCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> labels(c.groups.size(), "g");
    const auto f = one_way_anova(c.groups, labels);
    ASSERT_TRUE(f);
    expect_relative(f->statistic, c.anova_f, 1e-12);
    expect_relative(f->p_value, c.anova_p, 1e-10);
    EXPECT_EQ(*f->degrees_of_freedom, static_cast<double>(c.groups.size() - 1));
    const auto h = kruskal_wallis(c.groups, labels);
    ASSERT_TRUE(h);
    expect_relative(h->statistic, c.kruskal_h, 1e-12);
    expect_relative(h->p_value, c.kruskal_p, 1e-10);
  }
}

TEST(MultiGroupTest, NoResultCases) {
  const std::vector<std::string> labels{"a", "b", "c"};
  // The second group keeps one finite value after the NaN is dropped, and ANOVA gives no result
  // for it.
  const std::vector<std::vector<double>> single_value{{1, 2, 3}, {4, kNaN}, {5, 6}};
  EXPECT_FALSE(one_way_anova(single_value, labels));
  // The means differ, but the variance within groups is zero and F would divide by it.
  const std::vector<std::vector<double>> constant{{2, 2}, {3, 3}, {4, 4}};
  EXPECT_FALSE(one_way_anova(constant, labels));
  const std::vector<std::vector<double>> one_group{{1, 2, 3}};
  EXPECT_FALSE(one_way_anova(one_group, labels));
  EXPECT_FALSE(kruskal_wallis(one_group, labels));
  // All six values tie, so the tie correction 1 - (216 - 6) / (216 - 6) is zero and H cannot be
  // scaled.
  const std::vector<std::vector<double>> tied{{7, 7}, {7}, {7, 7, 7}};
  EXPECT_FALSE(kruskal_wallis(tied, labels));
  const std::vector<std::vector<double>> empty_group{{1, 2}, {}, {3}};
  EXPECT_FALSE(kruskal_wallis(empty_group, labels));

  const std::vector<std::vector<double>> ok{{1, 2, 3}, {4, 5, 7}, {6, 8, 9}};
  const auto f = one_way_anova(ok, labels);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->test_name, "One-way ANOVA");
  // Nine values less three groups.
  EXPECT_EQ(*f->denominator_degrees_of_freedom, 6);
  EXPECT_EQ(kruskal_wallis(ok, labels)->test_name, "Kruskal-Wallis");
}

}  // namespace
}  // namespace morvantix::analysis::tests
