/*
 * Measures how closely a sample follows a normal shape by correlating its sorted values with
 * coefficients built from normal quantiles, then turns that W into a p-value by one of three
 * routes chosen by sample size. The group check runs this test and folds either its numbers or its
 * refusal into one flat record, which the JSON writer then outputs. No state is shared between
 * calls, and the caller's values are filtered into a copy before sorting.
 */
#include "core/analysis/normality.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/analysis/test_result.hpp"
#include "core/common/json_writer.hpp"

namespace morvantix::analysis::normality {

namespace {

constexpr std::size_t kMaxValues = 5000;

// c[0] + c[1] x + c[2] x^2 + ..., by Horner's rule.
template <std::size_t N>
double poly(const double (&c)[N], double x) {
  double r = c[N - 1];
  // The index is unsigned, so it is tested before it is decremented; the loop still handles index
  // 0 and then stops.
  for (std::size_t i = N - 1; i-- > 0;) r = r * x + c[i];
  return r;
}

// Both corrections have a zero constant term and are evaluated at 1/sqrt(n), so they fade as the
// sample grows.
constexpr double kA1[6] = {0.0, 0.221157, -0.147981, -2.07119, 4.434685, -2.706056};
constexpr double kA2[6] = {0.0, 0.042981, -0.293762, -1.752461, 5.682633, -3.582633};
constexpr double kGamma[2] = {-2.273, 0.459};
constexpr double kSmallMu[4] = {0.544, -0.39978, 0.025054, -6.714e-4};
constexpr double kSmallSigma[4] = {1.3822, -0.77857, 0.062767, -0.0020322};
constexpr double kLargeMu[4] = {-1.5861, -0.31082, -0.083751, 0.0038915};
constexpr double kLargeSigma[3] = {-0.4803, -0.082676, 0.0030302};

double upper_normal(double z) { return tests::normal_cdf(z).second; }

}  // namespace

std::string_view refusal_name(NormalityRefusal refusal) {
  switch (refusal) {
    case NormalityRefusal::TooFew: return "too_few";
    case NormalityRefusal::TooMany: return "too_many";
    case NormalityRefusal::Identical: return "identical";
  }
  return "too_few";
}

ShapiroWilkOutcome shapiro_wilk(std::span<const double> values) {
  std::vector<double> x;
  for (double v : values)
    if (std::isfinite(v)) x.push_back(v);
  const std::size_t n = x.size();
  if (n < 3) return std::unexpected(NormalityRefusal::TooFew);
  if (n > kMaxValues) return std::unexpected(NormalityRefusal::TooMany);
  std::sort(x.begin(), x.end());
  double range = x[n - 1] - x[0];
  // Must come before the rescaling and the sums, which divide by the range.
  if (range == 0) return std::unexpected(NormalityRefusal::Identical);
  if (range < 1e-10) {
    // W does not depend on scale; this keeps tiny values clear of the algorithm's underflow guards.
    const double scale = range;
    for (double& v : x) v /= scale;
    range = x[n - 1] - x[0];
  }

  // Coefficients a[0 .. n/2), for the smallest values (with a minus sign) and the largest.
  const std::size_t half = n / 2;
  std::vector<double> a(half);
  const double dn = static_cast<double>(n);
  if (n == 3) {
    // 1/sqrt(2), so that the squares of the three coefficients -a, 0, a add up to 1.
    a[0] = 0.7071067811865476;
  } else {
    std::vector<double> m(half);
    double summ2 = 0;
    for (std::size_t i = 0; i < half; ++i) {
      // Each position in the lower half lies below 0.5, so every m[i] is negative. For n = 10 the
      // first is 0.625 / 10.25 = 0.061, or z near -1.55.
      m[i] = inverse_normal((static_cast<double>(i + 1) - 0.375) / (dn + 0.25));
      summ2 += m[i] * m[i];
    }
    summ2 *= 2;
    const double ssumm2 = std::sqrt(summ2);
    const double rsn = 1 / std::sqrt(dn);
    const double a1 = poly(kA1, rsn) - m[0] / ssumm2;
    std::size_t first_scaled;
    double fac;
    if (n > 5) {
      const double a2 = poly(kA2, rsn) - m[1] / ssumm2;
      // Chosen so that the squares of all n coefficients add up to 1 with a1 and a2 fixed; summ2
      // already covers both halves, hence the factors of 2.
      fac = std::sqrt((summ2 - 2 * (m[0] * m[0]) - 2 * (m[1] * m[1])) / (1 - 2 * (a1 * a1) - 2 * (a2 * a2)));
      a[1] = a2;
      first_scaled = 2;
    } else {
      fac = std::sqrt((summ2 - 2 * (m[0] * m[0])) / (1 - 2 * (a1 * a1)));
      first_scaled = 1;
    }
    a[0] = a1;
    for (std::size_t i = first_scaled; i < half; ++i) a[i] = -m[i] / fac;
  }

  // W: the squared correlation of the ordered values (scaled by the range) with the
  // antisymmetric coefficients; w1 = 1 - W is formed first to avoid cancellation near 1.
  auto coefficient = [&](std::size_t i) {
    // For n = 5, index 0 gets -a[0], index 4 gets +a[0], and the middle index 2 gets 0, since a
    // holds only two entries.
    const std::size_t mirror = n - 1 - i;
    if (i < mirror) return -a[i];
    if (i > mirror) return a[mirror];
    return 0.0;
  };
  double sum_c = 0;
  double sum_x = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sum_c += coefficient(i);
    sum_x += x[i] / range;
  }
  const double mean_c = sum_c / dn;
  const double mean_x = sum_x / dn;
  double ssa = 0, ssx = 0, sax = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double dc = coefficient(i) - mean_c;
    const double dx = x[i] / range - mean_x;
    ssa += dc * dc;
    ssx += dx * dx;
    sax += dc * dx;
  }
  const double root = std::sqrt(ssa * ssx);
  const double w1 = (root - sax) * (root + sax) / (ssa * ssx);
  const double w = 1 - w1;

  double p;
  if (n == 3) {
    // The constants are 6/pi and pi/3: W = 1 gives p = 1 and W = 0.75 gives p = 0. The maximum
    // absorbs rounding just below that lower end.
    p = std::max(0.0, 1.90985931710274 * (std::asin(std::sqrt(w)) - 1.0471975511966));
  } else if (n <= 11) {
    double y = std::log(w1);
    const double gamma = poly(kGamma, dn);
    // The logarithm below needs gamma - y to be positive. For n = 4, gamma is -0.437, so a 1 - W
    // of about 0.646 or more takes the tiny fixed p instead.
    if (y >= gamma) {
      p = 1e-99;
    } else {
      y = -std::log(gamma - y);
      const double mu = poly(kSmallMu, dn);
      const double sigma = std::exp(poly(kSmallSigma, dn));
      p = upper_normal((y - mu) / sigma);
    }
  } else {
    const double y = std::log(w1);
    const double u = std::log(dn);
    const double mu = poly(kLargeMu, u);
    const double sigma = std::exp(poly(kLargeSigma, u));
    p = upper_normal((y - mu) / sigma);
  }
  return ShapiroWilkResult{w, p, static_cast<std::uint64_t>(n)};
}

NormalityCheck check_group(std::string label, std::span<const double> values) {
  NormalityCheck check;
  check.label = std::move(label);
  // Counted here because a refusal carries no count of its own.
  check.n = static_cast<std::uint64_t>(
      std::count_if(values.begin(), values.end(), [](double v) { return std::isfinite(v); }));
  const ShapiroWilkOutcome outcome = shapiro_wilk(values);
  if (!outcome) {
    check.refusal = outcome.error();
    return check;
  }
  check.w = outcome->w;
  check.p_value = outcome->p_value;
  check.p_value_formatted = tests::format_p_value(outcome->p_value);
  return check;
}

json::OrderedJson to_json(const NormalityCheck& c) {
  json::OrderedJson j;
  j["label"] = c.label;
  j["n"] = c.n;
  j["w"] = json::value_or_null(c.w);
  j["p_value"] = json::value_or_null(c.p_value);
  j["p_value_formatted"] = json::value_or_null(c.p_value_formatted);
  j["refusal"] = c.refusal ? json::OrderedJson(std::string(refusal_name(*c.refusal))) : json::OrderedJson(nullptr);
  return j;
}

}  // namespace morvantix::analysis::normality
