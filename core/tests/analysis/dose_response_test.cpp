/*
 * Checks the four-parameter logistic fit from its main entry point down to the solver for the
 * normal equations. Most curves are generated by logistic4_value from chosen parameters, so the
 * fit must return those numbers; others come from the reference tables or are built to hit an edge
 * case. Results are read both as the returned record and as its JSON form. The tests share only
 * constants and that generator, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/analysis/dose_response.hpp"
#include "core/tests/analysis/reference_tables.hpp"

namespace morvantix::analysis::dose_response {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// At c equal to the EC50 the exponent is 0 and the result lies halfway: bottom 2 and top 50 give
// 26. A positive hill rises from bottom to top with c, a negative one falls. c must be above zero
// because of the logarithm.
double logistic4_value(double c, double bottom, double top, double log_ec50, double hill) {
  return bottom + (top - bottom) / (1 + std::pow(10.0, (log_ec50 - std::log10(c)) * hill));
}

TEST(DoseResponseTest, MatchesReferenceFits) {
  for (const auto& c : reference::kDoseCases) {
    SCOPED_TRACE(c.name);
    const auto fit = fit_dose_response(c.concentrations, c.responses, std::nullopt);
    ASSERT_TRUE(fit);
    EXPECT_TRUE(fit->converged);
    const double estimates[] = {fit->bottom, fit->top, fit->log_ec50, fit->hill_slope};
    // Adding 1 keeps the tolerance usable for a parameter near zero, such as a log_ec50 of 0,
    // which may still differ by 1e-6; a parameter of 99 may differ by 1e-4.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(estimates[k], c.parameters[k], 1e-6 * (1 + std::abs(c.parameters[k])));
    EXPECT_NEAR(fit->r_squared, c.r_squared, 1e-9);
    EXPECT_DOUBLE_EQ(fit->ec50, std::pow(10.0, fit->log_ec50));
    ASSERT_TRUE(fit->confidence_intervals);
    const auto& ci = *fit->confidence_intervals;
    // Each of the four fitted parameters uses up one degree of freedom.
    EXPECT_EQ(ci.degrees_of_freedom, c.concentrations.size() - 4);
    EXPECT_NEAR(ci.t_critical, c.t_critical, 1e-12);
    const ParameterInterval* intervals[] = {&ci.bottom, &ci.top, &ci.log_ec50, &ci.hill_slope};
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(intervals[k]->std_error, c.std_errors[k], 1e-5 * c.std_errors[k]);
      // Subtracting value from the upper bound loses digits when the value is large, so the
      // tolerance grows with the value and not with the width of the interval.
      EXPECT_NEAR(intervals[k]->ci_upper - intervals[k]->value, ci.t_critical * intervals[k]->std_error,
                  1e-13 * (1 + std::abs(intervals[k]->value)));
    }
    // The EC50 bounds are the log bounds raised to powers of ten, so they are not symmetric: a log
    // interval of -1 to 1 becomes 0.1 to 10 around 1.
    EXPECT_DOUBLE_EQ(ci.ec50.lower, std::pow(10.0, fit->log_ec50 - ci.t_critical * ci.log_ec50.std_error));
    EXPECT_FALSE(fit->ci_unavailable);
  }
}

TEST(DoseResponseTest, InputChecks) {
  const std::vector<double> three{1, 2, 3};
  const std::vector<double> four{1, 2, 3, 4};
  EXPECT_EQ(fit_dose_response(three, four, std::nullopt).error(), "Concentrations and responses must have same length");
  // The lengths match, but 0 has no logarithm and NaN is not finite, so only two of the four
  // points count towards the minimum.
  const std::vector<double> conc{1, 2, 0, kNaN};
  EXPECT_EQ(fit_dose_response(conc, four, std::nullopt).error(), "Need at least 4 data points for curve fitting");
}

TEST(DoseResponseTest, ExcludedPointsKeepTheirPlace) {
  std::vector<double> conc{kNaN, 0.01, 0.1, 0.0, 1, 10, -0.0, 100, 1000, 5000};
  std::vector<double> resp;
  // Positions without a usable concentration get a finite 7, so it is their concentration alone
  // that excludes them.
  for (double c : conc) resp.push_back(std::isfinite(c) && c > 0 ? logistic4_value(c, 2, 50, 0.5, 1.2) : 7);
  resp[9] = kInf;
  const auto fit = fit_dose_response(conc, resp, "positive");
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->n_points, 6u);
  ASSERT_EQ(fit->excluded.size(), 4u);
  EXPECT_EQ(fit->excluded[0].index, 0u);
  EXPECT_FALSE(fit->excluded[0].concentration);
  EXPECT_EQ(fit->excluded[0].reason, "non_finite");
  EXPECT_EQ(fit->excluded[1].reason, "non_positive_concentration");
  EXPECT_EQ(*fit->excluded[2].concentration, 0.0);
  // -0.0 compares equal to 0.0, so only signbit shows that the original value was kept.
  EXPECT_TRUE(std::signbit(*fit->excluded[2].concentration));
  EXPECT_EQ(fit->excluded[3].index, 9u);
  EXPECT_EQ(*fit->excluded[3].concentration, 5000);
  EXPECT_EQ(fit->excluded[3].reason, "non_finite");
  // Fitted values and residuals stay aligned with the input, with empty entries at excluded
  // positions; packing them would shift every later point.
  ASSERT_EQ(fit->fitted_y.size(), conc.size());
  EXPECT_FALSE(fit->fitted_y[0]);
  EXPECT_FALSE(fit->residuals[6]);
  EXPECT_NEAR(*fit->fitted_y[4], resp[4], 1e-6);
  EXPECT_NEAR(fit->log_ec50, 0.5, 1e-6);
  EXPECT_NEAR(fit->hill_slope, 1.2, 1e-6);
  EXPECT_FALSE(fit->slope_constraint_contradicted);
  // The point left out for its response still widens the curve: 0.005 .. 10000.
  ASSERT_EQ(fit->curve_x.size(), 100u);
  // The ends are half of 0.01 and twice 5000. If 1000 were taken as the largest concentration, the
  // curve would stop at 2000.
  EXPECT_NEAR(fit->curve_x.front(), 0.005, 1e-15);
  EXPECT_NEAR(fit->curve_x.back(), 10000, 1e-8);
  EXPECT_NEAR(fit->curve_y.back(), logistic4_value(10000, fit->bottom, fit->top, fit->log_ec50, fit->hill_slope), 1e-9);

  const auto j = to_json(*fit);
  std::string keys;
  for (const auto& [key, value] : j.items()) keys += key + " ";
  EXPECT_EQ(keys,
            "bottom ci_unavailable confidence_intervals converged curve_x curve_y ec50 excluded fitted_y hill_slope "
            "iterations log_ec50 n_points r_squared residuals slope_constraint_contradicted top ");
  EXPECT_TRUE(j["fitted_y"][0].is_null());
  EXPECT_TRUE(j["excluded"][0]["concentration"].is_null());
  EXPECT_EQ(j["excluded"][1].dump(), R"({"concentration":0.0,"index":3,"reason":"non_positive_concentration"})");
}

// Four points fix four parameters and leave 4 - 4 = 0 degrees of freedom, so the error cannot be
// estimated. The fit itself must still succeed.
TEST(DoseResponseTest, FourPointsGiveNoIntervals) {
  const std::vector<double> conc{0.1, 1, 10, 100};
  const std::vector<double> resp{10, 30, 70, 90};
  const auto fit = fit_dose_response(conc, resp, std::nullopt);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->n_points, 4u);
  EXPECT_EQ(*fit->ci_unavailable, CiUnavailable::TooFewPoints);
  EXPECT_FALSE(fit->confidence_intervals);
  EXPECT_EQ(to_json(*fit)["ci_unavailable"], "too_few_points");
  EXPECT_TRUE(to_json(*fit)["confidence_intervals"].is_null());
}

// Flat data has no variation to explain, so r_squared is set to 0 instead of 0 / 0. With bottom
// equal to top, the EC50 and slope no longer affect the curve, which makes the equations singular
// even though five points leave a degree of freedom.
TEST(DoseResponseTest, ConstantResponses) {
  const std::vector<double> conc{0.1, 1, 10, 100, 1000};
  const std::vector<double> resp(5, 42.0);
  const auto fit = fit_dose_response(conc, resp, std::nullopt);
  ASSERT_TRUE(fit);
  EXPECT_TRUE(fit->converged);
  EXPECT_EQ(fit->iterations, 0u);
  EXPECT_EQ(fit->bottom, 42);
  EXPECT_EQ(fit->top, 42);
  EXPECT_EQ(fit->hill_slope, 1);
  EXPECT_EQ(fit->r_squared, 0);
  EXPECT_EQ(*fit->ci_unavailable, CiUnavailable::Singular);
}

TEST(DoseResponseTest, SlopeConstraints) {
  const std::vector<double> conc{0.01, 0.1, 1, 10, 100, 1000};
  std::vector<double> falling;
  for (double c : conc) falling.push_back(logistic4_value(c, 5, 80, 0.7, -1.0));
  const auto constrained = fit_dose_response(conc, falling, "positive");
  ASSERT_TRUE(constrained);
  // The constraint does not force the sign: the fit keeps the slope that the data shows and
  // reports the conflict in the flag.
  EXPECT_LT(constrained->hill_slope, 0);
  EXPECT_TRUE(constrained->slope_constraint_contradicted);
  const auto free = fit_dose_response(conc, falling, "Positive");  // not exactly "positive": free
  ASSERT_TRUE(free);
  EXPECT_FALSE(free->slope_constraint_contradicted);
  // Swapping bottom with top and negating the slope describes the same curve, so these three
  // checks also fix which of the two forms is returned.
  EXPECT_NEAR(free->hill_slope, -1.0, 1e-6);
  EXPECT_NEAR(free->bottom, 5, 1e-5);
  EXPECT_NEAR(free->top, 80, 1e-5);
  EXPECT_EQ(parse_slope_constraint("negative"), SlopeConstraint::Negative);
  EXPECT_EQ(parse_slope_constraint(std::nullopt), SlopeConstraint::Free);
}

TEST(DoseResponseTest, Helpers) {
  const std::vector<double> x{-1, -1, 0, 2, -1};
  const std::vector<double> y{10, 14, 20, 30};
  EXPECT_EQ(group_replicates(x, y, -1), std::make_pair(12.0, 2.0));  // only the first four pairs count
  const auto none = group_replicates(x, y, 5);
  EXPECT_TRUE(std::isnan(none.first));
  EXPECT_EQ(none.second, 0);

  Matrix4 singular{};
  singular[0] = {1, 2, 3, 4};
  // Twice the first row, so the matrix has rank 3 and no unique solution.
  singular[1] = {2, 4, 6, 8};
  singular[2] = {0, 1, 0, 0};
  singular[3] = {0, 0, 1, 0};
  EXPECT_FALSE(solve_normal_equations(singular, {1, 2, 3, 4}));
  EXPECT_FALSE(solve_normal_equations(Matrix4{}, {1, 2, 3, 4}));
  const Matrix4 diagonal{{{2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 8, 0}, {0, 0, 0, 16}}};
  // Powers of two divide exactly, so the solution can be compared without a tolerance.
  EXPECT_EQ(*solve_normal_equations(diagonal, {2, 4, 8, 16}), (std::array<double, 4>{1, 1, 1, 1}));

  // At the true parameters the residuals vanish.
  const std::vector<double> lx{-2, -1, 0, 1, 2};
  std::vector<double> ly;
  // The fit works on log10 concentrations while the generator takes plain ones, hence the power of
  // ten.
  for (double v : lx) ly.push_back(logistic4_value(std::pow(10.0, v), 1, 9, 0.3, 1.5));
  const NormalEquations state = logistic4(lx, ly, {1, 9, 0.3, 1.5});
  // Rounding in pow and log10 can leave tiny residuals, so the sum is bounded and not compared
  // with zero.
  EXPECT_LT(state.sse, 1e-28);
  EXPECT_GT(state.jtj[0][0], 0);
  const auto fit = fit_four_parameter_logistic(lx, ly, FitSettings{}, {0, 10, 0, 1});
  EXPECT_TRUE(fit.converged);
  EXPECT_NEAR(fit.parameters[2], 0.3, 1e-7);
}

}  // namespace
}  // namespace morvantix::analysis::dose_response
