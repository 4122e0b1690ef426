/*
 * Computes the tail probabilities behind Tukey's and Dunnett's tests by numerical integration.
 * Both start from a probability for a known standard deviation, range_probability or
 * max_abs_normal_probability, and average it over the distribution of the estimated one. The
 * studentized range uses fixed Gauss-Legendre rules on consecutive intervals, while Dunnett nests
 * one adaptive Gauss-Kronrod integral inside another. With very many degrees of freedom the outer
 * integral is skipped and the estimate is taken as exact.
 */
#include "core/analysis/posthoc_distributions.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <boost/math/quadrature/gauss.hpp>
#include <boost/math/quadrature/gauss_kronrod.hpp>

#include "core/analysis/normal_distribution.hpp"
#include "core/analysis/special_functions.hpp"

namespace morvantix::analysis::tests {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInvSqrt2Pi = 0.398942280401432677939946059934;
constexpr double kLn2 = 0.693147180559945309417232121458;

// Positive halves of the Gauss-Legendre rules, nodes descending.
constexpr double kLegendre16Nodes[8] = {0.989400934991649932596154173450, 0.944575023073232576077988415535,
                                        0.865631202387831743880467897712, 0.755404408355003033895101194847,
                                        0.617876244402643748446671764049, 0.458016777657227386342419442984,
                                        0.281603550779258913230460501460, 0.950125098376374401853193354250e-1};
constexpr double kLegendre16Weights[8] = {0.271524594117540948517805724560e-1, 0.622535239386478928628438369944e-1,
                                          0.951585116824927848099251076022e-1, 0.124628971255533872052476282192,
                                          0.149595988816576732081501730547,    0.169156519395002538189312079030,
                                          0.182603415044923588866763667969,    0.189450610455068496285396723208};
constexpr double kLegendre12Nodes[6] = {0.981560634246719250690549090149, 0.904117256370474856678465866119,
                                        0.769902674194304687036893833213, 0.587317954286617447296702418941,
                                        0.367831498998180193752691536644, 0.125233408511468915472441369464};
constexpr double kLegendre12Weights[6] = {0.047175336386511827194615961485, 0.106939325995318430960254718194,
                                          0.160078328543346226334652529543, 0.203167426723065921749064455810,
                                          0.233492536538354808760849898925, 0.249147045813402785000562436043};

double lower_normal(double x) { return normal_cdf(x).first; }
double upper_normal(double x) { return normal_cdf(x).second; }

// P(lo < Z < hi) from the tails that keep accuracy.
double normal_interval(double lo, double hi) {
  if (lo >= hi) return 0;
  // Far out on the right both lower tails round to 1 and their difference to 0: for 9 to 10 the
  // upper tails still give about 1e-19.
  if (lo >= 0) return upper_normal(lo) - upper_normal(hi);
  if (hi <= 0) return lower_normal(hi) - lower_normal(lo);
  return 1 - lower_normal(lo) - upper_normal(hi);
}

}  // namespace

// Probability that k standard normal values span at most w. Either all lie within h = w / 2 of
// zero, or the one farthest from zero lies at some c beyond h and the other k - 1 fall within w on
// its inner side. The first case is a power, the second an integral over c.
double range_probability(double w, double k) {
  const double h = w / 2;
  // Also keeps the integration range from h to 8 from becoming empty or negative.
  if (h >= 8) return 1;
  double p = 2 * lower_normal(h) - 1;
  // Tested before the power is taken: a result below exp(-50) counts as 0. The threshold for r
  // below does the same at exp(-30).
  p = p >= std::exp(-50 / k) ? std::pow(p, k) : 0.0;
  const int parts = w > 3 ? 2 : 3;
  const double part_length = (8 - h) / parts;
  const double threshold = std::exp(-30 / (k - 1));
  double lower_end = h;
  double overall = 0;
  for (int part = 0; part < parts; ++part) {
    const double upper_end = lower_end + part_length;
    const double a = 0.5 * (upper_end + lower_end);
    const double b = 0.5 * (upper_end - lower_end);
    double sum = 0;
    for (int jj = 0; jj < 12; ++jj) {
      // The six nodes with a minus sign in table order, then the six with a plus sign reversed.
      const int j = jj < 6 ? jj : 11 - jj;
      const double node = jj < 6 ? -kLegendre12Nodes[j] : kLegendre12Nodes[j];
      const double c = a + b * node;
      // The nodes are visited in ascending order, so the later ones in this part lie even farther
      // out and can be skipped too.
      if (c * c > 60) break;
      const double r = lower_normal(c) - lower_normal(c - w);
      if (r >= threshold) sum += kLegendre12Weights[j] * std::exp(-(c * c) / 2) * std::pow(r, k - 1);
    }
    // b scales the rule to the part, k counts which value is the farthest, and 2 covers its two
    // possible signs.
    overall += sum * (2 * b * k * kInvSqrt2Pi);
    lower_end = upper_end;
  }
  p += overall;
  if (p <= std::exp(-30.0)) return 0;
  return std::min(p, 1.0);
}

// Upper tail for k means and nu degrees of freedom. It averages range_probability over u, twice
// the ratio of the estimated to the true variance, hence the factor sqrt(u / 2) on q.
double studentized_range_p(double q, double k, double nu) {
  if (std::isnan(q)) return kNaN;
  if (q <= 0) return 1;
  if (nu < 2) return kNaN;
  if (q == std::numeric_limits<double>::infinity()) return 0;
  if (nu > 25000) return 1 - range_probability(q, k);
  // Half the length of one integration interval. The density of u narrows around 2 as nu grows, so
  // the intervals shrink with it.
  const double ulen = nu <= 100 ? 1.0 : nu <= 800 ? 0.5 : nu <= 5000 ? 0.25 : 0.125;
  const double f2 = nu / 2;
  // Logarithm of the constant factor of the density of u, with the half-length folded in so that
  // the weighted sums need no further scaling.
  const double l = f2 * std::log(nu) - nu * kLn2 - special::log_gamma(f2) + std::log(ulen);
  double total = 0;
  for (int i = 1; i <= 50; ++i) {
    double interval = 0;
    for (int jj = 0; jj < 16; ++jj) {
      const int j = jj % 8;
      const double node = jj < 8 ? -kLegendre16Nodes[j] : kLegendre16Nodes[j];
      const double u = (2 * i - 1) * ulen + node * ulen;
      const double t1 = l + (f2 - 1) * std::log(u) - u * nu / 4;
      if (t1 >= -30) interval += kLegendre16Weights[j] * std::exp(t1) * range_probability(q * std::sqrt(u / 2), k);
    }
    // The i-th interval ends at 2 * i * ulen, so the first condition holds once u = 2 is reached.
    // Without it, a large nu would stop the sum on the negligible intervals left of the peak: with
    // ulen 0.125 the first ends at 0.25.
    if (i * ulen >= 1 && interval <= 1e-14) break;
    total += interval;
  }
  return 1 - std::min(total, 1.0);
}

// Returns the 15-point estimate and its distance from the 7-point Gauss estimate as the error.
// Both share the same 15 calls of f. Entry 0 of the tables is the centre, which is counted once;
// the other nodes come in mirrored pairs.
std::pair<double, double> gauss_kronrod_15(const std::function<double(double)>& f, double a, double b) {
  const auto& nodes = boost::math::quadrature::gauss_kronrod<double, 15>::abscissa();
  const auto& kronrod = boost::math::quadrature::gauss_kronrod<double, 15>::weights();
  const auto& gauss = boost::math::quadrature::gauss<double, 7>::weights();
  const double centre = 0.5 * (a + b);
  const double half = 0.5 * (b - a);
  const double fc = f(centre);
  double k_sum = kronrod[0] * fc;
  double g_sum = gauss[0] * fc;
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    const double pair = f(centre - half * nodes[i]) + f(centre + half * nodes[i]);
    k_sum += kronrod[i] * pair;
    if (i % 2 == 0) g_sum += gauss[i / 2] * pair;  // the Gauss nodes are every other Kronrod node
  }
  const double k = half * k_sum;
  return {k, std::abs(k - half * g_sum)};
}

// Halves the interval with the largest error until the summed error meets the tolerance, which is
// absolute, or 64 intervals exist. In the latter case the total is returned as it stands.
double integrate_adaptive(const std::function<double(double)>& f, double a, double b, double tolerance) {
  struct Interval {
    double left, right, estimate, error;
  };
  std::vector<Interval> list;
  list.reserve(64);
  {
    const auto [estimate, error] = gauss_kronrod_15(f, a, b);
    list.push_back({a, b, estimate, error});
  }
  for (;;) {
    double total = 0, error = 0;
    for (const auto& i : list) {
      total += i.estimate;
      error += i.error;
    }
    if (error <= std::max(1e-15 * std::abs(total), tolerance) || list.size() >= 64) return total;
    // The interval with the largest error (the later one among equals, NaN above every number).
    std::size_t worst = 0;
    for (std::size_t i = 1; i < list.size(); ++i) {
      const double e = list[i].error, w = list[worst].error;
      if (std::isnan(e) || (!std::isnan(w) && e >= w)) worst = i;
    }
    const Interval split = list[worst];
    // Fills the gap with the last entry, which is why split had to be copied first; the order of
    // the list does not matter.
    list[worst] = list.back();
    list.pop_back();
    const double mid = 0.5 * (split.left + split.right);
    const auto [le, lerr] = gauss_kronrod_15(f, split.left, mid);
    list.push_back({split.left, mid, le, lerr});
    const auto [re, rerr] = gauss_kronrod_15(f, mid, split.right);
    list.push_back({mid, split.right, re, rerr});
  }
}

// Probability that every statistic stays within x when the standard deviation is known. The
// statistics share the control group through one normal variable y; for a fixed y they are
// independent, so their interval probabilities multiply. Each loading must be below 1, or s
// becomes zero and is divided by.
double max_abs_normal_probability(double x, std::span<const double> lambda) {
  if (x <= 0) return 0;
  std::vector<double> s(lambda.size());
  for (std::size_t i = 0; i < lambda.size(); ++i) s[i] = std::sqrt(1 - lambda[i] * lambda[i]);
  const auto integrand = [&](double y) {
    double product = kInvSqrt2Pi * std::exp(-y * y / 2);
    for (std::size_t i = 0; i < lambda.size() && product != 0; ++i) {
      product *= normal_interval((-x - lambda[i] * y) / s[i], (x - lambda[i] * y) / s[i]);
    }
    return product;
  };
  return integrate_adaptive(integrand, -9, 0, 5e-14) + integrate_adaptive(integrand, 0, 9, 5e-14);
}

// Averages the chance that some statistic exceeds x * s over s, the ratio of the estimated to the
// true standard deviation. x must be the absolute value of the statistic.
double dunnett_p(double x, std::span<const double> lambda, double nu) {
  if (nu > 1e7) return 1 - max_abs_normal_probability(x, lambda);
  const double c = (nu / 2) * std::log(nu / 2) + kLn2 - special::log_gamma(nu / 2);
  const auto integrand = [&](double s) {
    if (s <= 0) return 0.0;
    const double density = std::exp(c + (nu - 1) * std::log(s) - (nu / 2) * s * s);
    // Saves the whole inner integral where the density has underflowed.
    if (density == 0) return 0.0;
    return density * (1 - max_abs_normal_probability(x * s, lambda));
  };
  // The density of s concentrates around 1 with a width of about 1 / sqrt(2 * nu), so this reaches
  // some 14 widths to each side. nu = 400 gives 0.5 to 1.5; below nu = 100 the lower end is cut at
  // 0.
  const double spread = 10 / std::sqrt(nu);
  const double s_lo = std::max(1 - spread, 0.0);
  const double s_hi = 1 + spread;
  return integrate_adaptive(integrand, s_lo, 1, 5e-13) + integrate_adaptive(integrand, 1, s_hi, 5e-13);
}

}  // namespace morvantix::analysis::tests
