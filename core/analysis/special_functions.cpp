/*
 * Wraps Boost.Math with a policy that ignores its numeric errors instead of raising them, and
 * screens NaN arguments before each call. The functions share no state and can be called in any
 * order.
 */
#include "core/analysis/special_functions.hpp"

#include <cmath>
#include <limits>

#include <boost/math/distributions/students_t.hpp>
#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/gamma.hpp>

namespace morvantix::analysis::special {

namespace {

namespace bp = boost::math::policies;
using QuietPolicy = bp::policy<bp::domain_error<bp::ignore_error>, bp::pole_error<bp::ignore_error>,
                               bp::overflow_error<bp::ignore_error>, bp::underflow_error<bp::ignore_error>,
                               bp::denorm_error<bp::ignore_error>, bp::evaluation_error<bp::ignore_error>,
                               bp::rounding_error<bp::ignore_error>, bp::indeterminate_result_error<bp::ignore_error>>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

double student_t_upper(double t, double df) {
  if (std::isnan(t) || !(df > 0)) return kNaN;
  if (std::isinf(t)) return t > 0 ? 0.0 : 1.0;
  const boost::math::students_t_distribution<double, QuietPolicy> dist(df);
  // The complement computes the upper tail directly; 1 - cdf would lose its digits for large t.
  return boost::math::cdf(boost::math::complement(dist, t));
}

double student_t_quantile(double p, double df) {
  // Written as negated conditions so that a NaN p or df is rejected as well.
  if (!(p >= 0 && p <= 1) || !(df > 0)) return kNaN;
  if (p == 0.5) return 0;
  // Through the inverse incomplete beta function, which is exact to the last bit; the library's
  // double-precision quantile stops after a single Halley step from an approximation.
  const double tail = p > 0.5 ? 1 - p : p;  // exact for doubles near 1
  if (tail == 0) return p > 0.5 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
  double y = 0;
  // x is df / (df + t^2) at a two-sided probability of 2 * tail, and y receives 1 - x without
  // cancellation, so t^2 = df * y / x stays accurate near the median. For p = 0.975 and df = 10, 2
  // * tail = 0.05 and t is about 2.228.
  const double x = boost::math::ibeta_inv(df / 2, 0.5, 2 * tail, &y, QuietPolicy());
  const double t = std::sqrt(df * y / x);
  return p > 0.5 ? t : -t;
}

double incomplete_beta(double a, double b, double x) {
  if (std::isnan(a) || std::isnan(b) || std::isnan(x)) return kNaN;
  return boost::math::ibeta(a, b, x, QuietPolicy());
}

double upper_incomplete_gamma(double a, double x) {
  if (std::isnan(a) || std::isnan(x)) return kNaN;
  return boost::math::gamma_q(a, x, QuietPolicy());
}

double log_gamma(double x) {
  if (std::isnan(x)) return kNaN;
  return boost::math::lgamma(x, QuietPolicy());
}

}  // namespace morvantix::analysis::special
