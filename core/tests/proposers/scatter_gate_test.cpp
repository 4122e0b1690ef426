// The scatter gate: the debris cut, the cells above it, the lymphocyte cluster and its polygon.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/gating/polygon.hpp"
#include "core/proposers/scatter_gate.hpp"
#include "core/tests/proposers/fit_samples.hpp"

namespace morvantix::proposers {
namespace {

using namespace fit_samples;

TEST(ScatterGate, CutsTheDebrisAndBoxesTheCells) {
  const Scatter s = scatter_sample(30000, 5);
  auto cells = fit_scatter_gate(s.fsc, s.ssc, ScatterTarget::Cells);
  ASSERT_TRUE(cells) << cells.error();
  EXPECT_TRUE(cells->debris_found);
  // The bounds lie between the populations: 15000 is 3.6 deviations above the debris centre of
  // 6000, and 45000 is 2.5 below the lymphocytes' 60000.
  EXPECT_GT(cells->debris_cut, 15000);
  EXPECT_LT(cells->debris_cut, 45000);
  EXPECT_EQ(cells->polygon.size(), 4u);
  EXPECT_EQ(cells->saturated, 0u);
  EXPECT_EQ(cells->analyzed, 30000u);
  // Two of every ten simulated events are debris, hence a share of 0.2.
  EXPECT_NEAR(static_cast<double>(cells->below_cut) / 30000, 0.2, 0.02);
  // Channels 0 and 1 are the columns passed to evaluated_count, so FSC must come before SSC there.
  const gating::GateSpec box{gating::PolygonSpec{0, 1, cells->polygon}};
  EXPECT_EQ(cells->inside, evaluated_count(box, {s.fsc, s.ssc}));
  // Leukocytes take the same box.
  auto leukocytes = fit_scatter_gate(s.fsc, s.ssc, ScatterTarget::Leukocytes);
  ASSERT_TRUE(leukocytes);
  EXPECT_EQ(leukocytes->polygon, cells->polygon);
}

TEST(ScatterGate, BoundsTheLowSideScatterClusterForLymphocytes) {
  const Scatter s = scatter_sample(30000, 6);
  auto lymphs = fit_scatter_gate(s.fsc, s.ssc, ScatterTarget::Lymphocytes);
  ASSERT_TRUE(lymphs) << lymphs.error();
  EXPECT_GE(lymphs->polygon.size(), 3u);
  EXPECT_LE(lymphs->polygon.size(), 16u);
  const gating::PolygonRegion region(lymphs->polygon);
  // The three points are the centres of the simulated lymphocytes, monocytes and debris.
  EXPECT_TRUE(region.contains_xy(60000, 12000));
  EXPECT_FALSE(region.contains_xy(100000, 50000));
  EXPECT_FALSE(region.contains_xy(6000, 3000));
  const gating::GateSpec gate{gating::PolygonSpec{0, 1, lymphs->polygon}};
  EXPECT_EQ(lymphs->inside, evaluated_count(gate, {s.fsc, s.ssc}));
  // Kinds 2 to 6 of ten are lymphocytes, half the sample, so 12600 to 17400 events may lie inside.
  EXPECT_NEAR(static_cast<double>(lymphs->inside) / 30000, 0.5, 0.08);
}

// Points on a polygon's corners, on the far sides of its bounding box and a step either way from
// each, far outside, and of a polygon that covers them all: the count is that of the polygon's own test.
TEST(ScatterGate, PointsInsideAPolygonCountedAsItsOwnTestCountsThem) {
  const std::vector<std::vector<Point>> polygons{
      {{42503.7, 10678},
       {43748.9, 8672.82},
       {73633.6, 8672.82},
       {78614.4, 14587.6},
       {66162.4, 17960.4},
       {49974.9, 17050.3}},
      {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}},            // concave, its notch reaching down to y = 1
      {{-1e-300, -3e-300}, {2e-300, 0}, {0, 5e-300}},      // tiny numbers
      {{-1e300, 0}, {0, -1e300}, {1e300, 0}, {0, 1e300}},  // huge ones
      {{0, 0}, {4, kNaN}, {4, 4}, {0, 4}},                 // a corner at no height
      {{1, 1}, {2, 2}},                                    // too few corners: nothing inside
  };
  for (const auto& polygon : polygons) {
    double x_lo = kInf, x_hi = -kInf, y_lo = kInf, y_hi = -kInf;
    for (const auto& [x, y] : polygon) {
      // The running bound must be the first argument: std::min and std::max return it when the
      // comparison with a NaN is false, so the corner without a height leaves the box finite.
      x_lo = std::min(x_lo, x), x_hi = std::max(x_hi, x), y_lo = std::min(y_lo, y), y_hi = std::max(y_hi, y);
    }
    std::vector<Point> placed = polygon;
    for (const auto& [x, y] : polygon) {
      placed.insert(placed.end(), {{x_lo, y}, {x_hi, y}, {x, y_lo}, {x, y_hi}, {(x + x_lo) / 2, (y + y_hi) / 2}});
    }
    // The loop runs over a copy because emplace_back may reallocate placed. Each point gains four
    // diagonal neighbours, one representable double away in x and y, where a rounding difference
    // between the two tests would show.
    for (const auto& [x, y] : std::vector<Point>(placed)) {
      for (const double dx : {-kInf, kInf}) {
        for (const double dy : {-kInf, kInf}) placed.emplace_back(std::nextafter(x, dx), std::nextafter(y, dy));
      }
    }
    placed.insert(placed.end(), {{-kInf, 0}, {kInf, 0}, {0, kInf}, {kNaN, 1}, {1, kNaN}, {x_hi * 2 + 1, y_lo}});
    std::vector<double> xs, ys;
    // For the six-cornered polygon, 36 points grow to 180 with their neighbours and 186 with the
    // six extras, so 40 copies make 7440.
    for (std::size_t copy = 0; copy < 40; ++copy) {  // several blocks' worth
      for (const auto& [x, y] : placed) xs.push_back(x), ys.push_back(y);
    }
    const gating::PolygonRegion region(polygon);
    std::uint64_t want = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) want += region.contains_xy(xs[i], ys[i]) ? 1 : 0;
    EXPECT_EQ(count_inside_polygon(xs, ys, polygon), want) << polygon.size() << " corners";
    // Without this, two counts of zero would agree and prove nothing.
    if (polygon.size() >= 3) EXPECT_GT(want, 0u);
  }
}

TEST(ScatterGate, CountsOnlyFinitePairsAndSaturatedEvents) {
  Scatter s = scatter_sample(500, 7);
  // One NaN coordinate drops the whole pair, leaving 499, one short of the minimum.
  s.fsc[3] = kNaN;
  EXPECT_EQ(fit_scatter_gate(s.fsc, s.ssc, ScatterTarget::Cells).error(),
            "only 499 events with finite scatter values; a scatter gate needs at least 500");
  Scatter piled = scatter_sample(10000, 8);
  // The indices run from 0 to 99 * 97 = 9603, all distinct and within the 10000 events, so exactly
  // 100 are saturated.
  for (std::size_t i = 0; i < 100; ++i) piled.fsc[i * 97] = 262143;  // 1 % at the top of the range
  auto fit = fit_scatter_gate(piled.fsc, piled.ssc, ScatterTarget::Cells);
  ASSERT_TRUE(fit) << fit.error();
  EXPECT_EQ(fit->saturated, 100u);
  // The corner stops at 261880.857, short of the events piled at 262143.
  EXPECT_DOUBLE_EQ(fit->polygon[1].first, 0.999 * 262143);
}

TEST(ScatterGate, HullAndSimplification) {
  // Besides the corners there are an inner point, a point on an edge and a repeated corner, and
  // the hull must drop all three. The comparison also fixes its order, counter-clockwise from (0,
  // 0).
  const std::vector<Point> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0.5}, {0.5, 0}, {1, 1}};
  EXPECT_EQ(convex_hull(square), (std::vector<Point>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  std::vector<Point> circle;
  // The last angle is 39 * 0.157 = 6.123, short of a full turn, so the 40 corners are distinct.
  for (int i = 0; i < 40; ++i) circle.emplace_back(std::cos(i * 0.157), std::sin(i * 0.157));
  EXPECT_EQ(simplify_polygon(circle).size(), 16u);
}
}  // namespace
}  // namespace morvantix::proposers
