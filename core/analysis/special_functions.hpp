#pragma once
// Distribution and special functions taken from the statistics library. None of them throws:
// arguments outside a function's domain give NaN.

namespace morvantix::analysis::special {

// P(T > t) for Student's t distribution with df degrees of freedom (df real, > 0).
double student_t_upper(double t, double df);

// The p quantile of Student's t distribution with df degrees of freedom.
double student_t_quantile(double p, double df);

// The regularised incomplete beta function I_x(a, b).
double incomplete_beta(double a, double b, double x);

// The regularised upper incomplete gamma function Q(a, x).
double upper_incomplete_gamma(double a, double x);

// ln |Gamma(x)|.
double log_gamma(double x);

}  // namespace morvantix::analysis::special
