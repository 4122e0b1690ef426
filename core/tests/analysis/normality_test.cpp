/*
 * Checks the normal distribution functions and the Shapiro-Wilk test against stored reference
 * tables and hand-worked cases. The same helper judges lower tail, upper tail and quantile by
 * relative error, so tiny tail values must be right in their digits and not merely close to zero.
 * The Shapiro-Wilk tests then go through results, refusals, rescaling and the smallest samples,
 * and the last test follows a group through to its JSON form.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/analysis/normality.hpp"
#include "core/tests/analysis/reference_tables.hpp"

namespace morvantix::analysis {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Relative tolerance; subnormal results carry fewer significant bits.
void expect_relative(double actual, double expected, double tolerance) {
  // An expected value of 0 also takes this branch, where one smallest subnormal step is allowed; a
  // purely relative bound would allow nothing.
  const bool subnormal = std::abs(expected) < std::numeric_limits<double>::min();
  const double allowed = subnormal ? 1e-3 * std::abs(expected) + std::numeric_limits<double>::denorm_min()
                                   : tolerance * std::abs(expected);
  // A NaN result fails here, because a comparison with NaN is false.
  EXPECT_LE(std::abs(actual - expected), allowed) << actual << " vs " << expected;
}

TEST(NormalCdfTest, MatchesReference) {
  for (const auto& c : reference::kNormalCases) {
    SCOPED_TRACE(c.x);
    const auto [lower, upper] = tests::normal_cdf(c.x);
    expect_relative(lower, c.lower, 1e-14);
    expect_relative(upper, c.upper, 1e-14);
  }
}

TEST(NormalCdfTest, SpecialValues) {
  EXPECT_EQ(tests::normal_cdf(0), std::make_pair(0.5, 0.5));
  EXPECT_EQ(tests::normal_cdf(kInf), std::make_pair(1.0, 0.0));
  EXPECT_EQ(tests::normal_cdf(-kInf), std::make_pair(0.0, 1.0));
  const auto nan = tests::normal_cdf(kNaN);
  EXPECT_TRUE(std::isnan(nan.first) && std::isnan(nan.second));
  EXPECT_NEAR(tests::normal_cdf(1.96).second, 0.0249979, 1e-7);
  EXPECT_NEAR(tests::normal_cdf(10).second, 7.62e-24, 0.01e-24);  // the far tail keeps its digits
}

TEST(InverseNormalTest, MatchesReference) {
  for (const auto& c : reference::kInverseNormalCases) {
    SCOPED_TRACE(c.p);
    const double z = normality::inverse_normal(c.p);
    if (c.z == 0) {
      EXPECT_EQ(z, 0);
    } else {
      expect_relative(z, c.z, 1e-15);
    }
  }
  EXPECT_TRUE(std::isnan(normality::inverse_normal(1.5)));
  EXPECT_EQ(normality::inverse_normal(0), -kInf);
}

TEST(ShapiroWilkTest, MatchesReference) {
  // The reference routine works in single precision, hence the tolerances.
  for (const auto& c : reference::kShapiroCases) {
    SCOPED_TRACE(c.name);
    const auto r = normality::shapiro_wilk(c.values);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->n, c.values.size());
    EXPECT_NEAR(r->w, c.w, 2e-6);
    // The relative bound gives way to the fixed 1e-7 below p = 0.001; at p = 0.05 the allowance is
    // 5e-6.
    EXPECT_NEAR(r->p_value, c.p, std::max(1e-4 * c.p, 1e-7));
  }
}

TEST(ShapiroWilkTest, Refusals) {
  using normality::NormalityRefusal;
  struct Case {
    std::vector<double> values;
    NormalityRefusal refusal;
  };
  std::vector<double> many(5001);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = std::sin(static_cast<double>(i));
  // NaN is dropped before counting: the first case keeps two values and is too few, while the last
  // keeps three equal ones, enough to count but without spread.
  const Case cases[] = {
      {{1, 2, kNaN, kNaN}, NormalityRefusal::TooFew},
      {{}, NormalityRefusal::TooFew},
      {many, NormalityRefusal::TooMany},
      {{4, 4, 4, kNaN}, NormalityRefusal::Identical},
  };
  for (const Case& c : cases) {
    const auto r = normality::shapiro_wilk(c.values);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.refusal);
  }
  many.pop_back();
  EXPECT_TRUE(normality::shapiro_wilk(many));  // exactly 5000 values are tested
}

TEST(ShapiroWilkTest, TinyScaleIsRescaled) {
  std::vector<double> tiny, unit;
  std::mt19937_64 gen(2);
  std::normal_distribution<double> dist(0, 1);
  for (int i = 0; i < 20; ++i) {
    const double z = dist(gen);
    unit.push_back(z);
    // W does not change under a shift or a positive scale. Doubles near 1e-20 lie about 1e-36
    // apart, so steps of 1e-25 keep some eleven digits of z and both samples should give the same
    // W.
    tiny.push_back(1e-20 + 1e-25 * z);
  }
  const auto a = normality::shapiro_wilk(tiny);
  const auto b = normality::shapiro_wilk(unit);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_NEAR(a->w, b->w, 1e-6);
}

TEST(ShapiroWilkTest, SmallSampleTails) {
  // n = 3 at the minimum W of 0.75: p is exactly 0.
  const std::vector<double> three{0, 0, 1};
  // The squared weighted range is (1 / sqrt 2)^2 = 0.5 and the sum of squares about the mean is 2
  // / 3, so W = 0.5 / (2 / 3) = 0.75.
  const auto r = normality::shapiro_wilk(three);
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->w, 0.75, 1e-12);
  EXPECT_EQ(r->p_value, 0);
  const std::vector<double> linear{1, 2, 3};
  EXPECT_NEAR(normality::shapiro_wilk(linear)->w, 1, 1e-15);
}

TEST(NormalityCheckTest, JsonForm) {
  // The NaN is not counted, so n is 2, and the refused fields are written as null instead of being
  // left out.
  const std::vector<double> values{1, 2, kNaN};
  const auto refused = normality::check_group("A", values);
  EXPECT_EQ(normality::to_json(refused).dump(),
            R"({"label":"A","n":2,"w":null,"p_value":null,"p_value_formatted":null,"refusal":"too_few"})");
  const std::vector<double> ok{2.1, 3.3, 3.9, 8.0};
  const auto checked = normality::check_group("B", ok);
  ASSERT_TRUE(checked.p_value_formatted);
  EXPECT_EQ(checked.n, 4u);
  EXPECT_FALSE(checked.refusal);
  EXPECT_TRUE(normality::to_json(checked)["refusal"].is_null());
}

}  // namespace
}  // namespace morvantix::analysis
