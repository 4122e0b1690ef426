/*
 * Checks the layout step on inputs small enough to work out by hand: the curve fit, the principal
 * axes, the starting layout and the epochs that move points. A run of zero epochs returns the
 * starting layout, which the later tests take as the baseline for what the epochs changed.
 */
#include "core/embedding/umap.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/common/portable_math.hpp"

namespace morvantix::embedding::umap {
namespace {

// The tolerance of 1e-9 pins the exact pair the search ends on; ending on a neighbouring pair
// fails even if its curve fits about as well.
TEST(FitAbTest, FollowsTheBestPairWhileRefining) {
  const auto [a, b] = fit_ab(0.1, 1.0);
  EXPECT_NEAR(a, 1.57, 1e-9);
  EXPECT_NEAR(b, 0.895, 1e-9);
}

// The matrix is diagonal with 1, 3 and 2, so the dominant axis is the second. With that one
// deflated the largest value left is 2, on the third. An axis has no preferred sign, hence the
// absolute values.
TEST(PowerIterationTest, AxesAndDeflation) {
  const std::vector<double> m = {1, 0, 0, 0, 3, 0, 0, 0, 2};
  const auto p1 = power_iteration(m, 3);
  EXPECT_NEAR(std::abs(p1[1]), 1.0, 1e-9);
  const auto p2 = power_iteration(m, 3, std::span<const double>(p1));
  EXPECT_NEAR(std::abs(p2[2]), 1.0, 1e-6);
  // A zero matrix has no dominant direction, and exact unit axes come back: the first without
  // deflation, the second with it.
  const std::vector<double> zero(9, 0.0);
  EXPECT_EQ(power_iteration(zero, 3), (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(power_iteration(zero, 3, std::span<const double>(p1)), (std::vector<double>{0, 1, 0}));
}

// Four points in two pairs, each pair joined by one undirected edge.
struct Fixture {
  std::vector<double> x = {0, 0, 1, 0.5, 6, 5, 7, 4.5};
  FuzzyGraph graph;
  Fixture() {
    // An undirected edge takes two directed entries of equal weight, so both of its ends get a
    // turn as the head that moves.
    graph.edge_heads = {0, 1, 2, 3};
    graph.edge_tails = {1, 0, 3, 2};
    graph.edge_weights = {1.0, 1.0, 0.5, 0.5};
  }
};

LayoutParams with_epochs(std::size_t epochs, std::uint64_t seed = 42) {
  LayoutParams p;
  p.n_epochs = epochs;
  p.seed = seed;
  return p;
}

TEST(OptimizeLayoutTest, InitialLayoutSpansTen) {
  Fixture f;
  std::vector<UmapProgress> events;
  const auto y = optimize_layout(f.x, 4, 2, f.graph, with_epochs(0),
                                 [&](const UmapProgress& p) { events.push_back(p); });
  ASSERT_TRUE(y.has_value());
  double largest = 0;
  for (double v : *y) largest = std::max(largest, std::abs(v));
  EXPECT_NEAR(largest, 10.0, 1e-12);
  ASSERT_EQ(events.size(), 1u);
  // The starting layout ends at 0.30 of the whole run; the epochs share the remaining 0.70.
  EXPECT_EQ(events[0], (UmapProgress{1, 1.0f, 0.30f}));
  // Epoch 0 moves nothing: every entry is first due in epoch 1.
  EXPECT_EQ(optimize_layout(f.x, 4, 2, f.graph, with_epochs(1), nullptr).value(), *y);
}

// Epoch 1 of 2 without repulsive samples: the two heaviest entries pull their heads towards their
// tails by alpha * clip(c * delta), c = -2ab (d^2)^(b-1) / (a (d^2)^b + 1), each against the tail's
// position at the start of the epoch (the second entry does not see the first one's move); the
// lighter pair is not due before epoch 2.
TEST(OptimizeLayoutTest, AttractionFollowsTheCurve) {
  Fixture f;
  f.x[2] = 0.5;
  const std::vector<double> start = optimize_layout(f.x, 4, 2, f.graph, with_epochs(0), nullptr).value();
  // Heads move in this copy while tails are read from the untouched start.
  std::vector<double> y = start;
  const auto [a, b] = fit_ab(0.1, 1.0);
  for (std::size_t e : {0, 1}) {
    double* head = y.data() + 2 * f.graph.edge_heads[e];
    const double* tail = start.data() + 2 * f.graph.edge_tails[e];
    const double dx = head[0] - tail[0], dy = head[1] - tail[1];
    const double d2 = dx * dx + dy * dy;
    const double power = portable::FixedPower(b)(d2);  // (d^2)^(b-1) is taken as (d^2)^b / d^2
    // With a and b positive c is negative, so c times (head - tail) points from the head to the
    // tail.
    const double c = -2.0 * a * b * (power / d2) / (a * power + 1.0);
    // Here alpha is 0.5, as 1 - 1/2 gives for epoch 1 of 2. The clip to 4 limits a coordinate's
    // move to 2.
    head[0] += 0.5 * std::clamp(c * dx, -4.0, 4.0);
    head[1] += 0.5 * std::clamp(c * dy, -4.0, 4.0);
  }
  LayoutParams p = with_epochs(2);
  p.negative_sample_rate = 0;
  // The comparison is exact, so the arithmetic above has to round as the implementation does, and
  // points 2 and 3 must not move at all.
  EXPECT_EQ(optimize_layout(f.x, 4, 2, f.graph, p, nullptr).value(), y);
}

TEST(OptimizeLayoutTest, CoincidentPointsStartOnTheFallbackLayout) {
  const std::vector<double> x(6, 2.5);
  FuzzyGraph g;
  g.edge_heads = {0, 1};
  g.edge_tails = {1, 0};
  g.edge_weights = {1, 1};
  const auto y = optimize_layout(x, 3, 2, g, with_epochs(0), nullptr).value();
  EXPECT_EQ(y[0], -1.0);
  EXPECT_EQ(y[1], -1.0);
  // The value is 2 * (frac(i * sqrt(2)) - 0.5) at i = 1, about -0.17; at i = 0 the same formula
  // gives the -1 above.
  EXPECT_EQ(y[2], 2 * ((std::sqrt(2.0) - 1) - 0.5));
}

TEST(OptimizeLayoutTest, EpochsReportProgressAndRepeatExactly) {
  Fixture f;
  std::vector<UmapProgress> events;
  const auto y = optimize_layout(f.x, 4, 2, f.graph, with_epochs(10),
                                 [&](const UmapProgress& p) { events.push_back(p); });
  ASSERT_TRUE(y.has_value());
  // One event for the starting layout and one for each of the 10 epochs.
  ASSERT_EQ(events.size(), 11u);
  EXPECT_EQ(events[1], (UmapProgress{2, 0.1f, 0.3f + 0.7f * 0.1f}));
  EXPECT_EQ(events.back(), (UmapProgress{2, 1.0f, 1.0f}));
  EXPECT_EQ(optimize_layout(f.x, 4, 2, f.graph, with_epochs(10), nullptr).value(), *y);
  EXPECT_NE(optimize_layout(f.x, 4, 2, f.graph, with_epochs(10, 7), nullptr).value(), *y);
  // Attraction pulls each pair together.
  const auto start = optimize_layout(f.x, 4, 2, f.graph, with_epochs(0), nullptr).value();
  auto gap = [](const std::vector<double>& v, int i, int j) {
    return std::hypot(v[2 * i] - v[2 * j], v[2 * i + 1] - v[2 * j + 1]);
  };
  EXPECT_LT(gap(*y, 0, 1), gap(start, 0, 1));
  EXPECT_GT(gap(*y, 0, 2), gap(*y, 0, 1));
}

TEST(OptimizeLayoutTest, Refusals) {
  Fixture f;
  const auto none = optimize_layout({}, 0, 2, f.graph, with_epochs(5), nullptr);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().display(), "Clustering error: cannot embed zero points");
  // The points are valid here and the graph alone is empty, so this refusal is separate from the
  // one for zero points.
  const auto empty = optimize_layout(f.x, 4, 2, FuzzyGraph{}, with_epochs(5), nullptr);
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().kind(), CoreErrorKind::Clustering);
  EXPECT_EQ(empty.error().text(),
            "the fuzzy graph has no edges, so there is nothing to lay out \xe2\x80\x94 this usually means every point "
            "was identical");
}

}  // namespace
}  // namespace morvantix::embedding::umap
