// The marker threshold and the density blocks it reads.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/proposers/density_profile.hpp"
#include "core/proposers/threshold.hpp"
#include "core/tests/proposers/fit_samples.hpp"

namespace morvantix::proposers {
namespace {

using namespace fit_samples;

TEST(ThresholdFit, FindsTheValleyOfABimodalMarkerAndCountsWhatLiesAbove) {
  const std::vector<double> values = two_populations(60000, 20, 8000, 0.6, 0.35, 1);
  auto fit = fit_threshold(values, 150, 262144);
  ASSERT_TRUE(fit) << fit.error();
  EXPECT_EQ(fit->method, "valley");
  EXPECT_EQ(fit->confidence, "high");
  ASSERT_EQ(fit->modes.size(), 2u);
  EXPECT_LT(fit->modes[0], 200);
  EXPECT_GT(fit->modes[1], 3000);
  EXPECT_GT(fit->threshold, 200);
  EXPECT_LT(fit->threshold, 3000);
  EXPECT_EQ(fit->analyzed, 60000u);
  // The events above the cut are the members of a range gate from the cut up.
  const gating::GateSpec above{gating::RangeSpec{0, std::nextafter(fit->threshold, kInf), 1e300}};
  EXPECT_NEAR(static_cast<double>(fit->above), static_cast<double>(evaluated_count(above, {values})), 2);
  EXPECT_NEAR(static_cast<double>(fit->above) / 60000, 0.4, 0.01);
}

TEST(ThresholdFit, RefusesTooFewFlatAndSingleModePopulations) {
  std::vector<double> few(150, 1000);
  for (std::size_t i = 0; i < 60; ++i) few[i] = i % 2 ? kNaN : kInf;
  EXPECT_EQ(fit_threshold(few, 150, 262144).error(),
            "only 90 events in this population; a threshold needs at least 100");
  EXPECT_EQ(fit_threshold(std::vector<double>(100, 1000), 150, 262144).error(),
            "the channel has no spread in this population");
  // One Gaussian population and no negatives: no cut gives a positive/negative split.
  Normal normal(4);
  std::vector<double> lone(20000);
  for (double& v : lone) v = 150 * std::sinh(normal(std::asinh(5000.0 / 150), 0.1));
  const auto refused = fit_threshold(lone, 150, 262144);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("no reliable threshold: this population shows one mode near "))
      << refused.error();
  EXPECT_TRUE(
      refused.error().ends_with("(asinh cofactor 150.0). Check the marker on a plot of this population or "
                                "against an FMO control"))
      << refused.error();
}

TEST(ThresholdFit, SamplesAtMostTwoHundredThousandValues) {
  for (const std::size_t n : {std::size_t{200000}, std::size_t{200001}}) {
    auto fit = fit_threshold(two_populations(n, 20, 8000, 0.5, 0.35, 2), 150, 262144);
    ASSERT_TRUE(fit) << fit.error();
    EXPECT_EQ(fit->analyzed, 200000u);
  }
}

TEST(DensityBlocks, HistogramSmoothingPeaksAndMinima) {
  EXPECT_EQ(density_histogram(std::vector<double>{0, 0.5, 1, 2, kNaN}, 0, 1, 2), (std::vector<double>{1, 2}));
  EXPECT_EQ(density_histogram(std::vector<double>{1, 1}, 1, 1, 3), (std::vector<double>{0, 0, 0}));
  // Smoothing keeps a flat density flat up to its edges.
  const auto flat = smooth_gaussian(std::vector<double>(10, 4.0), 2);
  for (const double v : flat) EXPECT_NEAR(v, 4.0, 1e-12);
  // Two peaks with a dip at 80 % of the lower one merge into the higher.
  EXPECT_EQ(find_density_peaks(std::vector<double>{0, 10, 8, 9, 0}, 0.03), std::vector<std::size_t>{1});
  EXPECT_EQ(find_density_peaks(std::vector<double>{0, 10, 2, 9, 0}, 0.03), (std::vector<std::size_t>{1, 3}));
  EXPECT_EQ(find_density_peaks(std::vector<double>{0, 10, 2, 0.2, 0}, 0.03), std::vector<std::size_t>{1});
  EXPECT_EQ(argmin_in_range(std::vector<double>{5, 1, 3, 1, 5}, 0, 4), 1u);
  EXPECT_EQ(argmin_in_range(std::vector<double>{5, 1, 3}, 2, 1), 2u);
}
}  // namespace
}  // namespace morvantix::proposers
