#include "core/proposers/singlet_corridor.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>

#include "core/common/overloaded.hpp"
#include "core/common/parallel.hpp"
#include "core/common/sort_values.hpp"
#include "core/gating/ellipse.hpp"
#include "core/gating/polygon.hpp"
#include "core/proposers/bivariate.hpp"
#include "core/proposers/kept_in_blocks.hpp"
#include "core/proposers/log_distances.hpp"
#include "core/proposers/ranked_values.hpp"

namespace morvantix::proposers {

namespace {

using Events = std::span<const std::pair<double, double>>;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Fixed blocks of the passes over the events: their bounds depend on the number of events alone,
// and a full observed sample (kObservedSample events) makes several, which threads share.
constexpr std::size_t kBlock = std::size_t{1} << 13;

// Space for values that are all written before they are read.
std::unique_ptr<double[]> values_space(std::size_t n) { return std::make_unique_for_overwrite<double[]>(n); }

// The values at the ranks of a list, the ones a sort would put there (NaN last): selected in fixed
// blocks on several threads when every value is finite, one rank at a time otherwise. The list is
// reordered.
template <std::size_t N>
std::array<double, N> values_at(std::span<double> values, const ValueExtent& extent,
                                const std::array<std::size_t, N>& ranks) {
  std::array<double, N> out;
  if (!extent.finite) {
    for (std::size_t i = 0; i < N; ++i) out[i] = nth_value_nan_last(values, ranks[i]);
    return out;
  }
  values_at_ranks(values, extent, ranks, out.data(), kBlock);
  return out;
}

// values_at the ranks floor(q * (n - 1) + 0.5) (halves up) of a non-empty list, for each of `qs`.
template <std::size_t N>
std::array<double, N> nearest_ranks(std::span<double> values, const ValueExtent& extent,
                                    const std::array<double, N>& qs) {
  const std::size_t n = values.size();
  std::array<std::size_t, N> ranks;
  for (std::size_t i = 0; i < N; ++i) {
    ranks[i] = std::min(static_cast<std::size_t>(std::floor(qs[i] * static_cast<double>(n - 1) + 0.5)), n - 1);
  }
  return values_at(values, extent, ranks);
}

// The percentiles of x that bound the window, before its floor and ceiling.
constexpr std::array kWindowPercentiles{0.05, 0.99};

// The window between the percentiles `low` and `high` of x, clamped by floor and ceiling.
std::optional<std::pair<double, double>> window_between(double low, double high, double floor, double ceiling) {
  const double lo = std::isnan(low) ? floor : std::max(low, floor);
  const double hi = std::isnan(high) ? ceiling : std::min(high, ceiling);
  if (hi > lo) return std::pair{lo, hi};
  return std::nullopt;
}

// A point test for the three two-dimensional shapes, with their x extent for the refit.
struct Shape {
  std::function<bool(double, double)> contains;
  std::optional<std::pair<double, double>> x_extent;
};

std::optional<Shape> shape_of(const gating::GateSpec& gate) {
  using Found = std::optional<Shape>;
  return std::visit(
      common::Overloaded{
          [](const gating::RectangleSpec& g) -> Found {
            return Shape{
                [g](double x, double y) { return g.x_min <= x && x <= g.x_max && g.y_min <= y && y <= g.y_max; },
                std::pair{g.x_min, g.x_max}};
          },
          [](const gating::EllipseSpec& e) -> Found {
            const gating::EllipseRegion region(e.center_x, e.center_y, e.radius_x, e.radius_y, e.rotation);
            const double half = std::sqrt(std::pow(e.radius_x * std::cos(e.rotation), 2) +
                                          std::pow(e.radius_y * std::sin(e.rotation), 2));
            return Shape{[region](double x, double y) { return region.contains(x, y); },
                         std::pair{e.center_x - half, e.center_x + half}};
          },
          [](const gating::PolygonSpec& p) -> Found {
            auto region = std::make_shared<gating::PolygonRegion>(p.vertices);
            std::optional<std::pair<double, double>> extent;
            for (const auto& [vx, vy] : p.vertices) {
              if (std::isnan(vx)) continue;
              if (!extent) extent = std::pair{vx, vx};
              extent->first = std::min(extent->first, vx);
              extent->second = std::max(extent->second, vx);
            }
            return Shape{[region](double x, double y) { return region->contains_xy(x, y); }, extent};
          },
          [](const gating::RangeSpec&) -> Found { return std::nullopt; },
          [](const gating::QuadrantSpec&) -> Found { return std::nullopt; },
          [](const gating::BooleanSpec&) -> Found { return std::nullopt; },
          [](const gating::LabelSpec&) -> Found { return std::nullopt; },
      },
      gate.value);
}

// Whether the line crosses the shape at one of 129 evenly spaced points of its stretch.
bool line_passes(const Shape& shape, const SingletCorridor& line) {
  for (int i = 0; i <= 128; ++i) {
    const double x = line.x_low + i * (line.x_high - line.x_low) / 128;
    if (shape.contains(x, line.slope * x + line.intercept)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::pair<double, double>> area_window(Events events, double floor, double ceiling) {
  if (events.empty()) return std::nullopt;
  const std::size_t n = events.size();
  const std::unique_ptr<double[]> xs = values_space(n);
  const ValueExtent extent = laid_out(n, kBlock, xs.get(), [&](std::size_t i) { return events[i].first; });
  const auto [low, high] = nearest_ranks(std::span(xs.get(), n), extent, kWindowPercentiles);
  return window_between(low, high, floor, ceiling);
}

CorridorEvents::CorridorEvents(Events events) : events_(events), ratios_(values_space(events.size())) {
  const std::size_t n = events.size();
  if (n == 0) return;
  // The events' x laid out to select the window's percentiles from, and the log ratio of each
  // event, in the same pass.
  const std::unique_ptr<double[]> xs = values_space(n);
  std::vector<ValueExtent> extents((n + kBlock - 1) / kBlock);
  parallel::for_each_block(n, kBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    ValueExtent e;
    log_ratios(events.data() + begin, end - begin, ratios_.get() + begin);
    for (std::size_t i = begin; i < end; ++i) e.add(xs[i] = events[i].first);
    extents[b] = e;
  });
  const auto [low, high] = nearest_ranks(std::span(xs.get(), n), extent_of(extents), kWindowPercentiles);
  low_ = low, high_ = high;
}

std::optional<std::pair<double, double>> CorridorEvents::window(double floor, double ceiling) const {
  if (events_.empty()) return std::nullopt;
  return window_between(low_, high_, floor, ceiling);
}

std::optional<SingletCorridor> fit_corridor(Events events, double floor, double ceiling, PulseOrientation ridge) {
  return fit_corridor(CorridorEvents(events), floor, ceiling, ridge);
}

std::optional<SingletCorridor> fit_corridor(const CorridorEvents& prepared, double floor, double ceiling,
                                            PulseOrientation ridge) {
  const Events events = prepared.events();
  const std::size_t total = events.size();
  const auto window = prepared.window(floor, ceiling);
  if (!window) return std::nullopt;
  const auto [lo, hi] = *window;
  const double* const ratio = prepared.ratios();
  // Room for the x of the chosen band's members.
  const std::unique_ptr<double[]> xs = values_space(total);
  auto kept = [&](std::size_t i) {
    const auto [x, y] = events[i];
    return lo <= x && x <= hi && x > 0 && y > 0;
  };
  // ln(y / x) of every event inside the window with both values positive (the kept ones), taken
  // from the prepared ratios, NaN for every other; the kept events and the extent of their ratios
  // counted in each block, and each block's kept ratios also laid out in order from the block's own
  // start in `space`.
  const std::size_t blocks = (total + kBlock - 1) / kBlock;
  const std::unique_ptr<double[]> every_ratio = values_space(total);
  const std::unique_ptr<double[]> space = values_space(total);
  std::vector<std::size_t> kept_counts(blocks + 1, 0);
  std::vector<ValueExtent> extents(blocks);
  parallel::for_each_block(total, kBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    double* at = space.get() + begin;
    ValueExtent e;
    for (std::size_t i = begin; i < end; ++i) {
      if (kept(i)) {
        const double r = ratio[i];
        every_ratio[i] = r;
        e.add(*at++ = r);
      } else {
        every_ratio[i] = std::numeric_limits<double>::quiet_NaN();
      }
    }
    kept_counts[b + 1] = static_cast<std::size_t>(at - (space.get() + begin));
    extents[b] = e;
  });
  // The kept ratios in event order, to select from, once the blocks are closed up. The space is
  // used again for the residuals.
  const std::size_t n = close_up_blocks(space.get(), kBlock, std::span(kept_counts));
  if (n < kMinFitEvents) return std::nullopt;
  const std::span<double> sorted(space.get(), n);
  const std::size_t k = n / 100;
  const auto [r_lo, r_hi] = values_at(sorted, extent_of(extents), std::array{k, n - 1 - k});

  std::vector<double> centres;
  if (r_hi > r_lo) {
    constexpr std::size_t kBins = 64;
    const double w = (r_hi - r_lo) / kBins;
    // Whole counts of each block, added up: the same in any order.
    std::vector<std::uint32_t> block_counts(blocks * kBins, 0);
    parallel::for_each_block(total, kBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
      std::uint32_t* c = block_counts.data() + b * kBins;
      for (std::size_t i = begin; i < end; ++i) {
        const double r = every_ratio[i];
        if (!(r >= r_lo && r <= r_hi)) continue;  // NaN for the events left out
        ++c[std::min<std::size_t>(static_cast<std::size_t>((r - r_lo) / w), kBins - 1)];
      }
    });
    std::vector<double> counts(kBins, 0.0), smooth(kBins, 0.0);
    for (std::size_t b = 0; b < blocks; ++b) {
      for (std::size_t i = 0; i < kBins; ++i) counts[i] += block_counts[b * kBins + i];
    }
    for (std::size_t i = 0; i < kBins; ++i) {
      smooth[i] = counts[i] + (i > 0 ? counts[i - 1] : 0) + (i + 1 < kBins ? counts[i + 1] : 0);
    }
    for (std::size_t i = 0; i < kBins; ++i) {
      if ((i == 0 || smooth[i] >= smooth[i - 1]) && (i == kBins - 1 || smooth[i] > smooth[i + 1])) {
        centres.push_back(r_lo + (static_cast<double>(i) + 0.5) * w);
      }
    }
  } else {
    centres.push_back(r_lo);
  }

  // The band of each centre holds the ratios within 0.12 of it (never a NaN, so only kept events),
  // counted in each block.
  const std::size_t m_min = std::max<std::size_t>(100, 15 * n / 100);
  std::vector<std::size_t> in_block(blocks * centres.size(), 0);
  parallel::for_each_block(total, kBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    for (std::size_t c = 0; c < centres.size(); ++c) {
      std::size_t inside = 0;
      for (std::size_t i = begin; i < end; ++i) inside += std::abs(every_ratio[i] - centres[c]) <= 0.12 ? 1 : 0;
      in_block[b * centres.size() + c] = inside;
    }
  });
  struct Band {
    std::size_t index;
    double centre;
    std::size_t members;
  };
  std::vector<Band> bands;
  for (std::size_t c = 0; c < centres.size(); ++c) {
    std::size_t members = 0;
    for (std::size_t b = 0; b < blocks; ++b) members += in_block[b * centres.size() + c];
    if (members >= m_min) bands.push_back({c, centres[c], members});
  }
  if (bands.empty()) return std::nullopt;
  const Band* chosen = nullptr;
  switch (ridge) {
    case PulseOrientation::HeightOnX: chosen = &bands.front(); break;
    case PulseOrientation::AreaOnX: chosen = &bands.back(); break;
    case PulseOrientation::Other:
      for (const Band& b : bands) {
        if (!chosen || b.members >= chosen->members) chosen = &b;
      }
      if (2 * chosen->members < n) return std::nullopt;
      break;
  }
  const std::size_t m = chosen->members;
  if (m < 2) return std::nullopt;
  auto member = [&, centre = chosen->centre](std::size_t i) { return std::abs(every_ratio[i] - centre) <= 0.12; };

  // The members' pairs as two columns, each block's after those of the blocks before, and their
  // least-squares line, summed in event order; then their residuals from the line, in the place of
  // their y.
  std::vector<std::size_t> member_before(blocks + 1, 0);
  for (std::size_t b = 0; b < blocks; ++b)
    member_before[b + 1] = member_before[b] + in_block[b * centres.size() + chosen->index];
  const std::span<double> member_xs(xs.get(), m), member_ys(space.get(), m);
  parallel::for_each_block(total, kBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    std::size_t at = member_before[b];
    for (std::size_t i = begin; i < end; ++i) {
      if (member(i)) member_xs[at] = events[i].first, member_ys[at] = events[i].second, ++at;
    }
  });
  double mean_x = 0, mean_y = 0;
  for (std::size_t i = 0; i < m; ++i) mean_x += member_xs[i], mean_y += member_ys[i];
  mean_x /= static_cast<double>(m);
  mean_y /= static_cast<double>(m);
  double sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < m; ++i) {
    const double x = member_xs[i], y = member_ys[i];
    sxx += (x - mean_x) * (x - mean_x);
    sxy += (x - mean_x) * (y - mean_y);
  }
  if (!std::isfinite(sxx) || !(sxx > 0)) return std::nullopt;
  const double slope = sxy / sxx;
  if (!std::isfinite(slope)) return std::nullopt;
  const double intercept = mean_y - slope * mean_x;
  if (!std::isfinite(intercept)) return std::nullopt;
  const std::span<double> residuals = member_ys;
  const std::size_t member_blocks = (m + kBlock - 1) / kBlock;
  std::vector<ValueExtent> residual_extents(member_blocks), x_extents(member_blocks);
  parallel::for_each_block(m, kBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    ValueExtent re, xe;
    for (std::size_t i = begin; i < end; ++i) {
      const double x = member_xs[i];
      re.add(residuals[i] = residuals[i] - (slope * x + intercept));
      xe.add(x);
    }
    residual_extents[b] = re, x_extents[b] = xe;
  });
  // The stretch of the members' x and their median residual, selected side by side.
  std::array<double, 2> x_stretch;
  std::array<double, 1> median;
  const std::function<void()> selections[] = {
      [&] {
        x_stretch = nearest_ranks(member_xs, extent_of(x_extents), std::array{0.05, 0.95});
      },
      [&] { median = nearest_ranks(residuals, extent_of(residual_extents), std::array{0.5}); }};
  parallel::run_together(selections);
  const auto [x_low, x_high] = x_stretch;
  if (!(x_low < x_high)) return std::nullopt;
  return SingletCorridor{{}, slope, intercept + median[0], x_low, x_high};
}

namespace {

// The corridor of a trend summary, with its pairs.
std::expected<SingletCorridor, std::string> corridor_of(std::expected<BivariateTrend, std::string> summary) {
  if (!summary) return std::unexpected(summary.error());
  if (!summary->trend)
    return std::unexpected(std::string("no trend (too few events, or X has no spread, in the central sample)"));
  if (!(summary->x.p25 < summary->x.p75)) return std::unexpected(std::string("X has no spread between P25 and P75"));
  SingletCorridor corridor;
  corridor.events = std::move(summary->pairs);
  corridor.slope = summary->trend->slope;
  corridor.intercept = summary->trend->intercept + summary->trend->r_p50;
  corridor.x_low = summary->x.p25;
  corridor.x_high = summary->x.p75;
  return corridor;
}

}  // namespace

std::expected<SingletCorridor, std::string> summarize_pair(std::span<const double> x, std::span<const double> y) {
  // The corridor keeps the pairs that the trend was found on.
  static_assert(kObservedSample == kBivariateSampleLimit);
  return corridor_of(summarize_trend(x, y));
}

std::expected<SingletCorridor, std::string> summarize_sampled_pair(std::span<const std::pair<double, double>> sampled,
                                                                   std::size_t finite) {
  return corridor_of(summarize_sampled_trend(sampled, finite));
}

std::vector<std::string> corridor_issue(const gating::GateSpec& gate, const SingletCorridor& corridor,
                                        PulseOrientation orientation) {
  const auto shape = shape_of(gate);
  if (!shape) return {"singlet_geometry_unverifiable:not_a_2d_shape"};
  std::vector<std::string> codes;
  double line_slope = corridor.slope;
  bool on = line_passes(*shape, corridor);
  if (!on && shape->x_extent) {
    const CorridorEvents events(corridor.events);
    if (const auto window = events.window(shape->x_extent->first, shape->x_extent->second)) {
      auto fit = fit_corridor(events, -kInfinity, kInfinity, orientation);
      if (!fit || !(fit->x_high >= window->first && window->second >= fit->x_low)) {
        fit = fit_corridor(events, window->first, window->second, orientation);
      }
      if (fit && line_passes(*shape, *fit)) {
        on = true;
        line_slope = fit->slope;
      }
    }
  }
  if (!on) {
    codes.push_back(fmt::format("singlet_off_corridor:y={:.4f}*x{:+.0f}_over_x[{:.0f},{:.0f}]", corridor.slope,
                                corridor.intercept, corridor.x_low, corridor.x_high));
  }
  if (const auto* e = std::get_if<gating::EllipseSpec>(&gate.value); e && e->radius_x != e->radius_y) {
    const double a = e->radius_x > e->radius_y ? e->rotation : e->rotation + std::numbers::pi / 2;
    const double c = std::atan(line_slope);
    double d = std::fmod(a - c, std::numbers::pi);
    if (d < 0) d += std::numbers::pi;
    d = std::min(d, std::numbers::pi - d);
    if (d > std::numbers::pi / 4) {
      codes.push_back(fmt::format("singlet_ellipse_across_corridor:long_axis_{:.1f}deg_vs_corridor_{:.1f}deg",
                                  a * 180 / std::numbers::pi, c * 180 / std::numbers::pi));
    }
  }
  return codes;
}

}  // namespace morvantix::proposers