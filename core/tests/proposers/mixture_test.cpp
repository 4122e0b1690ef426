// The two-component mixture of the marker threshold: the same parameters bit for bit whatever the
// number of threads and the vector width, and the parameters of plain expectation-maximisation
// (60 rounds, each value on its own, the library's exponential) up to rounding.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/common/parallel.hpp"
#include "core/common/vector_width.hpp"
#include "core/proposers/mixture.hpp"

namespace morvantix::proposers {
namespace {

// Expectation-maximisation as written: every value weighted alone, in order, on one thread.
std::optional<TwoGaussians> plain_mixture(const std::vector<double>& s, double split) {
  const auto m = static_cast<double>(s.size());
  double n1 = 0, sum1 = 0, n2 = 0, sum2 = 0;
  // A value equal to the split counts with the lower side. The conditional picks which pair of
  // totals to add to, so one pass gives both counts and sums.
  for (const double x : s) (x <= split ? n1 : n2) += 1, (x <= split ? sum1 : sum2) += x;
  // Both sides need 20 values, which also keeps n1 and n2 from being zero in the divisions below.
  if (n1 < 20 || n2 < 20) return std::nullopt;
  double w1 = n1 / m, w2 = n2 / m, mu1 = sum1 / n1, mu2 = sum2 / n2, dev1 = 0, dev2 = 0;
  for (const double x : s) (x <= split ? dev1 : dev2) += x <= split ? (x - mu1) * (x - mu1) : (x - mu2) * (x - mu2);
  // The floor keeps the densities finite when the values of a side are all equal and their
  // deviation is zero.
  double sigma1 = std::max(std::sqrt(dev1 / n1), 1e-6), sigma2 = std::max(std::sqrt(dev2 / n2), 1e-6);
  for (int round = 0; round < 60; ++round) {
    double r1 = 0, r1x = 0, r1xx = 0, r2 = 0, r2x = 0, r2xx = 0;
    for (const double x : s) {
      const double p1 = w1 / (sigma1 * std::sqrt(2 * std::numbers::pi)) *
                        std::exp(-(x - mu1) * (x - mu1) / (2 * sigma1 * sigma1));
      const double p2 = w2 / (sigma2 * std::sqrt(2 * std::numbers::pi)) *
                        std::exp(-(x - mu2) * (x - mu2) / (2 * sigma2 * sigma2));
      // A value 40 sigmas from both means has exp(-800), which underflows to zero twice. The floor
      // then makes both shares 0 instead of 0/0, so the value adds nothing to the sums and no NaN
      // spreads into the parameters.
      const double total = std::max(p1 + p2, 1e-300), a = p1 / total, b = p2 / total;
      r1 += a, r1x += a * x, r1xx += a * x * x, r2 += b, r2x += b * x, r2xx += b * x * x;
    }
    // A component left with less than one value's worth of shares gives no fit; the divisions by
    // r1 and r2 below rely on this.
    if (r1 < 1 || r2 < 1) return std::nullopt;
    w1 = r1 / m, w2 = r2 / m, mu1 = r1x / r1, mu2 = r2x / r2;
    // The variance is the mean square less the squared mean, which rounding can push slightly
    // below zero for a narrow component. The floor keeps the root real and sigma at 1e-5 or more.
    sigma1 = std::sqrt(std::max(r1xx / r1 - mu1 * mu1, 1e-10));
    sigma2 = std::sqrt(std::max(r2xx / r2 - mu2 * mu2, 1e-10));
  }
  // The component with the lower mean comes first, and its weight and sigma move with it.
  if (mu2 < mu1) return TwoGaussians{w2, mu2, sigma2, w1, mu1, sigma1};
  return TwoGaussians{w1, mu1, sigma1, w2, mu2, sigma2};
}

// Comparing bit patterns is stricter than comparing doubles: 0.0 and -0.0 differ here, and so does
// a change in the last bit.
std::vector<std::uint64_t> bits_of(const TwoGaussians& f) {
  return {std::bit_cast<std::uint64_t>(f.w1),     std::bit_cast<std::uint64_t>(f.mu1),
          std::bit_cast<std::uint64_t>(f.sigma1), std::bit_cast<std::uint64_t>(f.w2),
          std::bit_cast<std::uint64_t>(f.mu2),    std::bit_cast<std::uint64_t>(f.sigma2)};
}

struct Population {
  std::string name;
  std::vector<double> values;
  double split;
};

// Overlapping components (every round changes the fit), separated ones (the rounds settle), values
// on a coarse grid (many repeats), far outliers (densities below the floor) and a short list.
std::vector<Population> populations() {
  // The fixed seed makes each call return the same lists within a run. The lists share one engine,
  // so a new one placed in between changes those after it.
  std::mt19937 engine(7);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<Population> out;
  auto mixture = [&](std::size_t n, double share, double mu1, double s1, double mu2, double s2) {
    std::vector<double> v(n);
    for (auto& x : v) x = uniform(engine) < share ? mu1 + s1 * normal(engine) : mu2 + s2 * normal(engine);
    return v;
  };
  out.push_back({"overlapping", mixture(50000, 0.7, 0.1, 0.05, 0.25, 0.06), 0.17});
  out.push_back({"separated", mixture(30000, 0.6, 0.05, 0.02, 0.6, 0.03), 0.3});
  std::vector<double> grid = mixture(50000, 0.5, 0.2, 0.05, 0.45, 0.08);
  // Values snap to multiples of 1/64: 0.2 becomes 13/64 = 0.203125.
  for (auto& x : grid) x = std::round(x * 64) / 64;
  std::sort(grid.begin(), grid.end());
  out.push_back({"coarse grid, sorted", grid, 0.3});
  std::vector<double> outliers = mixture(20000, 0.5, 0.1, 0.001, 0.3, 0.001);
  // Every 500th value moves, 40 of 20000, to between 5.0 and 6.95.
  for (std::size_t i = 0; i < outliers.size(); i += 500) outliers[i] = 5.0 + static_cast<double>(i) * 1e-4;
  out.push_back({"far outliers", outliers, 0.2});
  // 203 is odd, so groups of 2, 4 or 8 values leave a remainder; about 100 values a side stay
  // clear of the minimum of 20.
  out.push_back({"short", mixture(203, 0.5, 0.0, 0.1, 0.5, 0.1), 0.25});
  return out;
}

TEST(MixtureFit, SameBitsForEveryThreadCountAndVectorWidth) {
  for (const Population& p : populations()) {
    SCOPED_TRACE(p.name);
    const auto reference = fit_two_gaussians(p.values, p.split);
    ASSERT_TRUE(reference);
    for (const int width : {0, 1}) {
      for (const std::size_t threads : {1, 2, 5, 16}) {
        simd::width_limit = width;
        parallel::thread_limit = threads;
        const auto fit = fit_two_gaussians(p.values, p.split);
        // Both limits are restored before the assertions, because a failed ASSERT_TRUE leaves the
        // test at once and would carry them into later tests.
        simd::width_limit = 0;
        parallel::thread_limit = 0;
        ASSERT_TRUE(fit) << threads << " threads";
        EXPECT_EQ(bits_of(*fit), bits_of(*reference)) << threads << " threads, width limit " << width;
      }
    }
  }
}

TEST(MixtureFit, AgreesWithPlainExpectationMaximisation) {
  for (const Population& p : populations()) {
    SCOPED_TRACE(p.name);
    const auto fit = fit_two_gaussians(p.values, p.split);
    const auto plain = plain_mixture(p.values, p.split);
    ASSERT_TRUE(fit && plain);
    const double got[] = {fit->w1, fit->mu1, fit->sigma1, fit->w2, fit->mu2, fit->sigma2};
    const double want[] = {plain->w1, plain->mu1, plain->sigma1, plain->w2, plain->mu2, plain->sigma2};
    // The tolerance is relative: a mean of 0.25 may differ by 2.5e-10.
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-9 * std::abs(want[i])) << "parameter " << i;
  }
  // Too few values on one side of the split: no fit, as before the rounds.
  const std::vector<double> lopsided = populations()[1].values;
  // The split lies some 50 spreads below the lower component, so that side is empty.
  EXPECT_FALSE(fit_two_gaussians(lopsided, -1.0));
}

}  // namespace
}  // namespace morvantix::proposers
