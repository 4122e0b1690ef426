// The singlet corridor of a pulse pair: its ridge fit, its observation and the judgement of gates.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/common/parallel.hpp"
#include "core/proposers/singlet_corridor.hpp"
#include "core/tests/proposers/fit_samples.hpp"

namespace morvantix::proposers {
namespace {

using namespace fit_samples;

std::vector<std::pair<double, double>> diagonal(std::size_t n, double slope) {
  std::vector<std::pair<double, double>> events;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = 1000 + 100.0 * static_cast<double>(i);
    events.emplace_back(x, slope * x * (1 + 0.01 * static_cast<double>(i % 5)));
  }
  return events;
}

TEST(SingletCorridor, FitsTheRidgeOnlyWithEnoughPositiveEvents) {
  EXPECT_FALSE(area_window({}, -kInf, kInf));
  EXPECT_FALSE(fit_corridor({}, -kInf, kInf, PulseOrientation::AreaOnX));
  // 213 events leave exactly 200 inside the 5th to 99th percentile window.
  EXPECT_TRUE(fit_corridor(diagonal(213, 0.8), -kInf, kInf, PulseOrientation::AreaOnX));
  EXPECT_FALSE(fit_corridor(diagonal(212, 0.8), -kInf, kInf, PulseOrientation::AreaOnX));
  auto events = diagonal(2000, 0.8);
  for (std::size_t i = 0; i < 2000; i += 2) events[i].second = -1;  // never used
  const auto fit = fit_corridor(events, -kInf, kInf, PulseOrientation::AreaOnX);
  ASSERT_TRUE(fit);
  EXPECT_NEAR(fit->slope, 0.8 * 1.02, 0.02);
  EXPECT_TRUE(fit->events.empty());
  // A floor above the 99th percentile leaves no window.
  EXPECT_FALSE(area_window(events, 1e9, kInf));
}

// The ridge fit's passes and selections run in blocks on every core: the same corridor to the last
// bit on one thread, three and all of them, also where some kept ratios are infinite (a height so
// small that its ratio to the area is zero), which the selection of the ratios' limits takes in
// order like any other value.
TEST(SingletCorridor, RidgeIsTheSameOnAnyNumberOfThreadsWithInfiniteRatios) {
  for (const std::size_t count : {std::size_t{60000}, std::size_t{200000}}) {
    std::vector<std::pair<double, double>> events;
    for (std::size_t i = 0; i < count; ++i) {
      const double x = 1000 + 0.1 * static_cast<double>((i * 7919) % 50021);
      const double ratio = i % 4 == 0 ? 0.4 : 0.8;  // doublets below the singlets
      events.emplace_back(x, ratio * x * (1 + 0.002 * static_cast<double>(i % 11)));
    }
    for (std::size_t i = 3; i < events.size(); i += 997) events[i].second = std::numeric_limits<double>::denorm_min();
    struct Want {
      PulseOrientation ridge;
      double slope;
    };
    for (const auto& [ridge, slope] : {Want{PulseOrientation::AreaOnX, 0.8}, Want{PulseOrientation::HeightOnX, 0.4},
                                       Want{PulseOrientation::Other, 0.8}}) {
      std::vector<std::string> fits;
      for (const std::size_t threads : {1, 3, 0}) {
        parallel::thread_limit = threads;
        const auto fit = fit_corridor(events, -kInf, kInf, ridge);
        ASSERT_TRUE(fit) << static_cast<int>(ridge) << ", thread limit " << threads;
        EXPECT_NEAR(fit->slope, slope * 1.01, 0.01 * slope) << static_cast<int>(ridge);
        fits.push_back(fmt::format("{:a} {:a} {:a} {:a}", fit->slope, fit->intercept, fit->x_low, fit->x_high));
      }
      parallel::thread_limit = 0;
      EXPECT_EQ(fits[1], fits[0]) << static_cast<int>(ridge) << ", " << count << " events";
      EXPECT_EQ(fits[2], fits[0]) << static_cast<int>(ridge) << ", " << count << " events";
    }
  }
}

// One preparation of the events serves every fit: the windows and the fits of events prepared
// once, one fit after another, are those of the events prepared afresh for each.
TEST(SingletCorridor, PreparedEventsFitAsTheEventsDo) {
  std::vector<std::pair<double, double>> events;
  for (std::size_t i = 0; i < 30000; ++i) {
    const double x = 1000 + 0.3 * static_cast<double>((i * 7919) % 30011);
    const double ratio = i % 5 == 0 ? 0.4 : 0.8;
    events.emplace_back(x, ratio * x * (1 + 0.003 * static_cast<double>(i % 7)));
  }
  for (std::size_t i = 0; i < events.size(); i += 101) events[i].second = i % 2 ? 0.0 : -5.0;  // no ratio
  const CorridorEvents prepared(events);
  const auto text = [](const std::optional<SingletCorridor>& c) {
    return c ? fmt::format("{:a} {:a} {:a} {:a}", c->slope, c->intercept, c->x_low, c->x_high) : std::string("none");
  };
  for (const auto& [floor, ceiling] :
       {std::pair{-kInf, kInf}, {4000.0, kInf}, {2000.0, 6000.0}, {9000.0, 9500.0}, {1e9, kInf}}) {
    EXPECT_EQ(prepared.window(floor, ceiling), area_window(events, floor, ceiling)) << floor;
    for (const auto ridge : {PulseOrientation::AreaOnX, PulseOrientation::HeightOnX, PulseOrientation::Other}) {
      EXPECT_EQ(text(fit_corridor(prepared, floor, ceiling, ridge)), text(fit_corridor(events, floor, ceiling, ridge)))
          << floor << " " << ceiling << " " << static_cast<int>(ridge);
    }
  }
  EXPECT_FALSE(CorridorEvents({}).window(-kInf, kInf));
}

TEST(SingletCorridor, ObservedSampleIsStridedToFiftyThousandFinitePairs) {
  for (const std::size_t n : {std::size_t{50000}, std::size_t{50001}}) {
    std::vector<double> x(n), y(n);
    for (std::size_t i = 0; i < n; ++i)
      x[i] = 1000 + static_cast<double>(i), y[i] = 0.8 * x[i] + static_cast<double>(i % 7);
    x[5] = kNaN;
    auto corridor = summarize_pair(x, y);
    ASSERT_TRUE(corridor) << corridor.error();
    EXPECT_EQ(corridor->events.size(), std::min<std::size_t>(n - 1, 50000));
    EXPECT_NEAR(corridor->slope, 0.8, 0.01);
  }
  const std::vector<double> flat(100, 5.0), any(100, 3.0);
  EXPECT_FALSE(summarize_pair(flat, any));
}

TEST(SingletCorridor, JudgesGatesAgainstTheCorridor) {
  // The line y = x over 1000..9000 with a cloud along it.
  SingletCorridor c{diagonal(1000, 1.0), 1.0, 0.0, 1000, 9000};
  using gating::GateSpec;
  auto rect = [](double x0, double x1, double y0, double y1) {
    return GateSpec{gating::RectangleSpec{0, 1, x0, x1, y0, y1}};
  };
  auto ellipse = [](double cx, double cy, double rx, double ry, double rotation) {
    return GateSpec{gating::EllipseSpec{0, 1, cx, cy, rx, ry, rotation}};
  };
  using Codes = std::vector<std::string>;
  EXPECT_EQ(corridor_issue(rect(4000, 6000, 0, 100000), c, PulseOrientation::AreaOnX), Codes{});
  EXPECT_EQ(corridor_issue(rect(4000, 6000, 20000, 30000), c, PulseOrientation::AreaOnX),
            Codes{"singlet_off_corridor:y=1.0000*x+0_over_x[1000,9000]"});
  EXPECT_EQ(corridor_issue(GateSpec{gating::QuadrantSpec{0, 1, 1, 1, 0}}, c, PulseOrientation::AreaOnX),
            Codes{"singlet_geometry_unverifiable:not_a_2d_shape"});
  EXPECT_EQ(corridor_issue(GateSpec{gating::PolygonSpec{0, 1, {}}}, c, PulseOrientation::AreaOnX),
            Codes{"singlet_off_corridor:y=1.0000*x+0_over_x[1000,9000]"});
  const double quarter = std::numbers::pi / 4;
  // A circle is never across; an ellipse crossed by the line but turned across it gets only the
  // ellipse code; 40 degrees from the line passes, 50 does not; 140 folds to 40.
  EXPECT_EQ(corridor_issue(ellipse(5000, 5000, 500, 500, 0), c, PulseOrientation::AreaOnX), Codes{});
  EXPECT_EQ(corridor_issue(ellipse(5000, 5000, 800, 100, 3 * quarter), c, PulseOrientation::AreaOnX),
            Codes{"singlet_ellipse_across_corridor:long_axis_135.0deg_vs_corridor_45.0deg"});
  const double deg = std::numbers::pi / 180;
  EXPECT_EQ(corridor_issue(ellipse(5000, 5000, 800, 100, 85 * deg), c, PulseOrientation::AreaOnX), Codes{});
  EXPECT_EQ(corridor_issue(ellipse(5000, 5000, 800, 100, 95 * deg), c, PulseOrientation::AreaOnX),
            Codes{"singlet_ellipse_across_corridor:long_axis_95.0deg_vs_corridor_45.0deg"});
  EXPECT_EQ(corridor_issue(ellipse(5000, 5000, 800, 100, 185 * deg), c, PulseOrientation::AreaOnX), Codes{});
  // Off the line and across it: both codes, the off-corridor code first.
  EXPECT_EQ(corridor_issue(ellipse(5000, 30000, 800, 100, 3 * quarter), c, PulseOrientation::AreaOnX),
            (Codes{"singlet_off_corridor:y=1.0000*x+0_over_x[1000,9000]",
                   "singlet_ellipse_across_corridor:long_axis_135.0deg_vs_corridor_45.0deg"}));
}

}  // namespace
}  // namespace morvantix::proposers
