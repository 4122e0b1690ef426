// The data-driven gate fits on synthetic populations of known geometry: marker thresholds, the
// scatter gate, the singlet band and width cut, and the singlet corridor with its judgement of
// singlet gates. Counts the fits report are held against the core's evaluation of the gate they
// return.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "app/ai/proposals/pending_proposals.hpp"
#include "app/ai/proposers/proposers.hpp"
#include "app/ai/copilot/tool_executor.hpp"
#include "app/ai/proposers/singlet_corridor.hpp"
#include "core/common/parallel.hpp"
#include "core/gating/evaluate.hpp"
#include "core/gating/polygon.hpp"
#include "app/data/event_columns.hpp"
#include "test_support/fcs_writer.hpp"

namespace morvantix::ai {
namespace {

using proposers::Point;
using singlet_corridor::PulseOrientation;
using singlet_corridor::SingletCorridor;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Deterministic normal deviates (Box-Muller over a fixed generator).
class Normal {
 public:
  explicit Normal(unsigned seed) : engine_(seed) {}
  double operator()(double mean, double sd) {
    const double u1 = (static_cast<double>(engine_()) + 1.0) / 4294967297.0;
    const double u2 = static_cast<double>(engine_()) / 4294967296.0;
    return mean + sd * std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
  }
  double uniform(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(engine_()) / 4294967296.0; }

 private:
  std::mt19937 engine_;
};

// Members of `gate` among the events given as columns.
std::uint64_t evaluated_count(const gating::GateSpec& gate, const std::vector<std::vector<double>>& columns) {
  const std::size_t rows = columns.front().size();
  auto matrix = fcs::EventMatrix::uninitialized(rows, columns.size());
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns.size(); ++c) matrix->at(r, c) = columns[c][r];
  }
  auto mask = gating::evaluate_gate_mask(gate, *matrix, {});
  if (!mask) {
    ADD_FAILURE() << mask.error().display();
    return 0;
  }
  std::uint64_t n = 0;
  for (const auto flag : *mask) n += flag;
  return n;
}

// asinh-scale values: `share` of the events around `neg`, the rest around `pos` (channel units).
std::vector<double> two_populations(std::size_t n, double neg, double pos, double share, double spread, unsigned seed) {
  Normal normal(seed);
  std::vector<double> values(n);
  constexpr double c = 150;
  for (std::size_t i = 0; i < n; ++i) {
    const double centre = static_cast<double>(i) < share * static_cast<double>(n) ? neg : pos;
    values[i] = c * std::sinh(normal(std::asinh(centre / c), spread));
  }
  return values;
}

TEST(ThresholdFit, FindsTheValleyOfABimodalMarkerAndCountsWhatLiesAbove) {
  const std::vector<double> values = two_populations(60000, 20, 8000, 0.6, 0.35, 1);
  auto fit = proposers::fit_threshold(values, 150, 262144);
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
  EXPECT_EQ(proposers::fit_threshold(few, 150, 262144).error(),
            "only 90 events in this population; a threshold needs at least 100");
  EXPECT_EQ(proposers::fit_threshold(std::vector<double>(100, 1000), 150, 262144).error(),
            "the channel has no spread in this population");
  // One Gaussian population and no negatives: no cut gives a positive/negative split.
  Normal normal(4);
  std::vector<double> lone(20000);
  for (double& v : lone) v = 150 * std::sinh(normal(std::asinh(5000.0 / 150), 0.1));
  const auto refused = proposers::fit_threshold(lone, 150, 262144);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("no reliable threshold: this population shows one mode near ")) << refused.error();
  EXPECT_TRUE(refused.error().ends_with("(asinh cofactor 150.0). Check the marker on a plot of this population or "
                                        "against an FMO control"))
      << refused.error();
}

TEST(ThresholdFit, SamplesAtMostTwoHundredThousandValues) {
  for (const std::size_t n : {std::size_t{200000}, std::size_t{200001}}) {
    auto fit = proposers::fit_threshold(two_populations(n, 20, 8000, 0.5, 0.35, 2), 150, 262144);
    ASSERT_TRUE(fit) << fit.error();
    EXPECT_EQ(fit->analyzed, 200000u);
  }
}

TEST(DensityBlocks, HistogramSmoothingPeaksAndMinima) {
  EXPECT_EQ(proposers::density_histogram(std::vector<double>{0, 0.5, 1, 2, kNaN}, 0, 1, 2), (std::vector<double>{1, 2}));
  EXPECT_EQ(proposers::density_histogram(std::vector<double>{1, 1}, 1, 1, 3), (std::vector<double>{0, 0, 0}));
  // Smoothing keeps a flat density flat up to its edges.
  const auto flat = proposers::smooth_gaussian(std::vector<double>(10, 4.0), 2);
  for (const double v : flat) EXPECT_NEAR(v, 4.0, 1e-12);
  // Two peaks with a dip at 80 % of the lower one merge into the higher.
  EXPECT_EQ(proposers::find_density_peaks(std::vector<double>{0, 10, 8, 9, 0}, 0.03), std::vector<std::size_t>{1});
  EXPECT_EQ(proposers::find_density_peaks(std::vector<double>{0, 10, 2, 9, 0}, 0.03), (std::vector<std::size_t>{1, 3}));
  EXPECT_EQ(proposers::find_density_peaks(std::vector<double>{0, 10, 2, 0.2, 0}, 0.03), std::vector<std::size_t>{1});
  EXPECT_EQ(proposers::argmin_in_range(std::vector<double>{5, 1, 3, 1, 5}, 0, 4), 1u);
  EXPECT_EQ(proposers::argmin_in_range(std::vector<double>{5, 1, 3}, 2, 1), 2u);
}

// FSC and SSC of debris (low FSC), lymphocytes (low SSC) and monocytes (higher FSC and SSC).
struct Scatter {
  std::vector<double> fsc, ssc;
};
Scatter scatter_sample(std::size_t n, unsigned seed) {
  Normal normal(seed);
  Scatter s;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t kind = i % 10;
    double f, c;
    if (kind < 2) {
      f = std::abs(normal(6000, 2500)), c = std::exp(normal(std::log(3000), 0.5));
    } else if (kind < 7) {
      f = normal(60000, 6000), c = std::exp(normal(std::log(12000), 0.15));
    } else {
      f = normal(100000, 9000), c = std::exp(normal(std::log(50000), 0.15));
    }
    s.fsc.push_back(f);
    s.ssc.push_back(c);
  }
  return s;
}

TEST(ScatterGate, CutsTheDebrisAndBoxesTheCells) {
  const Scatter s = scatter_sample(30000, 5);
  auto cells = proposers::fit_scatter_gate(s.fsc, s.ssc, proposers::ScatterTarget::Cells);
  ASSERT_TRUE(cells) << cells.error();
  EXPECT_TRUE(cells->debris_found);
  EXPECT_GT(cells->debris_cut, 15000);
  EXPECT_LT(cells->debris_cut, 45000);
  EXPECT_EQ(cells->polygon.size(), 4u);
  EXPECT_EQ(cells->saturated, 0u);
  EXPECT_EQ(cells->analyzed, 30000u);
  EXPECT_NEAR(static_cast<double>(cells->below_cut) / 30000, 0.2, 0.02);
  const gating::GateSpec box{gating::PolygonSpec{0, 1, cells->polygon}};
  EXPECT_EQ(cells->inside, evaluated_count(box, {s.fsc, s.ssc}));
  // Leukocytes take the same box.
  auto leukocytes = proposers::fit_scatter_gate(s.fsc, s.ssc, proposers::ScatterTarget::Leukocytes);
  ASSERT_TRUE(leukocytes);
  EXPECT_EQ(leukocytes->polygon, cells->polygon);
}

TEST(ScatterGate, BoundsTheLowSideScatterClusterForLymphocytes) {
  const Scatter s = scatter_sample(30000, 6);
  auto lymphs = proposers::fit_scatter_gate(s.fsc, s.ssc, proposers::ScatterTarget::Lymphocytes);
  ASSERT_TRUE(lymphs) << lymphs.error();
  EXPECT_GE(lymphs->polygon.size(), 3u);
  EXPECT_LE(lymphs->polygon.size(), 16u);
  const gating::PolygonRegion region(lymphs->polygon);
  EXPECT_TRUE(region.contains_xy(60000, 12000));
  EXPECT_FALSE(region.contains_xy(100000, 50000));
  EXPECT_FALSE(region.contains_xy(6000, 3000));
  const gating::GateSpec gate{gating::PolygonSpec{0, 1, lymphs->polygon}};
  EXPECT_EQ(lymphs->inside, evaluated_count(gate, {s.fsc, s.ssc}));
  EXPECT_NEAR(static_cast<double>(lymphs->inside) / 30000, 0.5, 0.08);
}

// Points on a polygon's corners, on the far sides of its bounding box and a step either way from
// each, far outside, and of a polygon that covers them all: the count is that of the polygon's own test.
TEST(ScatterGate, PointsInsideAPolygonCountedAsItsOwnTestCountsThem) {
  const std::vector<std::vector<Point>> polygons{
      {{42503.7, 10678}, {43748.9, 8672.82}, {73633.6, 8672.82}, {78614.4, 14587.6}, {66162.4, 17960.4}, {49974.9, 17050.3}},
      {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}},                  // concave, its notch reaching down to y = 1
      {{-1e-300, -3e-300}, {2e-300, 0}, {0, 5e-300}},              // tiny numbers
      {{-1e300, 0}, {0, -1e300}, {1e300, 0}, {0, 1e300}},          // huge ones
      {{0, 0}, {4, kNaN}, {4, 4}, {0, 4}},                         // a corner at no height
      {{1, 1}, {2, 2}},                                            // too few corners: nothing inside
  };
  for (const auto& polygon : polygons) {
    double x_lo = kInf, x_hi = -kInf, y_lo = kInf, y_hi = -kInf;
    for (const auto& [x, y] : polygon) {
      x_lo = std::min(x_lo, x), x_hi = std::max(x_hi, x), y_lo = std::min(y_lo, y), y_hi = std::max(y_hi, y);
    }
    std::vector<Point> placed = polygon;
    for (const auto& [x, y] : polygon) {
      placed.insert(placed.end(), {{x_lo, y}, {x_hi, y}, {x, y_lo}, {x, y_hi}, {(x + x_lo) / 2, (y + y_hi) / 2}});
    }
    for (const auto& [x, y] : std::vector<Point>(placed)) {
      for (const double dx : {-kInf, kInf}) {
        for (const double dy : {-kInf, kInf}) placed.emplace_back(std::nextafter(x, dx), std::nextafter(y, dy));
      }
    }
    placed.insert(placed.end(), {{-kInf, 0}, {kInf, 0}, {0, kInf}, {kNaN, 1}, {1, kNaN}, {x_hi * 2 + 1, y_lo}});
    std::vector<double> xs, ys;
    for (std::size_t copy = 0; copy < 40; ++copy) {  // several blocks' worth
      for (const auto& [x, y] : placed) xs.push_back(x), ys.push_back(y);
    }
    const gating::PolygonRegion region(polygon);
    std::uint64_t want = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) want += region.contains_xy(xs[i], ys[i]) ? 1 : 0;
    EXPECT_EQ(proposers::count_inside_polygon(xs, ys, polygon), want) << polygon.size() << " corners";
    if (polygon.size() >= 3) EXPECT_GT(want, 0u);
  }
}

TEST(ScatterGate, CountsOnlyFinitePairsAndSaturatedEvents) {
  Scatter s = scatter_sample(500, 7);
  s.fsc[3] = kNaN;
  EXPECT_EQ(proposers::fit_scatter_gate(s.fsc, s.ssc, proposers::ScatterTarget::Cells).error(),
            "only 499 events with finite scatter values; a scatter gate needs at least 500");
  Scatter piled = scatter_sample(10000, 8);
  for (std::size_t i = 0; i < 100; ++i) piled.fsc[i * 97] = 262143;  // 1 % at the top of the range
  auto fit = proposers::fit_scatter_gate(piled.fsc, piled.ssc, proposers::ScatterTarget::Cells);
  ASSERT_TRUE(fit) << fit.error();
  EXPECT_EQ(fit->saturated, 100u);
  EXPECT_DOUBLE_EQ(fit->polygon[1].first, 0.999 * 262143);
}

TEST(ScatterGate, HullAndSimplification) {
  const std::vector<Point> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0.5}, {0.5, 0}, {1, 1}};
  EXPECT_EQ(proposers::convex_hull(square), (std::vector<Point>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  std::vector<Point> circle;
  for (int i = 0; i < 40; ++i) circle.emplace_back(std::cos(i * 0.157), std::sin(i * 0.157));
  EXPECT_EQ(proposers::simplify_polygon(circle).size(), 16u);
}

// Singlets: height uniform, area proportional with a narrow spread; doublets with twice the area.
struct Pulses {
  std::vector<double> area, height, width;
};
Pulses pulse_sample(std::size_t n, double doublet_share, unsigned seed) {
  Normal normal(seed);
  Pulses p;
  for (std::size_t i = 0; i < n; ++i) {
    const bool doublet = normal.uniform(0, 1) < doublet_share;
    const double h = normal.uniform(30000, 120000);
    p.height.push_back(h);
    p.area.push_back((doublet ? 2.0 : 1.0) * 1.25 * h * std::exp(normal(0, 0.03)));
    p.width.push_back(doublet ? normal(1700, 60) : normal(1000, 40));
  }
  return p;
}

TEST(SingletBand, FollowsTheRidgeAndLeavesTheDoubletsOut) {
  const Pulses p = pulse_sample(40000, 0.15, 9);
  for (const bool area_on_x : {true, false}) {
    const auto& x = area_on_x ? p.area : p.height;
    const auto& y = area_on_x ? p.height : p.area;
    auto band = proposers::fit_singlet_band(x, y, area_on_x ? PulseOrientation::AreaOnX : PulseOrientation::HeightOnX);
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
  EXPECT_EQ(proposers::fit_singlet_band(p.area, p.height, PulseOrientation::AreaOnX).error(),
            "only 199 events with finite values; a singlet band needs at least 200");
  Normal normal(11);
  std::vector<double> x, y;
  for (int i = 0; i < 5000; ++i) {
    x.push_back(normal.uniform(1000, 100000));
    y.push_back(150000 - x.back() + normal(0, 2000));
  }
  const auto falling = proposers::fit_singlet_band(x, y, PulseOrientation::AreaOnX);
  ASSERT_FALSE(falling);
  EXPECT_TRUE(falling.error().starts_with("the events do not run along a rising diagonal (ridge slope -")) << falling.error();
}

TEST(SingletWidthGate, CutsAtTheValleyAboveTheSingletWidth) {
  const Pulses p = pulse_sample(30000, 0.1, 12);
  auto gate = proposers::fit_width_singlet_gate(p.area, p.width);
  ASSERT_TRUE(gate) << gate.error();
  EXPECT_TRUE(gate->valley);
  EXPECT_GT(gate->intercept, 1100);
  EXPECT_LT(gate->intercept, 1550);
  EXPECT_NEAR(static_cast<double>(gate->excluded) / 30000, 0.1, 0.01);
  const gating::GateSpec rect{gating::PolygonSpec{0, 1, gate->vertices}};
  EXPECT_NEAR(static_cast<double>(evaluated_count(rect, {p.area, p.width})), static_cast<double>(gate->inside), 30);
  EXPECT_EQ(proposers::fit_width_singlet_gate(p.area, std::vector<double>(p.area.size(), 1000)).error(),
            "the width channel has no spread");
}

// The counts belong to the pairs as they came: one in a hundred events has a far smaller area than
// the rest, some of them left of the gate, and every count is that of the gate's own rectangle.
TEST(SingletWidthGate, CountsEachEventWithItsOwnWidth) {
  Pulses p = pulse_sample(30000, 0.1, 13);
  for (std::size_t i = 0; i < p.area.size(); i += 100) p.area[i] = 1 + static_cast<double>(i % 3000) / 10;
  const auto gate = proposers::fit_width_singlet_gate(p.area, p.width);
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

std::vector<std::pair<double, double>> diagonal(std::size_t n, double slope) {
  std::vector<std::pair<double, double>> events;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = 1000 + 100.0 * static_cast<double>(i);
    events.emplace_back(x, slope * x * (1 + 0.01 * static_cast<double>(i % 5)));
  }
  return events;
}

TEST(SingletCorridor, FitsTheRidgeOnlyWithEnoughPositiveEvents) {
  EXPECT_FALSE(singlet_corridor::area_window({}, -kInf, kInf));
  EXPECT_FALSE(singlet_corridor::fit_corridor({}, -kInf, kInf, PulseOrientation::AreaOnX));
  // 213 events leave exactly 200 inside the 5th to 99th percentile window.
  EXPECT_TRUE(singlet_corridor::fit_corridor(diagonal(213, 0.8), -kInf, kInf, PulseOrientation::AreaOnX));
  EXPECT_FALSE(singlet_corridor::fit_corridor(diagonal(212, 0.8), -kInf, kInf, PulseOrientation::AreaOnX));
  auto events = diagonal(2000, 0.8);
  for (std::size_t i = 0; i < 2000; i += 2) events[i].second = -1;  // never used
  const auto fit = singlet_corridor::fit_corridor(events, -kInf, kInf, PulseOrientation::AreaOnX);
  ASSERT_TRUE(fit);
  EXPECT_NEAR(fit->slope, 0.8 * 1.02, 0.02);
  EXPECT_TRUE(fit->events.empty());
  // A floor above the 99th percentile leaves no window.
  EXPECT_FALSE(singlet_corridor::area_window(events, 1e9, kInf));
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
        const auto fit = singlet_corridor::fit_corridor(events, -kInf, kInf, ridge);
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
  const singlet_corridor::CorridorEvents prepared(events);
  const auto text = [](const std::optional<SingletCorridor>& c) {
    return c ? fmt::format("{:a} {:a} {:a} {:a}", c->slope, c->intercept, c->x_low, c->x_high) : std::string("none");
  };
  for (const auto& [floor, ceiling] : {std::pair{-kInf, kInf}, {4000.0, kInf}, {2000.0, 6000.0}, {9000.0, 9500.0}, {1e9, kInf}}) {
    EXPECT_EQ(prepared.window(floor, ceiling), singlet_corridor::area_window(events, floor, ceiling)) << floor;
    for (const auto ridge : {PulseOrientation::AreaOnX, PulseOrientation::HeightOnX, PulseOrientation::Other}) {
      EXPECT_EQ(text(singlet_corridor::fit_corridor(prepared, floor, ceiling, ridge)),
                text(singlet_corridor::fit_corridor(events, floor, ceiling, ridge)))
          << floor << " " << ceiling << " " << static_cast<int>(ridge);
    }
  }
  EXPECT_FALSE(singlet_corridor::CorridorEvents({}).window(-kInf, kInf));
}

TEST(SingletCorridor, ObservedSampleIsStridedToFiftyThousandFinitePairs) {
  for (const std::size_t n : {std::size_t{50000}, std::size_t{50001}}) {
    std::vector<double> x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = 1000 + static_cast<double>(i), y[i] = 0.8 * x[i] + static_cast<double>(i % 7);
    x[5] = kNaN;
    auto corridor = singlet_corridor::summarize_pair(x, y);
    ASSERT_TRUE(corridor) << corridor.error();
    EXPECT_EQ(corridor->events.size(), std::min<std::size_t>(n - 1, 50000));
    EXPECT_NEAR(corridor->slope, 0.8, 0.01);
  }
  const std::vector<double> flat(100, 5.0), any(100, 3.0);
  EXPECT_FALSE(singlet_corridor::summarize_pair(flat, any));
}

TEST(SingletCorridor, JudgesGatesAgainstTheCorridor) {
  // The line y = x over 1000..9000 with a cloud along it.
  SingletCorridor c{diagonal(1000, 1.0), 1.0, 0.0, 1000, 9000};
  using gating::GateSpec;
  auto rect = [](double x0, double x1, double y0, double y1) { return GateSpec{gating::RectangleSpec{0, 1, x0, x1, y0, y1}}; };
  auto ellipse = [](double cx, double cy, double rx, double ry, double rotation) {
    return GateSpec{gating::EllipseSpec{0, 1, cx, cy, rx, ry, rotation}};
  };
  using Codes = std::vector<std::string>;
  EXPECT_EQ(singlet_corridor::corridor_issue(rect(4000, 6000, 0, 100000), c, PulseOrientation::AreaOnX), Codes{});
  EXPECT_EQ(singlet_corridor::corridor_issue(rect(4000, 6000, 20000, 30000), c, PulseOrientation::AreaOnX),
            Codes{"singlet_off_corridor:y=1.0000*x+0_over_x[1000,9000]"});
  EXPECT_EQ(singlet_corridor::corridor_issue(GateSpec{gating::QuadrantSpec{0, 1, 1, 1, 0}}, c, PulseOrientation::AreaOnX),
            Codes{"singlet_geometry_unverifiable:not_a_2d_shape"});
  EXPECT_EQ(singlet_corridor::corridor_issue(GateSpec{gating::PolygonSpec{0, 1, {}}}, c, PulseOrientation::AreaOnX),
            Codes{"singlet_off_corridor:y=1.0000*x+0_over_x[1000,9000]"});
  const double quarter = std::numbers::pi / 4;
  // A circle is never across; an ellipse crossed by the line but turned across it gets only the
  // ellipse code; 40 degrees from the line passes, 50 does not; 140 folds to 40.
  EXPECT_EQ(singlet_corridor::corridor_issue(ellipse(5000, 5000, 500, 500, 0), c, PulseOrientation::AreaOnX), Codes{});
  EXPECT_EQ(singlet_corridor::corridor_issue(ellipse(5000, 5000, 800, 100, 3 * quarter), c, PulseOrientation::AreaOnX),
            Codes{"singlet_ellipse_across_corridor:long_axis_135.0deg_vs_corridor_45.0deg"});
  const double deg = std::numbers::pi / 180;
  EXPECT_EQ(singlet_corridor::corridor_issue(ellipse(5000, 5000, 800, 100, 85 * deg), c, PulseOrientation::AreaOnX), Codes{});
  EXPECT_EQ(singlet_corridor::corridor_issue(ellipse(5000, 5000, 800, 100, 95 * deg), c, PulseOrientation::AreaOnX),
            Codes{"singlet_ellipse_across_corridor:long_axis_95.0deg_vs_corridor_45.0deg"});
  EXPECT_EQ(singlet_corridor::corridor_issue(ellipse(5000, 5000, 800, 100, 185 * deg), c, PulseOrientation::AreaOnX), Codes{});
  // Off the line and across it: both codes, the off-corridor code first.
  EXPECT_EQ(singlet_corridor::corridor_issue(ellipse(5000, 30000, 800, 100, 3 * quarter), c, PulseOrientation::AreaOnX),
            (Codes{"singlet_off_corridor:y=1.0000*x+0_over_x[1000,9000]",
                   "singlet_ellipse_across_corridor:long_axis_135.0deg_vs_corridor_45.0deg"}));
}

TEST(SingletCorridor, RecognisesAndOrientsPulsePairs) {
  const std::vector<gate_validation::PanelChannel> channels{{"FSC-A", ""}, {"FSC-H", ""}, {"SSC-A", ""}, {"FSC-W", ""}};
  auto described = [](const char* name, json::Json x, json::Json y) {
    return json::Json{{"name", name}, {"x_parameter_index", x}, {"y_parameter_index", y}};
  };
  using P = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
  EXPECT_EQ(singlet_corridor::suggestion_is_singlet_pair(described("FSC Singlets", 0, 1), channels), (P{{0, 1}}));
  EXPECT_EQ(singlet_corridor::suggestion_is_singlet_pair(described("Live", 0, 1), channels), P{});
  EXPECT_EQ(singlet_corridor::suggestion_is_singlet_pair(described("singlets", 0, 2), channels), P{});
  EXPECT_EQ(singlet_corridor::suggestion_is_singlet_pair(described("singlets", 0, 0), channels), P{});
  EXPECT_EQ(singlet_corridor::suggestion_is_singlet_pair(described("singlets", 1.0, 0), channels), P{});
  EXPECT_EQ(singlet_corridor::suggestion_is_singlet_pair(described("singlets", -1, 0), channels), P{});
  EXPECT_EQ(singlet_corridor::pulse_pair_orientation(described("singlets", 1, 0), channels), PulseOrientation::HeightOnX);
  EXPECT_EQ(singlet_corridor::pulse_pair_orientation(described("singlets", 0, 1), channels), PulseOrientation::AreaOnX);
  EXPECT_EQ(singlet_corridor::pulse_pair_orientation(described("singlets", 0, 3), channels), PulseOrientation::Other);
}

TEST(SingletCorridor, ObservesEachPairOncePerRequestFailuresIncluded) {
  singlet_corridor::CorridorCache cache;
  const singlet_corridor::CompensationState none{std::nullopt};
  const auto first = singlet_corridor::observed_corridor("/nonexistent/x.fcs", 0, 1, std::nullopt, cache, none);
  ASSERT_FALSE(first);
  EXPECT_EQ(cache.size(), 1u);
  const auto again = singlet_corridor::observed_corridor("/nonexistent/x.fcs", 0, 1, std::nullopt, cache, none);
  EXPECT_EQ(again.error(), first.error());
  EXPECT_EQ(cache.size(), 1u);
  const singlet_corridor::CompensationState unusable = std::unexpected(std::string("the matrix is malformed"));
  EXPECT_EQ(singlet_corridor::observed_corridor("/nonexistent/x.fcs", 0, 2, std::nullopt, cache, unusable).error(),
            "the matrix is malformed");
}

// ---- the proposer tools on written files ----

using gate_validation::PanelChannel;
using json::Json;

std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    out.push_back(text.substr(start, end - start));
  }
  out.push_back(text.substr(start));
  return out;
}

class ProposerTools : public ::testing::Test {
 protected:
  // Channels FSC-A, FSC-H, SSC-A, SSC-H, FSC-W, FL1-A (CD3) of singlets, doublets and debris.
  void SetUp() override {
    const Pulses p = pulse_sample(20000, 0.15, 21);
    const Scatter s = scatter_sample(20000, 22);
    std::vector<double> rows;
    for (std::size_t i = 0; i < 20000; ++i) {
      rows.insert(rows.end(), {p.area[i], p.height[i], s.ssc[i], s.ssc[i] * 0.8, p.width[i], s.fsc[i]});
    }
    path_ = testing::write_fcs_file(dir_, "cells.fcs", {"FSC-A", "FSC-H", "SSC-A", "SSC-H", "FSC-W", "FL1-A"}, rows,
                                    {{"$P6S", "CD3"}});
    scope_.label = "the whole file";
    scope_.path = path_.string();
    scope_.channels = {{"FSC-A", ""}, {"FSC-H", ""}, {"SSC-A", ""}, {"SSC-H", ""}, {"FSC-W", ""}, {"FL1-A", "CD3"}};
  }

  // The members of a proposal's gate among the file's events.
  std::uint64_t members(const Json& gate) {
    const auto region = gate_validation::gate_coordinates_from_args(gate);
    EXPECT_TRUE(region) << gate.dump();
    const std::size_t all[] = {0, 1, 2, 3, 4, 5};
    auto columns = app::load_event_columns(scope_.path, all, std::nullopt, std::nullopt);
    return evaluated_count(*region, columns->columns);
  }

  testing::TempDir dir_;
  std::filesystem::path path_;
  proposers::MeasurementScope scope_;
};

TEST_F(ProposerTools, SingletGateFollowsTheAreaHeightPairItChooses) {
  std::uint64_t counter = 0;
  auto outcome = proposers::propose_singlet_gate(Json::object(), scope_, counter);
  ASSERT_FALSE(outcome.is_error) << outcome.text;
  EXPECT_EQ(counter, 1u);
  const auto lines = text_lines(outcome.text);
  ASSERT_EQ(lines.size(), 5u) << outcome.text;
  EXPECT_EQ(lines[0], "Proposal P1: 'Singlets', polygon on [0] FSC-A vs [1] FSC-H, measured in the whole file.");
  EXPECT_TRUE(lines[1].starts_with("Singlet ridge: y = 0.")) << lines[1];
  EXPECT_TRUE(lines[1].ends_with("the doublet-side edge is at the density valley between singlets and doublets."));
  EXPECT_EQ(lines[3], "The band follows the singlet diagonal and passes the singlet corridor check by construction.");
  EXPECT_EQ(lines[4],
            "To propose it, call create_gate with {\"from_proposal\": \"P1\", \"name\": \"Singlets\"}. Do not retype the "
            "coordinates.");
  ASSERT_EQ(outcome.proposals.size(), 1u);
  const auto& proposal = outcome.proposals[0];
  EXPECT_EQ(proposal.id, "P1");
  EXPECT_EQ(proposal.tool, "propose_singlet_gate");
  EXPECT_TRUE(proposal.measured.empty());
  EXPECT_EQ(proposal.gate.at("name"), "Singlets");
  EXPECT_EQ(proposal.gate.at("gate_type"), "polygon");
  EXPECT_EQ(proposal.gate.at("coordinates").at("vertices").size(), 4u);
  // The share the text reports is the share of the file's events the gate holds.
  const std::uint64_t inside = members(proposal.gate);
  EXPECT_NE(lines[2].find(fmt::format("Inside the band: {:.1f}% of the 20000 analyzed events.", inside / 200.0)),
            std::string::npos)
      << lines[2] << " vs " << inside;
}

TEST_F(ProposerTools, SingletGateRefusalsTakeNoId) {
  std::uint64_t counter = 4;
  using Case = std::pair<Json, std::string>;
  const Case cases[] = {
      {{{"x_parameter_index", 0}, {"y_parameter_index", 6}},
       "x_parameter_index or y_parameter_index is not a channel of this file; call list_parameters, or omit both to let "
       "the tool pick FSC-A vs FSC-H."},
      {{{"x_parameter_index", 4}, {"y_parameter_index", 0}},
       "[4] FSC-W vs [0] FSC-A is not an area-vs-height pair of one parameter; this tool fits area vs height only (e.g. "
       "FSC-A vs FSC-H). Omit the indices to let it choose."},
      {{{"x_parameter_index", 0}, {"y_parameter_index", 2}},
       "[0] FSC-A vs [2] SSC-A is not an area-vs-height pair of one parameter; this tool fits area vs height only (e.g. "
       "FSC-A vs FSC-H). Omit the indices to let it choose."},
  };
  for (const auto& [arguments, text] : cases) {
    const auto outcome = proposers::propose_singlet_gate(arguments, scope_, counter);
    EXPECT_TRUE(outcome.is_error);
    EXPECT_EQ(outcome.text, text);
    EXPECT_TRUE(outcome.proposals.empty());
  }
  EXPECT_EQ(counter, 4u);
  proposers::MeasurementScope no_pulses = scope_;
  no_pulses.channels = {{"FSC-H", ""}, {"FSC-W", ""}, {"SSC", ""}, {"Time", ""}, {"FL1", ""}, {"FL2", ""}};
  EXPECT_EQ(proposers::propose_singlet_gate(Json::object(), no_pulses, counter).text,
            "This file has no scatter parameter recorded as area (-A) with height (-H) or width (-W), so no singlet gate "
            "can be fitted. Tell the user doublet discrimination is not possible from the recorded channels.");
  proposers::MeasurementScope unreadable = scope_;
  unreadable.path = (dir_.path() / "gone.fcs").string();
  EXPECT_TRUE(proposers::propose_singlet_gate(Json::object(), unreadable, counter).text.starts_with(
      "Could not read the events: "));
}

TEST_F(ProposerTools, SingletGateCutsAWidthChannelWithoutAHeight) {
  proposers::MeasurementScope widths = scope_;
  widths.channels[1].name = "Time";  // no height channel: FSC-A against FSC-W
  widths.channels[3].name = "SSC-B";
  widths.parent_name = "Cells";
  widths.label = "existing gate 'Cells'";
  std::uint64_t counter = 1;
  const auto outcome = proposers::propose_singlet_gate(Json::object(), widths, counter);
  ASSERT_FALSE(outcome.is_error) << outcome.text;
  const auto lines = text_lines(outcome.text);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Proposal P2: 'Singlets', on [0] FSC-A vs [4] FSC-W (width), measured in existing gate 'Cells'.");
  EXPECT_TRUE(lines[1].starts_with("Width cut at 1")) << lines[1];
  EXPECT_EQ(lines[2],
            "To propose it, call create_gate with {\"from_proposal\": \"P2\", \"name\": \"Singlets\", "
            "\"parent_gate_name\": \"Cells\"}. Do not retype the coordinates.");
  const auto& proposal = outcome.proposals.at(0);
  EXPECT_EQ(proposal.gate.at("parent_gate_name"), "Cells");
  ASSERT_EQ(proposal.measured.size(), 1u);
  EXPECT_EQ(proposal.measured[0].first, 4u);
  EXPECT_GT(proposal.measured[0].second, 1100);
  EXPECT_LT(proposal.measured[0].second, 1550);
}

TEST_F(ProposerTools, ScatterGateReadsItsTargetAndAxes) {
  std::uint64_t counter = 0;
  const std::pair<const char*, const char*> named[] = {{"Lymphs", "Lymphocytes"}, {"LYMPHOCYTE gate", "Lymphocytes"},
                                                        {"WBC", "Cells"},         {"white cells", "Cells"},
                                                        {"non-debris events", "Cells"}, {"intact", "Cells"}};
  for (const auto& [target, name] : named) {
    const auto outcome = proposers::propose_scatter_gate({{"target", target}}, scope_, counter);
    ASSERT_FALSE(outcome.is_error) << target << ": " << outcome.text;
    EXPECT_TRUE(outcome.text.starts_with(
        fmt::format("Proposal P{}: '{}', polygon on [0] FSC-A vs [2] SSC-A, measured in the whole file.", counter, name)))
        << outcome.text;
  }
  EXPECT_EQ(counter, 6u);
  for (const char* target : {"monocytes", "", "   "}) {
    const auto outcome = proposers::propose_scatter_gate({{"target", target}}, scope_, counter);
    EXPECT_TRUE(outcome.is_error);
    EXPECT_EQ(outcome.text, fmt::format("target '{}' is not one of cells, lymphocytes, leukocytes. Scatter alone cannot "
                                        "identify other populations; use the marker tools for them.",
                                        target));
  }
  EXPECT_EQ(proposers::propose_scatter_gate({{"x_parameter_index", 5}, {"y_parameter_index", 4}}, scope_, counter).text,
            "[5] FL1-A (CD3) vs [4] FSC-W are not forward and side scatter; omit the indices to use FSC vs SSC.");
  EXPECT_EQ(counter, 6u);
}

TEST_F(ProposerTools, ScatterGateOnTheScatterPairCountsWhatItHolds) {
  // FSC-A of this file is the pulse area; take the debris-bearing scatter through explicit axes.
  proposers::MeasurementScope scatter = scope_;
  scatter.channels[5].name = "FSC-PMT-A";  // the debris-bearing column, a scatter channel by name
  scatter.channels[5].label = "";
  std::uint64_t counter = 0;
  const auto outcome =
      proposers::propose_scatter_gate({{"target", "cells"}, {"x_parameter_index", 5}, {"y_parameter_index", 2}}, scatter, counter);
  ASSERT_FALSE(outcome.is_error) << outcome.text;
  const auto lines = text_lines(outcome.text);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Proposal P1: 'Cells', polygon on [5] FSC-PMT-A vs [2] SSC-A, measured in the whole file.");
  EXPECT_TRUE(lines[1].starts_with("debris cut at FSC-PMT-A = ")) << lines[1];
  EXPECT_TRUE(lines[2].ends_with("It excludes debris and saturated events only; it does not select a cell type."));
  const auto& proposal = outcome.proposals.at(0);
  EXPECT_EQ(proposal.measured.at(0).first, 5u);
  const std::uint64_t inside = members(proposal.gate);
  EXPECT_NE(lines[2].find(fmt::format("Inside: {:.1f}% of the 20000 analyzed events.", inside / 200.0)), std::string::npos)
      << lines[2] << " vs " << inside;
}

TEST(ProposerPieces, ScatterChannelsCoordinatesAndHints) {
  auto channels = [](std::vector<std::string> names) {
    std::vector<PanelChannel> out;
    for (auto& n : names) out.push_back({n, ""});
    return out;
  };
  using O = std::optional<std::size_t>;
  EXPECT_EQ(proposers::find_scatter_channel(channels({"FSC-H", "FSC-A", "SSC-W", "SSC-A"}), "FSC"), O{1});
  EXPECT_EQ(proposers::find_scatter_channel(channels({"FSC-H", "FSC-A", "SSC-W", "SSC-A"}), "SSC"), O{3});
  EXPECT_EQ(proposers::find_scatter_channel(channels({"FSC-PMT-A", "FSC-H"}), "FSC"), O{0});
  EXPECT_EQ(proposers::find_scatter_channel(channels({"FSC-W", "FSC", "FSC"}), "FSC"), O{1});
  EXPECT_EQ(proposers::find_scatter_channel(channels({"FL1-A", " fsc-a "}), "FSC"), O{1});
  EXPECT_EQ(proposers::find_scatter_channel(channels({"FSC-W"}), "FSC"), O{});
  for (const char* yes : {"BSC-A", "ssc", " FSC-H"}) EXPECT_TRUE(proposers::is_scatter_channel(yes)) << yes;
  for (const char* no : {"FS", "FL1-A", ""}) EXPECT_FALSE(proposers::is_scatter_channel(no)) << no;
  const std::vector<Point> vertices{{1234.5678, 12.345678}, {99.99996, -250.25}, {kNaN, 0.5}};
  EXPECT_EQ(proposers::polygon_coordinates_object(vertices).dump(),
            R"({"vertices":[[1234.6,12.3457],[100.0,-250.3],[null,0.5]]})");
  proposers::MeasurementScope by_id;
  by_id.parent_gate_id = "g7";
  EXPECT_EQ(proposers::from_proposal_hint("P3", "Cells", by_id),
            "To propose it, call create_gate with {\"from_proposal\": \"P3\", \"name\": \"Cells\"}. Do not retype the "
            "coordinates.");
  const Json gate = proposers::proposal_gate_object("Cells", "polygon", 0, 2, by_id);
  EXPECT_EQ(gate.dump(), R"({"gate_type":"polygon","name":"Cells","parent_gate_id":"g7","x_parameter_index":0,"y_parameter_index":2})");
  EXPECT_EQ(proposers::proposal_gate_object("CD3+", "range", 5, std::nullopt, {}).dump(),
            R"({"gate_type":"range","name":"CD3+","x_parameter_index":5})");
}

TEST(MarkerChannels, ResolveTheChannelACallNames) {
  std::vector<PanelChannel> channels(10, PanelChannel{"FL9-A", ""});
  channels[5] = {"FL5-A", "CD4"};
  channels[6] = {"FL6-A", "CD4/CD8"};
  using R = std::variant<std::uint64_t, std::string>;
  const std::string required = "parameter_index is required (or name the marker, e.g. \"marker\": \"CD4\")";
  const std::pair<Json, R> cases[] = {
      {{{"parameter_index", 2}}, R{std::uint64_t{2}}},
      {{{"parameter_index", 2}, {"marker", "CD4"}}, R{std::uint64_t{5}}},
      {{{"parameter_index", 2}, {"marker", "cd4"}}, R{std::uint64_t{5}}},
      {{{"parameter_index", 12}}, R{"parameter_index 12 is not a channel of this file (0-9). Call list_parameters."}},
      {{{"parameter_index", 12}, {"marker", "CD4"}}, R{std::uint64_t{5}}},
      {{{"parameter_index", -1}}, R{required}},
      {{{"parameter_index", 2.5}, {"marker", "   "}}, R{required}},
      {Json::object(), R{required}},
      {{{"marker", "CD8"}},
       R{"No channel in this file carries CD8 on its own, so no threshold can be found for it. Tell the user it is not "
         "measured here."}},
  };
  for (const auto& [arguments, expected] : cases) {
    EXPECT_EQ(proposers::resolve_marker_channel(arguments, channels), expected) << arguments.dump();
  }
  channels[3] = {"FL3-A", "CD4"};
  EXPECT_EQ(proposers::resolve_marker_channel({{"marker", "CD4"}}, channels),
            (R{"Several channels carry CD4; pass parameter_index (one of [3, 5])."}));
  EXPECT_EQ(proposers::resolve_marker_channel({{"parameter_index", 0}}, std::vector<PanelChannel>{}),
            (R{"parameter_index 0 is not a channel of this file (0-0). Call list_parameters."}));
  for (const char* marker : {"FL1-A", "", "TIM", "HDR-T2", "FL1-W", "CD4"}) EXPECT_TRUE(proposers::is_marker_channel(marker)) << marker;
  for (const char* technical : {"Time", "TIME_MSW", "Event Count", "Width", "HDR-T", "SSC-A", "fsc"}) {
    EXPECT_FALSE(proposers::is_marker_channel(technical)) << technical;
  }
  EXPECT_EQ(proposers::single_marker_of_channel({"FL5-A", "CD4"}), std::optional<std::string>("CD4"));
  EXPECT_EQ(proposers::single_marker_of_channel({"FL6-A", "CD4/CD8"}), std::nullopt);
}

class ThresholdTool : public ::testing::Test {
 protected:
  // FSC-A, FSC-H, FL1-A (CD3, negatives and positives), FL2-A (CD4, no negatives), Time.
  void SetUp() override {
    const std::vector<double> cd3 = two_populations(8000, 10, 6000, 0.55, 0.3, 31);
    Normal normal(32);
    std::vector<double> rows;
    for (std::size_t i = 0; i < cd3.size(); ++i) {
      rows.insert(rows.end(), {normal(50000, 5000), normal(40000, 4000), cd3[i], std::abs(normal(3000, 300)),
                               static_cast<double>(i)});
    }
    path_ = testing::write_fcs_file(dir_, "cd3.fcs", {"FSC-A", "FSC-H", "FL1-A", "FL2-A", "Time"}, rows, {{"$P3S", "CD3"}, {"$P4S", "CD4"}});
    scope_.label = "the whole file";
    scope_.path = path_.string();
    scope_.channels = {{"FSC-A", ""}, {"FSC-H", ""}, {"FL1-A", "CD3"}, {"FL2-A", "CD4"}, {"Time", ""}};
  }
  testing::TempDir dir_;
  std::filesystem::path path_;
  proposers::MeasurementScope scope_;
};

TEST_F(ThresholdTool, ProposesThePositiveAndTheNegativeRangeOfAMarker) {
  std::uint64_t counter = 4;
  const auto outcome = proposers::find_threshold({{"marker", "CD3"}}, scope_, counter);
  ASSERT_FALSE(outcome.is_error) << outcome.text;
  EXPECT_EQ(counter, 6u);
  const auto lines = text_lines(outcome.text);
  ASSERT_EQ(lines.size(), 5u) << outcome.text;
  EXPECT_TRUE(lines[0].starts_with("Threshold for [2] FL1-A (CD3) in the whole file: ")) << lines[0];
  EXPECT_NE(lines[0].find("(raw, no compensation applied), at the density valley between modes near "), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[0].find("Fitted in asinh with cofactor 150.0 (the plot's own transform"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[2], "GX-4 also models this marker; predict_populations reports its call for comparison.");
  EXPECT_TRUE(lines[3].starts_with("Proposals: P5 = 'CD3+' range [")) << lines[3];
  EXPECT_EQ(lines[4],
            "To propose it, call create_gate with {\"from_proposal\": \"P5\", \"name\": \"CD3+\"}. Do not retype the "
            "coordinates. A data-driven cut is provisional; an FMO or other control is the reference when one exists.");
  ASSERT_EQ(outcome.proposals.size(), 2u);
  const auto& positive = outcome.proposals[0];
  const auto& negative = outcome.proposals[1];
  EXPECT_EQ(positive.id, "P5");
  EXPECT_EQ(negative.id, "P6");
  EXPECT_EQ(positive.gate.at("name"), "CD3+");
  EXPECT_EQ(negative.gate.at("name"), "CD3-");
  EXPECT_EQ(positive.gate.at("gate_type"), "range");
  EXPECT_EQ(positive.gate.at("provenance"), negative.gate.at("provenance"));
  EXPECT_EQ(positive.gate.at("provenance").at("tool"), "find_threshold");
  EXPECT_EQ(positive.measured.at(0).first, 2u);
  const double cut = positive.measured[0].second;
  EXPECT_GT(cut, 100);
  EXPECT_LT(cut, 2000);
  EXPECT_EQ(positive.gate.at("coordinates").at("min"), negative.gate.at("coordinates").at("max"));
  // The share above the cut is the share the positive gate holds.
  const auto region = gate_validation::gate_coordinates_from_args(positive.gate);
  ASSERT_TRUE(region);
  const std::size_t all[] = {0, 1, 2, 3, 4};
  const auto columns = app::load_event_columns(scope_.path, all, std::nullopt, std::nullopt);
  const std::uint64_t members = evaluated_count(*region, columns->columns);
  EXPECT_NE(lines[1].find(fmt::format("Above the cut: {:.1f}% of 8000 analyzed events", members / 80.0)), std::string::npos)
      << lines[1] << " vs " << members;
  EXPECT_NEAR(members / 8000.0, 0.45, 0.02);
}

TEST_F(ThresholdTool, RefusesWhatItCannotMeasure) {
  std::uint64_t counter = 0;
  using Case = std::pair<Json, std::string>;
  const Case cases[] = {
      {{{"parameter_index", 0}},
       "[0] FSC-A is a scatter or technical channel; find_threshold is for marker channels. Use propose_scatter_gate or "
       "propose_singlet_gate for scatter."},
      {{{"parameter_index", 4}},
       "[4] Time is a scatter or technical channel; find_threshold is for marker channels. Use propose_scatter_gate or "
       "propose_singlet_gate for scatter."},
      {{{"marker", "CD3"}, {"y_parameter_index", 2}}, "The two axes are the same channel; omit y_parameter_index for a 1-D cut."},
      {{{"marker", "CD3"}, {"y_parameter_index", 9}}, "y_parameter_index 9 is not a channel of this file (0-4)."},
      {{{"marker", "CD3"}, {"y_parameter_index", 1}},
       "[1] FSC-H cannot be the second axis: use side scatter (SSC) or another marker channel."},
      {{{"marker", "CD3"}, {"y_marker", "side scatter"}}, "This file has no side-scatter channel."},
      {{{"marker", "CD19"}},
       "No channel in this file carries CD19 on its own, so no threshold can be found for it. Tell the user it is not "
       "measured here."},
  };
  for (const auto& [arguments, text] : cases) {
    const auto outcome = proposers::find_threshold(arguments, scope_, counter);
    EXPECT_TRUE(outcome.is_error);
    EXPECT_EQ(outcome.text, text) << arguments.dump();
  }
  EXPECT_EQ(counter, 0u);
}

TEST_F(ThresholdTool, ChannelScalesFollowRangeAndNegatives) {
  auto cd4 = proposers::channel_scale(scope_, 3);
  ASSERT_TRUE(cd4) << cd4.error();
  EXPECT_DOUBLE_EQ(cd4->cofactor, 150);  // no negatives: the base cofactor
  EXPECT_GE(cd4->top, 150);
  const auto small = testing::write_fcs_file(dir_, "small_range.fcs", {"FL1-A"}, std::vector<double>(300, 5.0),
                                             {{"$P1R", "1024"}});
  proposers::MeasurementScope narrow = scope_;
  narrow.path = small.string();
  auto scale = proposers::channel_scale(narrow, 0);
  ASSERT_TRUE(scale) << scale.error();
  EXPECT_NEAR(scale->cofactor, 150.0 * 1024 / 262144, 1e-12);
  EXPECT_EQ(proposers::channel_scale(narrow, 3).error().rfind("Could not read the channel: ", 0), 0u);
  EXPECT_EQ(proposers::model_cut_note(scope_.path, 2, std::string("CD3")),
            "\nGX-4 also models this marker; predict_populations reports its call for comparison.");
  EXPECT_EQ(proposers::model_cut_note(scope_.path, 2, std::string("cd3")), "");
  EXPECT_EQ(proposers::model_cut_note(scope_.path, 2, std::nullopt), "");
}

TEST(ThresholdForms, QuadrantsOfTwoMarkersAndCutsBelowTheSideScatterEdge) {
  testing::TempDir dir;
  const std::vector<double> cd3 = two_populations(12000, 10, 6000, 0.5, 0.3, 41);
  const std::vector<double> cd4 = two_populations(12000, 15, 4000, 0.3, 0.3, 42);
  Normal normal(43);
  std::vector<double> rows;
  for (std::size_t i = 0; i < cd3.size(); ++i) {
    // a low side-scatter cluster (lymphocytes) and a high one
    const double ssc = std::exp(i % 4 == 0 ? normal(std::log(60000), 0.15) : normal(std::log(8000), 0.15));
    rows.insert(rows.end(), {ssc, cd3[i], cd4[(i * 7919) % cd4.size()]});
  }
  const auto path = testing::write_fcs_file(dir, "quad.fcs", {"SSC-A", "FL1-A", "FL2-A"}, rows, {{"$P2S", "CD3"}, {"$P3S", "CD4"}});
  proposers::MeasurementScope scope;
  scope.label = "the whole file";
  scope.path = path.string();
  scope.channels = {{"SSC-A", ""}, {"FL1-A", "CD3"}, {"FL2-A", "CD4"}};
  const std::size_t all[] = {0, 1, 2};
  const auto columns = app::load_event_columns(scope.path, all, std::nullopt, std::nullopt);

  std::uint64_t counter = 2;
  const auto quadrants = proposers::find_threshold({{"marker", "CD3"}, {"y_marker", "CD4"}}, scope, counter);
  ASSERT_FALSE(quadrants.is_error) << quadrants.text;
  EXPECT_EQ(counter, 6u);
  EXPECT_TRUE(quadrants.text.starts_with(
      "Quadrants of [1] FL1-A (CD3) x [2] FL2-A (CD4) in the whole file (12000 events, raw, no compensation applied):\n"
      "- CD3 cut "))
      << quadrants.text;
  ASSERT_EQ(quadrants.proposals.size(), 4u);
  const char* names[] = {"CD3+CD4-", "CD3-CD4+", "CD3+CD4+", "CD3-CD4-"};
  std::uint64_t members = 0;
  for (std::size_t q = 0; q < 4; ++q) {
    const auto& p = quadrants.proposals[q];
    EXPECT_EQ(p.id, fmt::format("P{}", q + 3));
    EXPECT_EQ(p.gate.at("name"), names[q]);
    EXPECT_EQ(p.gate.at("provenance").at("method"), "quadrants");
    const auto region = gate_validation::gate_coordinates_from_args(p.gate);
    ASSERT_TRUE(region);
    const std::uint64_t inside = evaluated_count(*region, columns->columns);
    members += inside;
    EXPECT_NE(quadrants.text.find(fmt::format("P{} = '{}' ({:.1f}%)", q + 3, names[q], inside / 120.0)), std::string::npos)
        << quadrants.text << " vs " << inside;
  }
  EXPECT_NEAR(static_cast<double>(members), 12000, 10);  // the quadrants tile the population

  counter = 0;
  const auto low = proposers::find_threshold({{"marker", "CD3"}, {"y_marker", "SSC"}}, scope, counter);
  ASSERT_FALSE(low.is_error) << low.text;
  EXPECT_TRUE(low.text.starts_with("Threshold for CD3 on [1] FL1-A (CD3) x [0] SSC-A in the whole file: ")) << low.text;
  EXPECT_NE(low.text.find("low-side-scatter events (SSC-A <= "), std::string::npos) << low.text;
  ASSERT_EQ(low.proposals.size(), 2u);
  const auto& positive = low.proposals[0];
  EXPECT_EQ(positive.gate.at("gate_type"), "rectangle");
  ASSERT_EQ(positive.measured.size(), 2u);
  const double edge = positive.measured[1].second;
  EXPECT_GT(edge, 12000);
  EXPECT_LT(edge, 40000);
  EXPECT_EQ(positive.gate.at("provenance").at("sideScatterMax"), positive.gate.at("coordinates").at("y_max"));
  // The positive rectangle holds about half of the three quarters below the edge.
  const auto region = gate_validation::gate_coordinates_from_args(positive.gate);
  EXPECT_NEAR(evaluated_count(*region, columns->columns) / 12000.0, 0.375, 0.03);
}

TEST(ThresholdForms, LowSideScatterEdgeNeedsTwoHundredPositiveValues) {
  Normal normal(44);
  std::vector<double> ssc;
  for (int i = 0; i < 199; ++i) ssc.push_back(std::exp(normal(std::log(8000), 0.15)));
  ssc.push_back(-5);
  ssc.push_back(kNaN);
  EXPECT_EQ(proposers::low_scatter_edge(ssc), std::nullopt);
  ssc.push_back(8000);
  EXPECT_TRUE(proposers::low_scatter_edge(ssc));
  // A lone cluster: three of its widths above its peak.
  std::vector<double> lone;
  for (int i = 0; i < 20000; ++i) lone.push_back(std::exp(normal(std::log(8000), 0.15)));
  const auto edge = proposers::low_scatter_edge(lone);
  ASSERT_TRUE(edge);
  EXPECT_GT(*edge, 11000);
  EXPECT_LT(*edge, 14500);
}

TEST(GateRoles, QualityControlMarkerAndOtherGates) {
  const std::vector<PanelChannel> channels{{"FSC-A", ""}, {"FSC-H", ""}, {"SSC-A", ""}, {"FL1-A", "CD3"},
                                           {"FL2-A", "LIVE/DEAD"}, {"Time", ""}, {"FL3-A", "CD4"}};
  using proposers::GateRole;
  using proposers::QcKind;
  auto args = [](const char* name, std::vector<std::uint64_t> axes) {
    Json out = Json::object();
    if (name) out["name"] = name;
    if (!axes.empty()) out["x_parameter_index"] = axes[0];
    if (axes.size() > 1) out["y_parameter_index"] = axes[1];
    return out;
  };
  const std::tuple<Json, std::optional<QcKind>, GateRole> cases[] = {
      {args("Singlets", {0, 1}), QcKind::Singlet, GateRole::QualityControl},
      {args("Doublets", {0, 1}), std::nullopt, GateRole::Other},
      {args("Lymphocytes", {0, 2}), QcKind::Scatter, GateRole::QualityControl},
      {args("Debris", {0, 2}), std::nullopt, GateRole::Other},
      {args("Live", {4}), QcKind::Viability, GateRole::QualityControl},
      {args("Dead cells", {4}), std::nullopt, GateRole::Other},
      {args("Live/Dead", {4}), QcKind::Viability, GateRole::QualityControl},
      {args(nullptr, {3}), std::nullopt, GateRole::Marker},
      {args("Dead cells", {3}), std::nullopt, GateRole::Other},
      {args("T", {5, 3}), std::nullopt, GateRole::Marker},
      {args("T", {5}), std::nullopt, GateRole::Other},
      {args("T", {7, 3}), std::nullopt, GateRole::Marker},
  };
  for (const auto& [arguments, kind, role] : cases) {
    const std::string name = arguments.value("name", std::string());
    EXPECT_EQ(proposers::qc_gate_kind(name, gate_validation::read_axis_indices(arguments, channels.size()), channels), kind)
        << arguments.dump();
    EXPECT_EQ(proposers::qc_kind_of_args(arguments, channels), role) << arguments.dump();
  }
  const std::uint64_t beyond[] = {7, 3};
  EXPECT_EQ(proposers::qc_gate_kind("T", beyond, channels), std::nullopt);
  for (const char* discarded : {"Beads", "Dead cells", "Debris"}) EXPECT_TRUE(proposers::name_has_qc_word(discarded)) << discarded;
  for (const char* kept : {"Live/Dead", "Doublet exclusion", "Non-debris", "Debris-free", "Dead removed",
                           "Singlets (no doublets)", "CD3+"}) {
    EXPECT_FALSE(proposers::name_has_qc_word(kept)) << kept;
  }
}

TEST(GateRoles, TheTCellParentOfCd4AndCd8Subsets) {
  for (const char* yes : {"CD3+", "CD3+ T cells", "CD3+CD4-CD8-"}) EXPECT_TRUE(proposers::is_t_cell_name(yes)) << yes;
  for (const char* no : {"CD3+CD4+", "CD3+ CD8 dim", "CD3-", "T cells"}) EXPECT_FALSE(proposers::is_t_cell_name(no)) << no;
  const std::vector<PanelChannel> channels{{"FSC-A", ""}, {"SSC-A", ""}, {"FL1-A", "CD3"}, {"FL3-A", "CD4"}};
  auto gate = [](const char* id, const char* name, std::vector<std::uint64_t> axes) {
    GateContextEntry g;
    g.id = id;
    g.name = name;
    g.axis_indices = std::move(axes);
    return g;
  };
  const std::vector<GateContextEntry> gates{gate("g1", "Lymphocytes", {0, 1}), gate("g2", "CD3+CD4+ T cells", {2, 3}),
                                            gate("g3", "CD3+ T cells", {2})};
  using proposers::GateRole;
  const std::vector<proposers::PendingRole> pending{{"CD3+", GateRole::Marker}, {"CD3+ late", GateRole::Other}};
  EXPECT_EQ(proposers::default_parent_population(pending, channels, gates), std::optional<std::string>("CD3+"));
  EXPECT_EQ(proposers::default_parent_population({}, channels, gates), std::optional<std::string>("CD3+ T cells"));
  std::vector<GateContextEntry> twins = gates;
  twins.push_back(gate("g4", "CD3+ T cells", {2}));
  EXPECT_EQ(proposers::default_parent_population({}, channels, twins), std::nullopt);
}

// The proposer tools on files of real instruments: every count a proposal reports is the count of
// its gate over the file's events.
TEST(ProposersOnRealFiles, ReportedSharesAreTheGatesOwnCounts) {
  const std::string path = std::string(MORVANTIX_SHARED_DATA) + "/fcs/100715.fcs";
  auto info = load_dataset_blocking(path);
  ASSERT_TRUE(info) << info.error();
  proposers::MeasurementScope scope;
  scope.label = "the whole file";
  scope.path = path;
  scope.channels = channel_marker_labels(info->parameters, WorkspaceContext{});
  std::vector<std::size_t> all(scope.channels.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  const auto columns = app::load_event_columns(path, all, std::nullopt, std::nullopt);
  ASSERT_TRUE(columns);
  const double total = static_cast<double>(columns->columns.front().size());

  std::uint64_t counter = 0;
  const auto cells = proposers::propose_scatter_gate({{"target", "cells"}}, scope, counter);
  ASSERT_FALSE(cells.is_error) << cells.text;
  const auto singlets = proposers::propose_singlet_gate(Json::object(), scope, counter);
  ASSERT_FALSE(singlets.is_error) << singlets.text;
  const auto cd4 = proposers::find_threshold({{"marker", "CD4"}}, scope, counter);
  ASSERT_FALSE(cd4.is_error) << cd4.text;
  EXPECT_EQ(counter, 4u);
  const std::pair<const proposers::ProposerOutcome*, const char*> reported[] = {
      {&cells, "Inside: {:.1f}% of the {} analyzed events."},
      {&singlets, "Inside the band: {:.1f}% of the {} analyzed events."},
      {&cd4, "Above the cut: {:.1f}% of {} analyzed events;"}};
  for (const auto& [outcome, sentence] : reported) {
    const auto region = gate_validation::gate_coordinates_from_args(outcome->proposals.front().gate);
    ASSERT_TRUE(region) << outcome->proposals.front().gate.dump();
    const double members = static_cast<double>(evaluated_count(*region, columns->columns));
    // Coordinates are rounded into the gate; the share may move by a tenth of a percent at most.
    const bool exact = outcome->text.find(fmt::vformat(sentence, fmt::make_format_args(100 * members / total, columns->columns.front().size()))) != std::string::npos;
    const bool near = outcome->text.find(fmt::vformat(sentence, fmt::make_format_args(100 * members / total + 0.1, columns->columns.front().size()))) != std::string::npos ||
                      outcome->text.find(fmt::vformat(sentence, fmt::make_format_args(100 * members / total - 0.1, columns->columns.front().size()))) != std::string::npos;
    EXPECT_TRUE(exact || near) << outcome->text << "\nmembers " << members;
  }
}

TEST(ProposerRunner, ChoosesThePopulationAndKeepsWhatWasMeasured) {
  testing::TempDir dir;
  const Pulses p = pulse_sample(12000, 0.1, 51);
  const std::vector<double> cd3 = two_populations(12000, 10, 6000, 0.4, 0.3, 52);
  const std::vector<double> cd4 = two_populations(12000, 15, 5000, 0.5, 0.3, 53);
  Normal normal(54);
  std::vector<double> rows;
  for (std::size_t i = 0; i < 12000; ++i) {
    rows.insert(rows.end(), {p.area[i], p.height[i], std::exp(normal(std::log(8000), 0.2)), cd3[i], cd4[i]});
  }
  const auto path = testing::write_fcs_file(dir, "run.fcs", {"FSC-A", "FSC-H", "SSC-A", "FL1-A", "FL2-A"}, rows,
                                            {{"$P4S", "CD3"}, {"$P5S", "CD4"}});
  WorkspaceContext workspace;
  workspace.active_file_path = path.string();
  GateContextEntry t_cells;
  t_cells.id = "g1";
  t_cells.name = "CD3+ T cells";
  t_cells.axis_indices = std::vector<std::uint64_t>{3};
  t_cells.population_gate = gating::GateSpec{gating::RangeSpec{3, 1000, 1e9}};
  GateContextEntry bare;
  bare.id = "g2";
  bare.name = "Bare";
  workspace.gates = {t_cells, bare};
  auto call = [](const char* name, Json arguments) { return ToolCall{"call-1", name, std::move(arguments)}; };

  pending_proposals::RequestProposalState request;
  auto cd4_cut = proposers::run_proposer_tool(request, call("find_threshold", {{"marker", "CD4"}}), workspace);
  ASSERT_FALSE(cd4_cut.is_error) << cd4_cut.content;
  EXPECT_EQ(cd4_cut.tool_call_id, "call-1");
  EXPECT_TRUE(cd4_cut.content.starts_with(
      "No parent was named, so this was measured inside 'CD3+ T cells' (the CD3+ gate: CD4 and CD8 subsets are "
      "measured among T cells), not the whole file; pass \"parent_gate_name\" to choose another, or \"whole_file\": "
      "true.\nThreshold for [4] FL2-A (CD4) in existing gate 'CD3+ T cells': "))
      << cd4_cut.content;
  EXPECT_EQ(request.proposal_counter, 2u);
  ASSERT_EQ(request.measured_proposals.size(), 2u);
  EXPECT_EQ(request.measured_proposals[0].gate.at("parent_gate_name"), "CD3+ T cells");
  EXPECT_EQ(request.measured_values.at(4).size(), 2u);  // the cut, once per proposal

  auto whole = proposers::run_proposer_tool(request, call("find_threshold", {{"marker", "CD4"}, {"whole_file", true}}), workspace);
  ASSERT_FALSE(whole.is_error) << whole.content;
  EXPECT_TRUE(whole.content.starts_with("Threshold for [4] FL2-A (CD4) in the whole file: ")) << whole.content;
  auto singlets = proposers::run_proposer_tool(request, call("propose_singlet_gate", Json::object()), workspace);
  ASSERT_FALSE(singlets.is_error) << singlets.content;
  EXPECT_TRUE(singlets.content.starts_with("Proposal P5: 'Singlets', polygon on [0] FSC-A vs [1] FSC-H, measured in the whole file."))
      << singlets.content;
  EXPECT_EQ(request.measured_proposals.size(), 5u);

  // Pending proposals are found by name and measured on their proposed geometry.
  pending_proposals::proposal_from_call(request.proposals,
                                        {{"name", "Singlets"}, {"gate_type", "range"}, {"x_parameter_index", 0},
                                         {"coordinates", {{"min", 0}, {"max", 1e9}}}},
                                        workspace.gates, std::nullopt);
  auto inside = proposers::run_proposer_tool(request, call("find_threshold", {{"marker", "CD3"}, {"parent_gate_name", "Singlets"}}),
                                             workspace);
  ASSERT_FALSE(inside.is_error) << inside.content;
  EXPECT_TRUE(inside.content.starts_with(
      "Threshold for [3] FL1-A (CD3) in 'Singlets' (pending approval; measured on its proposed geometry): "))
      << inside.content;

  const std::size_t before = request.measured_proposals.size();
  const std::uint64_t counter = request.proposal_counter;
  using Case = std::pair<Json, std::string>;
  const Case refusals[] = {
      {{{"parent_gate_name", "Nope"}},
       "Nothing was measured: parent 'Nope' is neither a gate proposed earlier in this conversation nor exactly one "
       "existing gate. Omit it to measure the whole file, or use the exact name."},
      {{{"parent_gate_id", "g2"}},
       "Nothing was measured: the population of existing gate 'Bare' is not available. Measure in its nearest existing "
       "ancestor, or omit the parent for the whole file."},
  };
  for (const auto& [arguments, text] : refusals) {
    const auto refused = proposers::run_proposer_tool(request, call("propose_scatter_gate", arguments), workspace);
    EXPECT_TRUE(refused.is_error);
    EXPECT_EQ(refused.content, text);
  }
  WorkspaceContext malformed = workspace;
  malformed.spillover_channels = std::vector<std::string>{"FL1-A"};
  EXPECT_TRUE(proposers::run_proposer_tool(request, call("propose_scatter_gate", Json::object()), malformed)
                  .content.starts_with("Nothing was measured: the compensation context is incomplete"));
  EXPECT_EQ(proposers::run_proposer_tool(request, call("propose_scatter_gate", Json::object()), WorkspaceContext{}).content,
            "No FCS file is currently loaded, or it cannot be read.");
  EXPECT_EQ(request.measured_proposals.size(), before);
  EXPECT_EQ(request.proposal_counter, counter);
}

}  // namespace
}  // namespace morvantix::ai
