// The data geometry of two channels: the trend alone against the whole summary, and the densest cells.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/common/quantiles.hpp"
#include "core/proposers/bivariate.hpp"

namespace morvantix::proposers {
namespace {

// The trend alone is the summary's own, to the last bit, with the pairs it was drawn from: on
// sampled and whole populations, with values that are not finite, and where there is no trend.
TEST(Bivariate, TrendAloneIsTheSummarysOwn) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN(), kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::size_t n;
    double slope;
    std::size_t odd_every;  // every such event has a NaN or an infinity, 0 for none
    bool flat_x;
  };
  const Case cases[] = {{"a long diagonal, sampled", 230001, 1.25, 0, false},
                        {"a long diagonal with NaN and infinities", 180000, 0.8, 13, false},
                        {"a short falling cloud", 4000, -2.0, 7, false},
                        {"X without spread", 3000, 1.0, 0, true},
                        {"ten pairs", 10, 3.0, 0, false}};
  for (const Case& c : cases) {
    std::vector<double> x(c.n), y(c.n);
    for (std::size_t i = 0; i < c.n; ++i) {
      x[i] = c.flat_x ? 5.0 : 1000 + static_cast<double>((i * 7919) % 100003);
      y[i] = c.slope * x[i] + static_cast<double>((i * 104729) % 2011) - 1000;
      if (c.odd_every > 0 && i % c.odd_every == 0) (i % 2 ? x : y)[i] = i % 3 == 0 ? kNaN : (i % 3 == 1 ? kInf : -kInf);
    }
    const auto whole = summarize_bivariate(x, y);
    const auto alone = summarize_trend(x, y);
    ASSERT_TRUE(whole && alone) << c.name;
    const auto bits = [](const DistributionSummary& d) {
      return std::vector<double>{d.min, d.p1, d.p5, d.p25, d.p50, d.p75, d.p95, d.p99, d.max};
    };
    // Two trends the same to the last bit, or both none.
    const auto same_trend = [&](const std::optional<TrendSummary>& a, const std::optional<TrendSummary>& w) {
      ASSERT_EQ(a.has_value(), w.has_value()) << c.name;
      if (!w) return;
      EXPECT_EQ((std::vector<double>{a->slope, a->intercept, a->r_p5, a->r_p25, a->r_p50, a->r_p75, a->r_p95}),
                (std::vector<double>{w->slope, w->intercept, w->r_p5, w->r_p25, w->r_p50, w->r_p75, w->r_p95}))
          << c.name;
      EXPECT_EQ(a->n, w->n) << c.name;
      EXPECT_EQ(a->band, w->band) << c.name;
    };
    EXPECT_EQ(bits(alone->x), bits(whole->x)) << c.name;
    same_trend(alone->trend, whole->trend);
    // Both agree with the quantiles of the sorted analysed values, and of the sorted residuals of the
    // central pairs from the final line.
    std::vector<double> ax, ay;
    for (const auto& [px, py] : alone->pairs) ax.push_back(px), ay.push_back(py);
    std::sort(ax.begin(), ax.end());
    std::sort(ay.begin(), ay.end());
    const DistributionSummary xs = sample_quantile(ax), ys = sample_quantile(ay);
    EXPECT_EQ(bits(alone->x), bits(xs)) << c.name;
    if (alone->trend) {
      std::vector<double> residuals;
      for (const auto& [px, py] : alone->pairs) {
        if (px >= xs.p5 && px <= xs.p95 && py >= ys.p5 && py <= ys.p95) {
          residuals.push_back(py - (alone->trend->slope * px + alone->trend->intercept));
        }
      }
      std::sort(residuals.begin(), residuals.end());
      for (const auto& [q, r] : {std::pair{0.05, alone->trend->r_p5},
                                 {0.25, alone->trend->r_p25},
                                 {0.5, alone->trend->r_p50},
                                 {0.75, alone->trend->r_p75},
                                 {0.95, alone->trend->r_p95}}) {
        EXPECT_EQ(r, quantiles::interpolated_weighted(residuals, q)) << c.name << ", residual " << q;
      }
    }
    // The pairs are the analysed ones: the finite pairs, evenly by index.
    std::vector<std::pair<double, double>> finite;
    for (std::size_t i = 0; i < c.n; ++i) {
      if (std::isfinite(x[i]) && std::isfinite(y[i])) finite.emplace_back(x[i], y[i]);
    }
    ASSERT_EQ(alone->pairs.size(), whole->analyzed) << c.name;
    for (std::size_t k = 0; k < alone->pairs.size(); ++k) {
      const std::size_t at = finite.size() > kBivariateSampleLimit ? k * finite.size() / kBivariateSampleLimit : k;
      ASSERT_EQ(alone->pairs[k], finite[at]) << c.name << ", pair " << k;
    }
    // The trend of those pairs once they are taken is the same, without the pairs.
    const auto sampled = summarize_sampled_trend(alone->pairs, finite.size());
    ASSERT_TRUE(sampled) << c.name;
    EXPECT_EQ(bits(sampled->x), bits(alone->x)) << c.name;
    EXPECT_TRUE(sampled->pairs.empty()) << c.name;
    same_trend(sampled->trend, alone->trend);
  }
  const std::vector<std::pair<double, double>> nine(9, {1.0, 2.0});
  EXPECT_EQ(summarize_sampled_trend(nine, 9).error(),
            "only 9 events have finite X and Y values (need at least 10), so no reliable 2-D summary is possible");
  EXPECT_EQ(summarize_trend(std::vector<double>(9, 1.0), std::vector<double>(10, 1.0)).error(),
            "X and Y are not paired (9 vs 10 values)");
}

TEST(Bivariate, DensestCellsCountTheUpperEdgeAndBreakTiesByCellNumber) {
  // A 10 x 10 lattice: one pair in every cell, the pairs at 9 counted in the last column and row.
  std::vector<double> x, y;
  for (int i = 0; i < 100; ++i) {
    x.push_back(i % 10);
    y.push_back(i / 10);
  }
  auto s = summarize_bivariate(x, y);
  ASSERT_TRUE(s);
  const auto& grid = std::get<DensityGrid>(s->density);
  // P1 = 0 and P99 = 9 on both axes, so nothing falls outside; equal counts list the lowest row
  // first, then the lowest column.
  EXPECT_EQ(grid.outside_percent, 0);
  ASSERT_EQ(grid.cells.size(), 5u);
  EXPECT_EQ(grid.cells[0].x_min, 0);
  EXPECT_EQ(grid.cells[0].y_min, 0);
  EXPECT_NEAR(grid.cells[1].x_min, 0.9, 1e-12);
  EXPECT_EQ(grid.cells[1].y_min, 0);
  EXPECT_EQ(grid.cells[0].percent, 1.0);
}

}  // namespace
}  // namespace morvantix::proposers
