/*
 * Checks the pairwise comparisons that follow a group test, from the choice of method down to the
 * probability integrals beneath them. The first tests call the top-level function with a test
 * name, an optional method key and an optional control group, and look at refusals, defaults,
 * names and the rows returned. Later ones go to the parts directly: p value adjustment, the
 * studentized range, Dunnett's distribution and the quadrature. Where possible a result is also
 * compared with a simpler test that must agree with it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/analysis/group_tests.hpp"
#include "core/analysis/posthoc.hpp"
#include "core/analysis/posthoc_distributions.hpp"
#include "core/analysis/special_functions.hpp"
#include "core/tests/analysis/expect_relative.hpp"
#include "core/tests/analysis/reference_tables.hpp"

namespace morvantix::analysis::tests {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using testing::expect_relative;

std::vector<std::string> labels_for(std::size_t k) {
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < k; ++i) labels.push_back("G" + std::to_string(i + 1));
  return labels;
}

// Five finite values in each group, so the sizes are equal until a test puts a NaN in.
const std::vector<std::vector<double>> kThree{
    {1.0, 2.0, 3.0, 4.0, 5.0}, {2.5, 3.5, 4.5, 5.5, 6.5}, {6.0, 7.0, 8.0, 9.0, 9.5}};

TEST(PairwiseTest, Refusals) {
  const auto labels = labels_for(3);
  struct Case {
    const char* test;
    std::optional<std::string_view> key;
    std::optional<std::uint64_t> control;
    std::size_t groups;
    const char* message;
  };
  // Control groups are indexed from 0 but reported from 1, so index 3 is named as group 4. The
  // largest index must print as 2^64, which a 64-bit addition would wrap to 0. The welch case
  // gives neither key nor control, and its message shows that the default compares against group
  // 0.
  const Case cases[] = {
      {"ttest", std::nullopt, std::nullopt, 3, "Unknown test type for pairwise: ttest"},
      {"anova", "dunn", std::nullopt, 3, "Unknown post-hoc test: dunn"},
      {"anova", "dunn-holm", std::nullopt, 3, "Post-hoc test dunn-holm does not follow anova"},
      {"kruskal-wallis", "tukey", std::nullopt, 3, "Post-hoc test tukey does not follow kruskal-wallis"},
      {"anova", "dunnett", 3, 3, "Control group 4 does not exist"},
      {"welch", std::nullopt, std::nullopt, 0, "Control group 1 does not exist"},
      {"anova", "dunnett", std::numeric_limits<std::uint64_t>::max(), 3,
       "Control group 18446744073709551616 does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto r = pairwise_comparisons(c.test, c.key, c.control, std::span(kThree).first(c.groups), labels);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.message);
  }
  // Three groups with two labels must be refused, since rows take their names from the labels.
  const auto short_labels = labels_for(2);
  const auto r = pairwise_comparisons("anova", std::nullopt, std::nullopt, kThree, short_labels);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Pairwise comparisons need one label per group: 3 groups but 2 labels");
}

TEST(PairwiseTest, DefaultsAndMethodNames) {
  const auto labels = labels_for(3);
  const auto tukey = pairwise_comparisons("anova", std::nullopt, std::nullopt, kThree, labels);
  ASSERT_TRUE(tukey);
  EXPECT_EQ(tukey->method, "tukey_hsd");
  EXPECT_EQ(tukey->method_name, "Tukey's HSD");
  // Three groups give 3 * 2 / 2 = 3 pairs in the order (0, 1), (0, 2), (1, 2), so the last row is
  // G2 against G3.
  ASSERT_EQ(tukey->comparisons.size(), 3u);
  EXPECT_EQ(tukey->comparisons[2].group_a, "G2");
  EXPECT_EQ(tukey->comparisons[2].group_b_index, 2u);

  auto uneven = kThree;
  uneven[2][4] = kNaN;  // one NaN makes the sizes unequal
  // Sizes are counted without NaN: 5, 5 and 4 here. The same key therefore reports the
  // Tukey-Kramer form.
  EXPECT_EQ(pairwise_comparisons("t-test", "tukey", std::nullopt, uneven, labels)->method, "tukey_kramer");

  const auto dunn = pairwise_comparisons("mann-whitney", std::nullopt, std::nullopt, kThree, labels);
  ASSERT_TRUE(dunn);
  EXPECT_EQ(dunn->method, "dunn_bonferroni");
  EXPECT_EQ(dunn->method_name, "Dunn's test, Bonferroni-adjusted");

  // The keys use hyphens and the reported methods underscores. Some test names are also given
  // without their hyphen, and must be accepted that way.
  const struct {
    const char* test;
    const char* key;
    const char* method;
    const char* name;
  } names[] = {
      {"welch", "welch-bonferroni", "welch_bonferroni", "Pairwise Welch t-tests, Bonferroni-adjusted"},
      {"welch", "dunnett", "dunnett", "Dunnett's test, two-sided, each group vs the control group"},
      {"anova", "holm-sidak", "holm_sidak", "Holm-Šídák multiple comparisons (pooled-SD t-tests, step-down adjusted)"},
      {"anova", "fdr-bh", "fdr_bh", "Benjamini-Hochberg false discovery rate (pooled-SD t-tests)"},
      {"kruskalwallis", "dunn-holm", "dunn_holm", "Dunn's test, Holm-adjusted"},
      {"mannwhitney", "dunn-control", "dunn_control_bonferroni",
       "Dunn's test vs the control group, Bonferroni-adjusted"},
      {"kruskal-wallis", "mann-whitney-bonferroni", "mann_whitney_bonferroni",
       "Pairwise Mann-Whitney U tests, Bonferroni-adjusted"},
  };
  for (const auto& n : names) {
    const auto r = pairwise_comparisons(n.test, n.key, std::nullopt, kThree, labels);
    ASSERT_TRUE(r) << n.key;
    EXPECT_EQ(r->method, n.method);
    EXPECT_EQ(r->method_name, n.name);
    for (const auto& c : r->comparisons) {
      // The formatted text, the mark and the flag all follow the adjusted p value, never the raw
      // one, so a row cannot contradict itself.
      EXPECT_EQ(c.p_value_formatted, format_p_value(c.p_adjusted));
      EXPECT_EQ(c.significance, significance_mark(c.p_adjusted));
      EXPECT_EQ(c.significant, c.p_adjusted < 0.05);
      EXPECT_LE(c.p_adjusted, 1);
    }
  }
}

TEST(PairwiseTest, TukeyMatchesReference) {
  for (const auto& c : reference::kTukeyCases) {
    SCOPED_TRACE(c.name);
    const auto r = pairwise_comparisons("anova", "tukey", std::nullopt, c.groups, labels_for(c.groups.size()));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->comparisons.size(), c.q.size());
    for (std::size_t i = 0; i < c.q.size(); ++i) {
      expect_relative(r->comparisons[i].statistic, c.q[i], 1e-12);
      // The fixed part rules for small p: at p = 0.05 the allowance is 2e-7 + 5e-8 = 2.5e-7.
      EXPECT_NEAR(r->comparisons[i].p_value, c.p[i], 2e-7 + 1e-6 * c.p[i]);
      // The studentized range already accounts for the whole family of pairs, so no further
      // adjustment is applied.
      EXPECT_EQ(r->comparisons[i].p_adjusted, r->comparisons[i].p_value);
    }
  }
  // Identical means: q = 0 and p = 1.
  const std::vector<std::vector<double>> same{{1, 2, 3}, {3, 2, 1}};
  const auto r = pairwise_comparisons("anova", std::nullopt, std::nullopt, same, labels_for(2));
  EXPECT_EQ(r->comparisons[0].statistic, 0);
  EXPECT_EQ(r->comparisons[0].p_value, 1);
}

TEST(PairwiseTest, WelchBonferroniCountsEveryPair) {
  std::vector<std::vector<double>> groups = kThree;
  // Four groups make six pairs. The three that include this group have no variance to work with
  // and are left out of the rows.
  groups.push_back({4.0, kNaN});  // one finite value: the pairs with it give no result
  const auto r = pairwise_comparisons("welch", "welch-bonferroni", std::nullopt, groups, labels_for(4));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->comparisons.size(), 3u);
  const auto direct = welch_t_test(kThree[0], kThree[1], "G1", "G2");
  EXPECT_EQ(r->comparisons[0].statistic, direct->statistic);
  // The factor is 6, the number of pairs asked for, although only three rows come back; dropping
  // pairs must not make the others look more significant.
  EXPECT_EQ(r->comparisons[0].p_adjusted, std::min(direct->p_value * 6, 1.0));
  const auto mw = pairwise_comparisons("kruskal-wallis", "mann-whitney-bonferroni", std::nullopt, kThree,
                                       labels_for(3));
  // Row 1 is the pair (0, 2). The labels differ from those of the run above, which has no bearing
  // on the statistic.
  EXPECT_EQ(mw->comparisons[1].statistic, mann_whitney_u(kThree[0], kThree[2], "a", "b")->statistic);
}

TEST(PairwiseTest, DunnettAgainstTheControl) {
  const std::vector<std::vector<double>> four{
      {5.1, 4.9, 5.6, 5.0}, {6.2, 6.0, 5.8, 6.5, 6.1}, {5.0, 5.3, 4.8, 5.2}, {7.0, 7.4, 6.8, 7.1, 7.3, 6.9}};
  const auto r = pairwise_comparisons("anova", "dunnett", 2, four, labels_for(4));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->comparisons.size(), 3u);
  // The control, index 2, comes first in each row, and the other groups follow in their own order
  // with the control skipped.
  const std::uint64_t others[] = {0, 1, 3};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r->comparisons[i].group_a_index, 2u);
    EXPECT_EQ(r->comparisons[i].group_b_index, others[i]);
    EXPECT_EQ(r->comparisons[i].group_a, "G3");
    // Never below the single-comparison two-sided p value of the same t.
    const double single = std::min(2 * special::student_t_upper(std::abs(r->comparisons[i].statistic), 15), 1.0);
    EXPECT_GE(r->comparisons[i].p_value, single);
  }

  // Two groups: the pooled two-sided t-test.
  const std::vector<std::vector<double>> two{four[0], four[1]};
  // Without a control the first group is used. Although the test named is welch, Dunnett's method
  // pools the variance, so the plain pooled t-test is the right yardstick.
  const auto d = pairwise_comparisons("welch", "dunnett", std::nullopt, two, labels_for(2));
  ASSERT_EQ(d->comparisons.size(), 1u);
  const double mse = (0.29 + 0.268) / 7;  // within-group sums of squares over N - k
  // The statistic is the other group minus the control: 6.12 is the mean of the second group and
  // 5.15 that of the control, so a higher group gives a positive t.
  const double t = (6.12 - 5.15) / std::sqrt(mse * (1.0 / 5 + 1.0 / 4));
  EXPECT_NEAR(d->comparisons[0].statistic, t, 1e-12);
  EXPECT_NEAR(d->comparisons[0].p_value, 2 * special::student_t_upper(t, 7), 1e-15);
}

TEST(PairwiseTest, DunnMatchesReference) {
  for (const auto& c : reference::kDunnCases) {
    SCOPED_TRACE(c.name);
    const auto labels = labels_for(c.groups.size());
    const auto all = dunn_comparisons(c.groups, labels, PAdjustMethod::Bonferroni);
    ASSERT_EQ(all.size(), c.z.size());
    // Holm values come from the reference p values, so this loop also ties dunn_comparisons to
    // adjust_p_values, which has its own reference test below.
    const auto adjusted = adjust_p_values(c.p, PAdjustMethod::Holm);
    const auto holm = dunn_comparisons(c.groups, labels, PAdjustMethod::Holm);
    for (std::size_t i = 0; i < c.z.size(); ++i) {
      expect_relative(all[i].statistic, c.z[i], 1e-12);
      expect_relative(all[i].p_value, c.p[i], 1e-12);
      expect_relative(all[i].p_adjusted, std::min(c.p[i] * static_cast<double>(c.z.size()), 1.0), 1e-12);
      expect_relative(holm[i].p_adjusted, adjusted[i], 1e-12);
    }
  }
}

TEST(PairwiseTest, DunnAgainstTheControlTurnsThePairs) {
  const auto labels = labels_for(3);
  const auto all = dunn_comparisons(kThree, labels, PAdjustMethod::Bonferroni);
  // With control index 1 only the pairs (0, 1) and (1, 2) remain, rows 0 and 2 of the full list.
  const auto r = pairwise_comparisons("kruskal-wallis", "dunn-control", 1, kThree, labels);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->comparisons.size(), 2u);
  // Pair (0, 1) has the control second: its statistic keeps its sign; pair (1, 2) flips.
  EXPECT_EQ(r->comparisons[0].group_a_index, 1u);
  EXPECT_EQ(r->comparisons[0].group_b_index, 0u);
  EXPECT_EQ(r->comparisons[0].statistic, all[0].statistic);
  EXPECT_EQ(r->comparisons[1].group_b_index, 2u);
  EXPECT_EQ(r->comparisons[1].statistic, -all[2].statistic);
  // The adjustment is redone from the raw p value with a factor of 2, the comparisons against the
  // control, instead of the 3 used for all pairs.
  EXPECT_EQ(r->comparisons[1].p_adjusted, std::min(all[2].p_value * 2, 1.0));
}

TEST(PairwiseTest, ImpossibleMethodsGiveEmptyLists) {
  // The middle group has no finite value. That is not an error: the call succeeds and returns no
  // rows.
  const std::vector<std::vector<double>> with_empty{{1, 2, 3}, {kNaN}, {4, 5, 6}};
  for (const char* key : {"tukey", "dunnett", "holm-sidak", "fdr-bh"}) {
    const auto r = pairwise_comparisons("anova", key, std::nullopt, with_empty, labels_for(3));
    ASSERT_TRUE(r) << key;
    EXPECT_TRUE(r->comparisons.empty()) << key;
  }
  EXPECT_TRUE(pairwise_comparisons("kruskal-wallis", std::nullopt, std::nullopt, with_empty, labels_for(3))
                  ->comparisons.empty());
  // With every value tied, all ranks are equal and the rank variance is zero, so there is no z to
  // compute.
  const std::vector<std::vector<double>> tied{{2, 2}, {2, 2}};
  EXPECT_TRUE(
      pairwise_comparisons("kruskal-wallis", std::nullopt, std::nullopt, tied, labels_for(2))->comparisons.empty());
}

TEST(PairwiseTest, JsonForm) {
  const std::vector<std::vector<double>> two{{1, 2, 3, 4}, {3, 4, 5, 6, 9}};
  const std::vector<std::string> labels{"A", "B"};
  const auto r = pairwise_comparisons("anova", "fdr-bh", std::nullopt, two, labels);
  const std::string text = to_json(*r).dump();
  // The method name holds a closing parenthesis followed by a quote, which would end a plain raw
  // string, hence the j delimiter. Searching backwards from position 0 can only match at the
  // start, so this tests the prefix and leaves out the computed numbers.
  EXPECT_EQ(
      text.rfind(R"j({"method":"fdr_bh","method_name":"Benjamini-Hochberg false discovery rate (pooled-SD t-tests)",)j"
                 R"j("comparisons":[{"group_a":"A","group_b":"B","group_a_index":0,"group_b_index":1,"statistic":)j",
                 0),
      0u);
  // The pattern ends in an opening quote, so the mark must be written as a string and not as null.
  EXPECT_NE(text.find(R"("significance":")"), std::string::npos);
}

TEST(AdjustPValuesTest, MatchesReference) {
  for (const auto& c : reference::kAdjustCases) {
    const std::pair<PAdjustMethod, const std::vector<double>*> methods[] = {
        {PAdjustMethod::Bonferroni, &c.bonferroni},
        {PAdjustMethod::Holm, &c.holm},
        {PAdjustMethod::HolmSidak, &c.holm_sidak},
        {PAdjustMethod::BenjaminiHochberg, &c.fdr_bh},
    };
    for (const auto& [method, expected] : methods) {
      const auto adjusted = adjust_p_values(c.p, method);
      ASSERT_EQ(adjusted.size(), expected->size());
      for (std::size_t i = 0; i < adjusted.size(); ++i) expect_relative(adjusted[i], (*expected)[i], 1e-12);
    }
  }
  const std::vector<double> p{0.01, 0.04, 0.03};
  // Holm takes the values in ascending order: 0.01 * 3 = 0.03, 0.03 * 2 = 0.06 and 0.04 * 1 =
  // 0.04, the last raised to 0.06 so that the results never fall. They are returned in the order
  // of the input.
  EXPECT_EQ(adjust_p_values(p, PAdjustMethod::Holm), (std::vector<double>{0.03, 0.06, 0.06}));
  // Benjamini-Hochberg works down from the largest: 0.04 * 3 / 3 = 0.04, then 0.03 * 3 / 2 =
  // 0.045, which is lowered to 0.04, and 0.01 * 3 / 1 = 0.03.
  const auto bh = adjust_p_values(p, PAdjustMethod::BenjaminiHochberg);
  EXPECT_DOUBLE_EQ(bh[0], 0.03);
  EXPECT_DOUBLE_EQ(bh[1], 0.04);
  EXPECT_DOUBLE_EQ(bh[2], 0.04);
  EXPECT_TRUE(adjust_p_values({}, PAdjustMethod::Holm).empty());
}

TEST(StudentizedRangeTest, MatchesReference) {
  for (const auto& c : reference::kStudentizedRangeCases) {
    SCOPED_TRACE(c.q);
    EXPECT_NEAR(studentized_range_p(c.q, c.k, c.nu), c.p, 1e-8 + 1e-7 * c.p);
  }
  EXPECT_EQ(studentized_range_p(0, 3, 10), 1);
  EXPECT_EQ(studentized_range_p(kInf, 3, 10), 0);
  EXPECT_TRUE(std::isnan(studentized_range_p(kNaN, 3, 10)));
  // One degree of freedom gives NaN, not an estimate.
  EXPECT_TRUE(std::isnan(studentized_range_p(2, 3, 1)));
  // Beyond 25,000 degrees of freedom the infinite form is used.
  EXPECT_EQ(studentized_range_p(3.3, 3, 30000), 1 - range_probability(3.3, 3));
  // 3.877 is the tabulated 5 % point for three groups and 10 degrees of freedom.
  EXPECT_NEAR(studentized_range_p(3.877, 3, 10), 0.05, 1e-4);
  EXPECT_EQ(range_probability(16, 4), 1);
}

TEST(DunnettTest, MatchesReference) {
  for (const auto& c : reference::kDunnettCases) {
    SCOPED_TRACE(c.x);
    // At p = 0.05 the allowance is about 1e-7; the fixed 1e-9 matters only for very small p.
    EXPECT_NEAR(dunnett_p(c.x, c.lambda, c.nu), c.p, 2e-6 * c.p + 1e-9);
  }
}

TEST(DunnettTest, SingleComparisonIsTheTwoSidedT) {
  // With a single comparison the largest |t| is just |t|, so the value of lambda must have no
  // effect on the result.
  const std::vector<double> lambda{0.6};
  for (double nu : {3.0, 12.0, 80.0}) {
    for (double x : {0.4, 1.7, 3.2}) {
      EXPECT_NEAR(dunnett_p(x, lambda, nu), 2 * special::student_t_upper(x, nu), 1e-10) << nu << " " << x;
    }
  }
  // For one normal value P(|Z| <= x) is twice the lower tail minus 1, and first is the lower tail.
  EXPECT_NEAR(max_abs_normal_probability(1.3, lambda), 2 * normal_cdf(1.3).first - 1, 1e-13);
  EXPECT_EQ(max_abs_normal_probability(0, lambda), 0);
}

TEST(QuadratureTest, GaussKronrodAndAdaptive) {
  // The integral is (2^5 - (-1)^5) / 5 = 6.6. Both rules are exact for a polynomial of degree 4,
  // so the error estimate, taken from their difference, holds only rounding.
  const auto [estimate, error] = gauss_kronrod_15([](double x) { return x * x * x * x; }, -1, 2);
  EXPECT_NEAR(estimate, (32.0 + 1.0) / 5, 1e-13);
  EXPECT_LT(error, 1e-12);
  // Cutting the bell curve at 9 on each side loses less than 1e-18, so the value for the whole
  // line still serves as the reference.
  EXPECT_NEAR(integrate_adaptive([](double x) { return std::exp(-x * x / 2); }, -9, 9, 1e-14), std::sqrt(2 * M_PI),
              1e-13);
}

}  // namespace
}  // namespace morvantix::analysis::tests
