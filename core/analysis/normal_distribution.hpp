#pragma once
// The standard normal distribution function and its inverse, computed by the core itself.

#include <utility>

namespace morvantix::analysis {

namespace tests {
// (P(Z <= x), P(Z > x)) for a standard normal Z, both halves computed directly so that a far tail
// keeps its relative accuracy. NaN gives NaN twice.
std::pair<double, double> normal_cdf(double x);
}  // namespace tests

namespace normality {
// z with P(Z <= z) = p, for p in (0, 1); 0 and 1 give -inf and +inf, anything else NaN.
double inverse_normal(double p);
}  // namespace normality

}  // namespace morvantix::analysis
