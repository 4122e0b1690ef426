#pragma once
// Probabilities of the post hoc tests: the studentized range (Copenhaver and Holland, AS 190,
// single range) for Tukey's test and the two-sided Dunnett probability.

#include <functional>
#include <span>
#include <utility>

namespace morvantix::analysis::tests {

// P(Q > q) for the studentized range of k means with nu degrees of freedom.
double studentized_range_p(double q, double k, double nu);

// P(range of k independent standard normal values < w).
double range_probability(double w, double k);

// P(max_i |T_i| >= x) for the Dunnett statistics with correlation factors lambda and nu degrees
// of freedom (the caller clamps the result into [0, 1]).
double dunnett_p(double x, std::span<const double> lambda, double nu);

// P(max_i |Z_i| <= x) for Z_i = lambda_i Y + sqrt(1 - lambda_i^2) e_i, Y and e_i independent
// standard normals.
double max_abs_normal_probability(double x, std::span<const double> lambda);

// Adaptive Gauss-Kronrod integration of f over [a, b] to an absolute tolerance (at most 64 intervals).
double integrate_adaptive(const std::function<double(double)>& f, double a, double b, double tolerance);

// The 15-point Kronrod estimate over [a, b] and its difference from the embedded 7-point Gauss rule.
std::pair<double, double> gauss_kronrod_15(const std::function<double(double)>& f, double a, double b);

}  // namespace morvantix::analysis::tests
