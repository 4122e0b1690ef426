// The fits give the same answer whatever the order of the values they select from and however many
// threads share the work: the debris cut on shuffled forward scatter, and every fit on one thread,
// three and all of them, with some values not finite.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/common/parallel.hpp"
#include "core/common/vector_width.hpp"
#include "core/proposers/finite_pair_sample.hpp"
#include "core/proposers/scatter_gate.hpp"
#include "core/proposers/singlet_gate.hpp"
#include "core/proposers/threshold.hpp"

namespace morvantix::proposers {
namespace {

// Deterministic events: a marker with negatives and positives, one whose positives are only a
// shoulder of the negatives (a mixture's cut), forward and side scatter with debris, a pulse
// area/height pair with doublets and a pulse width; every 997th event carries a NaN or an infinity
// somewhere.
struct Events {
  std::vector<double> marker, shoulder, fsc, ssc, area, height, width;
};

Events events(std::size_t n) {
  std::mt19937_64 engine(5);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  Events e;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t kind = i % 10;
    const bool positive = uniform(engine) < 0.4, doublet = uniform(engine) < 0.12;
    const double h = 30000 + 90000 * uniform(engine);
    e.marker.push_back(
        150 * std::sinh((positive ? std::asinh(8000 / 150.0) : std::asinh(20 / 150.0)) + 0.35 * normal(engine)));
    e.fsc.push_back(kind < 2   ? std::abs(6000 + 2500 * normal(engine))
                    : kind < 7 ? 60000 + 6000 * normal(engine)
                               : 100000 + 9000 * normal(engine));
    e.ssc.push_back(std::exp(kind < 2   ? std::log(3000) + 0.5 * normal(engine)
                             : kind < 7 ? std::log(12000) + 0.15 * normal(engine)
                                        : std::log(50000) + 0.15 * normal(engine)));
    e.area.push_back((doublet ? 2.0 : 1.0) * 1.25 * h * std::exp(0.03 * normal(engine)));
    e.height.push_back(h);
    e.width.push_back(doublet ? 1700 + 60 * normal(engine) : 1000 + 40 * normal(engine));
  }
  std::mt19937_64 other(9);
  for (std::size_t i = 0; i < n; ++i) {
    const bool positive = uniform(other) < 0.25;
    e.shoulder.push_back(
        150 * std::sinh(positive ? 1.3 + 0.5 * normal(other) : std::asinh(20 / 150.0) + 0.35 * normal(other)));
  }
  const double odd[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
  for (std::size_t i = 0; i < n; i += 997) {
    std::vector<double>* columns[] = {&e.marker, &e.fsc, &e.ssc, &e.area, &e.height, &e.width};
    (*columns[(i / 997) % 6])[i] = odd[(i / 997) % 3];
    e.shoulder[i] = odd[(i / 997 + 1) % 3];
  }
  return e;
}

std::string text(const std::vector<Point>& points) {
  std::string out;
  for (const auto& [x, y] : points) out += fmt::format("({:a}, {:a}) ", x, y);
  return out;
}

// Every field of each fit, to the last bit, or its refusal.
std::vector<std::string> fits(const Events& e) {
  std::vector<std::string> out;
  for (const auto* marker : {&e.marker, &e.ssc, &e.shoulder}) {
    const auto t = fit_threshold(*marker, 150, 262144);
    out.push_back(t ? fmt::format("{} {} {:a} {} {} {:a} {:a}", t->method, t->confidence, t->threshold, t->above,
                                  t->analyzed, t->separation.value_or(-1), t->valley_to_peak.value_or(-1))
                    : t.error());
  }
  for (const auto target : {ScatterTarget::Cells, ScatterTarget::Lymphocytes}) {
    const auto s = fit_scatter_gate(e.fsc, e.ssc, target);
    out.push_back(s ? fmt::format("{}{} {} {:a} {} {} {}", text(s->polygon), s->analyzed, s->inside, s->debris_cut,
                                  s->below_cut, s->saturated, s->debris_found)
                    : s.error());
  }
  const auto band = fit_singlet_band(e.area, e.height, PulseOrientation::AreaOnX);
  const auto width = fit_width_singlet_gate(e.area, e.width);
  for (const auto* b : {&band, &width}) {
    out.push_back(*b ? fmt::format("{}{:a} {:a} {:a} {:a} {} {} {} {}", text((*b)->vertices), (*b)->slope,
                                   (*b)->intercept, (*b)->lower_edge, (*b)->upper_edge, (*b)->analyzed, (*b)->inside,
                                   (*b)->excluded, (*b)->valley)
                     : b->error());
  }
  return out;
}

TEST(ProposerOrder, EveryFitTheSameOnAnyNumberOfThreads) {
  const Events e = events(300000);
  parallel::thread_limit = 1;
  const std::vector<std::string> one = fits(e);
  ASSERT_TRUE(one[2].starts_with("mixture ")) << one[2];  // the shoulder's cut comes from the five starts
  for (const std::size_t threads : {3, 0}) {
    parallel::thread_limit = threads;
    EXPECT_EQ(fits(e), one) << "thread limit " << threads;
  }
  parallel::thread_limit = 0;
}

// The logarithms of the band's residuals and of the ridge's ratios are taken four at a time: the
// baseline build, two at a time, gives every fit to the last bit.
TEST(ProposerOrder, EveryFitTheSameAtBothVectorWidths) {
  const Events e = events(300000);
  const std::vector<std::string> wide = fits(e);
  simd::width_limit = 1;
  const std::vector<std::string> narrow = fits(e);
  simd::width_limit = 0;
  EXPECT_EQ(narrow, wide);
}

// The sample of finite pairs is the finite pair at position floor(k n / 200000) for every k, as a
// plain walk through the events finds it, whichever blocks the non-finite values fall in.
TEST(ProposerOrder, FinitePairSampleIsTheEvenlySpacedOneOnAnyNumberOfThreads) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN(), kInf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string name;
    std::size_t x_size, y_size;
    std::function<double(std::size_t)> x_odd, y_odd;  // a non-finite value for some events, else 0
  };
  const auto none = [](std::size_t) { return 0.0; };
  const Case cases[] = {
      {"every pair finite, more than the sample", 450001, 450001, none, none},
      {"every pair finite, fewer than the sample", 150000, 150000, none, none},
      {"scattered NaN and infinities", 1000003, 1000003, [&](std::size_t i) { return i % 7 == 0 ? kNaN : 0.0; },
       [&](std::size_t i) { return i % 11 == 3 ? -kInf : 0.0; }},
      {"a run of NaN across several blocks", 700000, 700000,
       [&](std::size_t i) { return i >= 60000 && i < 330000 ? kNaN : 0.0; }, none},
      {"fewer finite pairs than the sample", 260000, 260000, none,
       [&](std::size_t i) { return i % 3 == 0 ? kInf : 0.0; }},
      {"y longer than x", 300000, 310000, [&](std::size_t i) { return i % 5 == 0 ? kNaN : 0.0; }, none},
      {"no finite pair", 70000, 70000, [&](std::size_t) { return kNaN; }, none},
      {"no events", 0, 0, none, none},
  };
  for (const Case& c : cases) {
    std::vector<double> x(c.x_size), y(c.y_size);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i) + c.x_odd(i);
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = -static_cast<double>(i) + c.y_odd(i);
    std::vector<std::size_t> finite;
    for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
      if (std::isfinite(x[i]) && std::isfinite(y[i])) finite.push_back(i);
    }
    const std::size_t n = finite.size(), kept = std::min(n, kFitSampleLimit);
    std::vector<Point> want;
    for (std::size_t k = 0; k < kept; ++k) {
      const std::size_t i = finite[n > kFitSampleLimit ? k * n / kFitSampleLimit : k];
      want.emplace_back(x[i], y[i]);
    }
    for (const std::size_t threads : {1, 3, 0}) {
      parallel::thread_limit = threads;
      const FinitePairSample sample(x, y, kFitSampleLimit);
      std::vector<Point> pairs(sample.kept());
      sample.take([&](std::size_t k, std::size_t i) { pairs[k] = {x[i], y[i]}; });
      EXPECT_EQ(pairs, want) << c.name << ", thread limit " << threads;
      // Taken as they are counted: the pairs of that pass are the sample when every pair is finite,
      // and take() gives it when not; pairs known to be finite give it without a count.
      const std::size_t events = std::min(x.size(), y.size());
      std::vector<Point> taken(std::min(events, kFitSampleLimit));
      const FinitePairSample counted(x, y, kFitSampleLimit, FinitePairSample::TakingAll{},
                                     [&](std::size_t k, std::size_t i) {
                                       taken[k] = {x[i], y[i]};
                                     });
      EXPECT_EQ(counted.every_finite(), n == events) << c.name;
      if (!counted.every_finite()) counted.take([&](std::size_t k, std::size_t i) { taken[k] = {x[i], y[i]}; });
      ASSERT_EQ(counted.kept(), want.size()) << c.name;
      taken.resize(counted.kept());
      EXPECT_EQ(taken, want) << c.name << ", taken as counted, thread limit " << threads;
      if (n == events) {
        const FinitePairSample known(x, y, kFitSampleLimit, FinitePairSample::AllFinite{});
        std::vector<Point> known_pairs(known.kept());
        known.take([&](std::size_t k, std::size_t i) { known_pairs[k] = {x[i], y[i]}; });
        EXPECT_EQ(known_pairs, want) << c.name << ", known finite, thread limit " << threads;
      }
    }
  }
  parallel::thread_limit = 0;
}

TEST(ProposerOrder, DebrisCutOfShuffledValuesIsThatOfSortedOnes) {
  std::mt19937_64 engine(3);
  std::normal_distribution<double> normal(0.0, 1.0);
  struct Case {
    std::string name;
    std::vector<double> values;
  };
  std::vector<Case> cases;
  std::vector<double> debris, cells, saturated;
  for (int i = 0; i < 20000; ++i) {
    debris.push_back(i % 5 == 0 ? std::abs(4000 + 1500 * normal(engine)) : 60000 + 6000 * normal(engine));
    cells.push_back(60000 + 6000 * normal(engine));
    saturated.push_back(i % 100 == 0 ? 262143.0
                        : i % 5 == 0 ? std::abs(4000 + 1500 * normal(engine))
                                     : 60000 + 6000 * normal(engine));
  }
  cases.push_back({"a debris mode below the cells", debris});
  cases.push_back({"cells alone", cells});
  cases.push_back({"one percent at the top of the range", saturated});
  cases.push_back({"every value at the top", std::vector<double>(500, 262143.0)});
  cases.push_back({"too few values", {1.0, 5.0, 3.0}});
  for (Case& c : cases) {
    std::vector<double> sorted = c.values;
    std::sort(sorted.begin(), sorted.end());
    const auto want = find_debris_cut(sorted);
    std::shuffle(c.values.begin(), c.values.end(), engine);
    const auto got = find_debris_cut(c.values);
    EXPECT_EQ(got.first, want.first) << c.name;
    EXPECT_EQ(got.second, want.second) << c.name;
  }
  // The first case has its valley between the modes; the cells alone have none.
  const auto with_debris = find_debris_cut(cases[0].values);
  EXPECT_TRUE(with_debris.first);
  EXPECT_GT(with_debris.second, 10000);
  EXPECT_LT(with_debris.second, 45000);
  EXPECT_FALSE(find_debris_cut(cases[1].values).first);
}

}  // namespace
}  // namespace morvantix::proposers
