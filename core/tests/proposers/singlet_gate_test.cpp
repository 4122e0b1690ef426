// The singlet band of a pulse pair and the cut on a width channel.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/gating/polygon.hpp"
#include "core/proposers/singlet_gate.hpp"
#include "core/tests/proposers/fit_samples.hpp"

namespace morvantix::proposers {
namespace {

using namespace fit_samples;

TEST(SingletBand, FollowsTheRidgeAndLeavesTheDoubletsOut) {
  const Pulses p = pulse_sample(40000, 0.15, 9);
  for (const bool area_on_x : {true, false}) {
    const auto& x = area_on_x ? p.area : p.height;
    const auto& y = area_on_x ? p.height : p.area;
    auto band = fit_singlet_band(x, y, area_on_x ? PulseOrientation::AreaOnX : PulseOrientation::HeightOnX);
    ASSERT_TRUE(band) << band.error();
    EXPECT_TRUE(band->valley);
    EXPECT_LT(band->lower_edge, 0);
    EXPECT_GE(band->lower_edge, -0.4);
    EXPECT_GT(band->upper_edge, 0);
    EXPECT_EQ(band->analyzed, 40000u);
    EXPECT_NEAR(static_cast<double>(band->inside) / 40000, 0.85, 0.02);
    // Doublets are counted within the band's x extent: all of them with height on x, only those of
    // less than twice the singlets' largest area with area on x (a third of them here).
    EXPECT_NEAR(static_cast<double>(band->excluded) / 40000, area_on_x ? 0.052 : 0.15, 0.015);
    const gating::GateSpec gate{gating::PolygonSpec{0, 1, band->vertices}};
    EXPECT_NEAR(static_cast<double>(evaluated_count(gate, {x, y})), static_cast<double>(band->inside), 40);
    // Doublets lie on the doublet side: below the band with area on x, above it with height on x.
    const double h = 60000;
    const gating::PolygonRegion region(band->vertices);
    EXPECT_TRUE(area_on_x ? region.contains_xy(1.25 * h, h) : region.contains_xy(h, 1.25 * h));
    EXPECT_FALSE(area_on_x ? region.contains_xy(2.5 * h, h) : region.contains_xy(h, 2.5 * h));
  }
}

TEST(SingletBand, RefusesTooFewPairsAndFallingClouds) {
  const Pulses p = pulse_sample(199, 0, 10);
  EXPECT_EQ(fit_singlet_band(p.area, p.height, PulseOrientation::AreaOnX).error(),
            "only 199 events with finite values; a singlet band needs at least 200");
  Normal normal(11);
  std::vector<double> x, y;
  for (int i = 0; i < 5000; ++i) {
    x.push_back(normal.uniform(1000, 100000));
    y.push_back(150000 - x.back() + normal(0, 2000));
  }
  const auto falling = fit_singlet_band(x, y, PulseOrientation::AreaOnX);
  ASSERT_FALSE(falling);
  EXPECT_TRUE(falling.error().starts_with("the events do not run along a rising diagonal (ridge slope -"))
      << falling.error();
}

TEST(SingletWidthGate, CutsAtTheValleyAboveTheSingletWidth) {
  const Pulses p = pulse_sample(30000, 0.1, 12);
  auto gate = fit_width_singlet_gate(p.area, p.width);
  ASSERT_TRUE(gate) << gate.error();
  EXPECT_TRUE(gate->valley);
  EXPECT_GT(gate->intercept, 1100);
  EXPECT_LT(gate->intercept, 1550);
  EXPECT_NEAR(static_cast<double>(gate->excluded) / 30000, 0.1, 0.01);
  const gating::GateSpec rect{gating::PolygonSpec{0, 1, gate->vertices}};
  EXPECT_NEAR(static_cast<double>(evaluated_count(rect, {p.area, p.width})), static_cast<double>(gate->inside), 30);
  EXPECT_EQ(fit_width_singlet_gate(p.area, std::vector<double>(p.area.size(), 1000)).error(),
            "the width channel has no spread");
}

// The counts belong to the pairs as they came: one in a hundred events has a far smaller area than
// the rest, some of them left of the gate, and every count is that of the gate's own rectangle.
TEST(SingletWidthGate, CountsEachEventWithItsOwnWidth) {
  Pulses p = pulse_sample(30000, 0.1, 13);
  for (std::size_t i = 0; i < p.area.size(); i += 100) p.area[i] = 1 + static_cast<double>(i % 3000) / 10;
  const auto gate = fit_width_singlet_gate(p.area, p.width);
  ASSERT_TRUE(gate) << gate.error();
  const double left = gate->vertices[0].first, right = gate->vertices[1].first;
  const double bottom = gate->vertices[0].second, cut = gate->vertices[2].second;
  std::uint64_t inside = 0, above = 0, left_out = 0;
  for (std::size_t i = 0; i < p.area.size(); ++i) {
    inside += p.area[i] >= left && p.area[i] <= right && p.width[i] >= bottom && p.width[i] <= cut ? 1 : 0;
    above += p.width[i] > cut ? 1 : 0;
    left_out += p.area[i] < left ? 1 : 0;
  }
  EXPECT_GE(left_out, 20u);
  EXPECT_EQ(gate->inside, inside);
  EXPECT_EQ(gate->excluded, above);
}
}  // namespace
}  // namespace morvantix::proposers
