// The edge tables of the logicle and hyperlog axes must give every value the bin that the exact
// mapping gives it. Checked value by value against the exact mapping, and through the density grid
// and the 1-D histogram against a plain count through the exact mapping, with values placed on and
// next to the bin edges, at the ends of the ranges and far beyond them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/analysis/density.hpp"
#include "core/analysis/edge_lookup.hpp"
#include "core/analysis/histogram.hpp"
#include "core/transforms/axis_mapping.hpp"

namespace morvantix::analysis::density {
namespace {

using transforms::AxisMapping;
using transforms::to_unit_scale;
using transforms::Transform;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMaxDouble = std::numeric_limits<double>::max();
constexpr double kDenormal = std::numeric_limits<double>::denorm_min();
constexpr double kSmallest = std::numeric_limits<double>::min();
constexpr Transform kAllKinds[] = {Transform::Linear, Transform::Log, Transform::Logicle, Transform::Asinh,
                                   Transform::Hyperlog};

// The bin of a position on an axis whose bins begin at t0 + j * step (the density grid's rule).
std::size_t step_bin(double t, double t0, double step, std::size_t bins) {
  const double k = std::floor((t - t0) / step);
  if (!(k > 0)) return 0;
  if (k >= static_cast<double>(bins - 1)) return bins - 1;
  return static_cast<std::size_t>(k);
}

// The bin of a position on an axis whose bins begin at j / bins (the 1-D histogram's rule).
std::size_t unit_bin(double t, std::size_t bins) {
  const double scale = static_cast<double>(bins);
  const double k = std::floor(t * scale);
  return k >= scale ? bins - 1 : (k < 0 ? 0 : static_cast<std::size_t>(k));
}

// `value` and its neighbours `count` units in the last place on either side.
void add_with_neighbours(std::vector<double>& out, double value, int count) {
  out.push_back(value);
  double up = value, down = value;
  for (int k = 0; k < count; ++k) {
    up = std::nextafter(up, kInf);
    down = std::nextafter(down, -kInf);
    out.push_back(up);
    out.push_back(down);
  }
}

// Values of one axis that probe an edge table: the data values of the edges with their closest
// neighbours and the values of positions from 1e-4 down to 1e-16 beside each edge (inside and
// outside the guard bands), the range ends and just beyond, special values, and random values
// across the range, around it and over every magnitude.
std::vector<double> probe_values(const AxisMapping& map, const std::vector<double>& edges, double lo, double hi,
                                 int random_count, std::uint64_t seed) {
  std::vector<double> v{0.0,  -0.0, kDenormal, -kDenormal, kSmallest,   -kSmallest, 1e-300, -1e-300, 1,       -1,
                        kNaN, kInf, -kInf,     kMaxDouble, -kMaxDouble, 1e300,      -1e300, map.top, -map.top};
  for (double x : {1.0, lo, hi}) add_with_neighbours(v, x, 2);
  for (double e : edges) {
    add_with_neighbours(v, map.value_at(e), 3);
    for (double r = 1e-4; r > 1e-17; r /= 10) {
      v.push_back(map.value_at(e - r));
      v.push_back(map.value_at(e + r));
    }
  }
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> inside(lo, hi);
  std::uniform_real_distribution<double> around(lo - (hi - lo), hi + (hi - lo));
  std::uniform_real_distribution<double> exponent(-320, 308);
  for (int i = 0; i < random_count; ++i) v.push_back(inside(gen));
  for (int i = 0; i < random_count / 8; ++i) v.push_back(around(gen));
  for (int i = 0; i < random_count / 8; ++i) v.push_back((i % 2 ? -1 : 1) * std::pow(10.0, exponent(gen)));
  return v;
}

struct TableCheck {
  bool usable = false;    // a table was built
  std::size_t found = 0;  // probe values it answered for
};

// Builds the table of an axis as the density grid (or the histogram) does and checks its answer
// for each probe value against the exact mapping and bin rule.
TableCheck check_table(Transform kind, bool histogram, double lo, double hi, std::size_t bins, int random_count,
                       std::uint64_t seed) {
  const AxisMapping map = histogram ? AxisMapping::for_histogram(kind, lo, hi) : AxisMapping::for_plot(kind, lo, hi);
  const double t0 = map(lo);
  const double step = (map(hi) - t0) / static_cast<double>(bins);
  std::vector<double> edges;
  for (std::size_t j = 1; j < bins; ++j) {
    edges.push_back(histogram ? static_cast<double>(j) / static_cast<double>(bins)
                              : t0 + static_cast<double>(j) * step);
  }
  const EdgeLookup table = histogram ? EdgeLookup::for_unit(map, bins) : EdgeLookup::for_steps(map, t0, step, bins);
  TableCheck check{table.usable(), 0};
  std::size_t mismatches = 0;
  for (double v : probe_values(map, edges, lo, hi, random_count, seed)) {
    const std::size_t bin = table.find(v);
    if (bin == EdgeLookup::kNearEdge) continue;
    ++check.found;
    EXPECT_TRUE(v >= lo && v <= hi) << v;
    const double t = map(v);
    const std::size_t exact = histogram ? unit_bin(t, bins) : step_bin(t, t0, step, bins);
    if (bin != exact && ++mismatches <= 5) ADD_FAILURE() << "value " << v << ": table " << bin << ", exact " << exact;
  }
  EXPECT_EQ(mismatches, 0u);
  return check;
}

TEST(EdgeLookupTest, TableBinsEqualExactBins) {
  struct Case {
    Transform kind;
    bool histogram;  // the histogram's mapping and rule, else the density grid's
    double lo, hi;
    std::size_t bins;
    bool usable;  // a table is built
    bool fast;    // and it answers for nearly every value of the range
  };
  const Case cases[] = {
      {Transform::Logicle, false, -2000, 262144, 256, true, true},
      {Transform::Hyperlog, false, -2000, 262144, 256, true, true},
      {Transform::Logicle, false, -1e6, 1000, 512, true, true},  // far below the axis
      {Transform::Hyperlog, false, -1e6, 1000, 512, true, true},
      {Transform::Hyperlog, false, -1e150, 1e190, 100, true, true},
      {Transform::Logicle, false, 1e6, 1e6 + 100, 64, true, true},  // a narrow axis high up
      {Transform::Hyperlog, false, 1e6, 1e6 + 100, 64, true, true},
      {Transform::Logicle, false, -1, 50, 64, true, true},  // values in (0, 1] beyond the logicle start
      {Transform::Logicle, false, 0.5, 3, 64, true, false},
      {Transform::Logicle, false, -0.02, 1.02, 256, true, false},
      {Transform::Logicle, false, -3e-9, 1e-7, 64, true, false},
      {Transform::Hyperlog, false, -0.02, 1.02, 256, true, true},
      {Transform::Hyperlog, false, -3e-9, 1e-7, 64, true, true},
      {Transform::Hyperlog, false, -5, 1e-19, 64, true, true},
      {Transform::Logicle, true, -2000, 262144, 4096, true, true},
      {Transform::Hyperlog, true, -1, -0.5, 64, true, true},  // the histogram's top 262144
      {Transform::Hyperlog, true, -500, 5000, 1, true, true},
      {Transform::Logicle, true, 1e-3, 5e-3, 100, true, false},
      {Transform::Logicle, true, 100, 100, 32, true, true},
      {Transform::Hyperlog, true, -1e300, 1e-10, 128, true, true},
      {Transform::Logicle, false, -100, -1, 64, true, true},  // no positive top: 262144
      // Tops outside the checked span, and scalings without a table: every value is exact.
      {Transform::Logicle, false, 0, 1e-25, 64, false, false},
      {Transform::Hyperlog, false, 0, 1e250, 64, false, false},
      {Transform::Asinh, false, -2000, 262144, 64, false, false},
      {Transform::Linear, true, -2000, 262144, 64, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << (c.histogram ? " histogram " : " grid ")
                                    << c.lo << " .. " << c.hi << ", " << c.bins << " bins");
    const TableCheck check = check_table(c.kind, c.histogram, c.lo, c.hi, c.bins, 20000, 7);
    EXPECT_EQ(check.usable, c.usable);
    if (c.fast) {
      EXPECT_GT(check.found, 19000u);
    }
  }
}

// Axes drawn at random over every order of magnitude of the top and every kind of lower end.
TEST(EdgeLookupTest, RandomAxesAgreeWithTheExactMapping) {
  std::mt19937_64 gen(21);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 150; ++i) {
    const Transform kind = i % 2 ? Transform::Logicle : Transform::Hyperlog;
    const bool histogram = i % 3 == 0;
    const double top = std::pow(10.0, i % 4 == 0 ? -2 + 8 * unit(gen) : -20 + 220 * unit(gen));
    const double r = unit(gen);
    const double lows[] = {-top * std::pow(10.0, -8 + 10 * r), -std::pow(10.0, -300 + 600 * r), top * r,
                           top * (1 - std::pow(10.0, -9 * r)), -top * r * 1e-4};
    const double lo = lows[i % 5];
    const std::size_t bins = 1 + static_cast<std::size_t>(std::pow(2.0, 12 * unit(gen)));
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << (histogram ? " histogram " : " grid ") << lo
                                    << " .. " << top << ", " << bins << " bins");
    check_table(kind, histogram, lo, top, bins, 1000, static_cast<std::uint64_t>(i));
  }
}

// Columns whose display range is their own smallest and largest value widened by 2 %: positions
// spread evenly over [p0, p1] of a scale with the given top, so every bin gets values.
std::vector<double> spread_column(Transform kind, double top, double p0, double p1, std::size_t n, std::uint64_t seed) {
  const AxisMapping map = AxisMapping::for_plot(kind, 0, top);
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> position(p0, p1);
  std::vector<double> v(n);
  for (double& x : v) x = map.value_at(position(gen));
  return v;
}

// The bins of every event along one axis as a plain count through the exact mapping gives them:
// `raw` bins the values themselves (both axes linear), otherwise their mapped positions.
// Events that are not counted get the number of bins; an empty grid gives an empty list.
std::vector<std::size_t> exact_bins(const std::vector<double>& v, double lo, double hi, std::size_t bins,
                                    Transform kind, bool raw) {
  const double t0 = raw ? lo : to_unit_scale(lo, kind, lo, hi);
  const double t1 = raw ? hi : to_unit_scale(hi, kind, lo, hi);
  if (!(t0 < t1)) return {};
  const double step = (t1 - t0) / static_cast<double>(bins);
  std::vector<std::size_t> out(v.size(), bins);
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!std::isfinite(v[i]) || v[i] < lo || v[i] > hi) continue;
    out[i] = step_bin(raw ? v[i] : to_unit_scale(v[i], kind, lo, hi), t0, step, bins);
  }
  return out;
}

TEST(EdgeLookupTest, DensityGridsEqualExactCounts) {
  struct Column {
    Transform kind;
    double top, p0, p1;
  };
  struct Case {
    Column x, y;
  };
  const Case cases[] = {
      {{Transform::Logicle, 262144, 0.05, 1}, {Transform::Hyperlog, 1e4, 0.1, 0.95}},
      {{Transform::Logicle, 1e-7, 0, 0.9}, {Transform::Hyperlog, 1e150, 0.2, 1}},
      {{Transform::Logicle, 1000, -0.5, 0.3}, {Transform::Hyperlog, 1e6, 0.9999, 1}},
      {{Transform::Logicle, 1, 0.1, 1}, {Transform::Hyperlog, 3, 0, 1}},  // values in (0, 1]
  };
  constexpr std::size_t kEvents = 30000;
  constexpr std::size_t kXBins = 256, kYBins = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x top " << c.x.top << ", y top " << c.y.top);
    std::vector<double> x = spread_column(c.x.kind, c.x.top, c.x.p0, c.x.p1, kEvents, 1);
    std::vector<double> y = spread_column(c.y.kind, c.y.top, c.y.p0, c.y.p1, kEvents, 2);
    const auto x_range = display_range(x);
    const auto y_range = display_range(y);
    // Events on and next to the logicle and hyperlog bin edges of each axis (within the values'
    // own extent, so that the ranges stay), and events that are not counted.
    auto add_edges = [](std::vector<double>& on, std::vector<double>& other, std::pair<double, double> range,
                        std::size_t bins) {
      const auto [lo_value, hi_value] = std::minmax_element(on.begin(), on.end());
      const double lo = *lo_value, hi = *hi_value;
      std::vector<double> added;
      for (Transform kind : {Transform::Logicle, Transform::Hyperlog}) {
        const AxisMapping map = AxisMapping::for_plot(kind, range.first, range.second);
        const double t0 = map(range.first);
        const double step = (map(range.second) - t0) / static_cast<double>(bins);
        for (std::size_t j = 1; j < bins; ++j)
          add_with_neighbours(added, map.value_at(t0 + static_cast<double>(j) * step), 3);
      }
      for (double v : added) {
        if (v < lo || v > hi) continue;
        const double partner = other[on.size() % kEvents];
        on.push_back(v);
        other.push_back(partner);
      }
    };
    add_edges(x, y, x_range, kXBins);
    add_edges(y, x, y_range, kYBins);
    for (double v : {kNaN, kInf, -kInf}) {
      const double x_partner = x[4], y_partner = y[3];
      x.insert(x.end(), {v, x_partner});
      y.insert(y.end(), {y_partner, v});
    }
    ASSERT_EQ(display_range(x), x_range);
    ASSERT_EQ(display_range(y), y_range);

    // The exact bins of each axis under each scaling, mapped and (for two linear axes) raw.
    std::vector<std::vector<std::size_t>> x_exact, y_exact;
    for (Transform kind : kAllKinds) {
      x_exact.push_back(exact_bins(x, x_range.first, x_range.second, kXBins, kind, false));
      y_exact.push_back(exact_bins(y, y_range.first, y_range.second, kYBins, kind, false));
    }
    x_exact.push_back(exact_bins(x, x_range.first, x_range.second, kXBins, Transform::Linear, true));
    y_exact.push_back(exact_bins(y, y_range.first, y_range.second, kYBins, Transform::Linear, true));

    for (Transform x_kind : kAllKinds) {
      for (Transform y_kind : kAllKinds) {
        SCOPED_TRACE(testing::Message() << "kinds " << static_cast<int>(x_kind) << ", " << static_cast<int>(y_kind));
        const bool raw = x_kind == Transform::Linear && y_kind == Transform::Linear;
        const auto& bx = x_exact[raw ? 5 : static_cast<std::size_t>(x_kind)];
        const auto& by = y_exact[raw ? 5 : static_cast<std::size_t>(y_kind)];
        std::vector<std::uint32_t> expected(kXBins * kYBins, 0);
        std::uint64_t binned = 0;
        if (!bx.empty() && !by.empty()) {
          for (std::size_t i = 0; i < x.size(); ++i) {
            if (bx[i] == kXBins || by[i] == kYBins) continue;
            ++expected[bx[i] + kXBins * by[i]];
            ++binned;
          }
        }
        auto grid = histogram_2d(x, y, kXBins, kYBins, x_kind, y_kind);
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->binned, binned);
        EXPECT_TRUE(grid->counts == expected);
      }
    }
  }
}

TEST(EdgeLookupTest, HistogramsEqualExactCounts) {
  struct Axis {
    double min, max;
    std::size_t bins;
  };
  const Axis axes[] = {
      {-2000, 262144, 256}, {-2000, 262144, 4096}, {0, -1, 64},         {-1e5, -10, 128}, {1e-3, 5e-3, 100},
      {1e6, 1e6 + 50, 512}, {100, 100, 32},        {-1e300, 1e300, 64}, {0, 1, 256},      {-0.2, 40, 128},
  };
  std::mt19937_64 gen(3);
  std::lognormal_distribution<double> spread(7, 3);
  std::vector<double> base(40000);  // eight values per bin of the finest axis
  std::uniform_real_distribution<double> small(-1, 2);
  for (std::size_t i = 0; i < base.size(); ++i) base[i] = i % 8 == 0 ? small(gen) : (i % 4 == 1 ? -1 : 1) * spread(gen);
  for (const Axis& a : axes) {
    for (Transform kind : kAllKinds) {
      SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << ", axis " << a.min << " .. " << a.max
                                      << ", " << a.bins << " bins");
      const AxisMapping map = AxisMapping::for_histogram(kind, a.min, a.max);
      std::vector<double> values = base;
      for (double v : {kNaN, kInf, -kInf, 0.0, -0.0, kDenormal, -kMaxDouble, kMaxDouble, a.min, a.max}) {
        values.push_back(v);
      }
      if (kind == Transform::Logicle || kind == Transform::Hyperlog) {
        for (std::size_t j = 1; j < a.bins; ++j) {
          add_with_neighbours(values, map.value_at(static_cast<double>(j) / static_cast<double>(a.bins)), 3);
        }
      }
      std::vector<std::uint64_t> expected(a.bins, 0);
      for (double v : values) {
        if (!std::isfinite(v)) continue;
        const double t = map(v);
        if (!std::isnan(t)) ++expected[unit_bin(t, a.bins)];
      }
      EXPECT_EQ(histogram::histogram_1d(values, a.bins, a.min, a.max, kind), expected);
    }
  }
}

}  // namespace
}  // namespace morvantix::analysis::density
