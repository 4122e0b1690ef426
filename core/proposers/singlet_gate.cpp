#include "core/proposers/singlet_gate.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <tuple>

#include "core/common/parallel.hpp"
#include "core/gating/gate_definition.hpp"
#include "core/proposers/density_profile.hpp"
#include "core/proposers/finite_pair_sample.hpp"
#include "core/proposers/fit_lists.hpp"
#include "core/proposers/fit_passes.hpp"
#include "core/proposers/kept_in_blocks.hpp"
#include "core/proposers/log_distances.hpp"
#include "core/proposers/scatter_gate.hpp"

namespace morvantix::proposers {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

}  // namespace

std::expected<SingletBand, std::string> fit_singlet_band(std::span<const double> xs, std::span<const double> ys,
                                                         PulseOrientation orientation) {
  // The sampled pairs, and their X twice more in lists that the selections reorder (later they hold
  // the residuals near the ridge and the X of the band), with room for as many pairs as the sample
  // can hold; the residuals follow. The pairs are taken as they are counted, and once more when
  // some of them are not finite.
  const std::size_t room = std::min({xs.size(), ys.size(), kFitSampleLimit});
  FitLists lists(5 * room);
  const std::span<double> px_room = lists.next(room), py_room = lists.next(room), x_order_room = lists.next(room),
                          x_window_room = lists.next(room);
  auto take = [&](std::size_t k, std::size_t i) {
    px_room[k] = x_order_room[k] = x_window_room[k] = xs[i], py_room[k] = ys[i];
  };
  const FinitePairSample sample(xs, ys, kFitSampleLimit, FinitePairSample::TakingAll{}, take);
  const std::size_t n = sample.kept();
  if (n < 200)
    return std::unexpected(fmt::format("only {} events with finite values; a singlet band needs at least 200", n));
  if (!sample.every_finite()) sample.take(take);
  const std::span<double> px = px_room.first(n), py = py_room.first(n), x_order = x_order_room.first(n),
                          x_window = x_window_room.first(n);
  // The band along a line: the residuals of the pairs from it, their spread near it, the band's
  // edges and its extent along X. It needs the debris floor and the window of X.
  double debris_floor = -kInfinity;
  std::vector<double> window;
  auto band_along = [&](const double slope, const double intercept) -> std::expected<SingletBand, std::string> {
    if (!(slope > 0)) {
      return std::unexpected(fmt::format(
          "the events do not run along a rising diagonal (ridge slope {:.4f}), so there is no singlet line to follow",
          slope));
    }
    const double sign = orientation == PulseOrientation::HeightOnX ? -1.0 : 1.0;
    const double win_lo = window[0], win_hi = window[1];
    // The signed log distance of each pair from the ridge line; NaN where it has none (a value or the
    // line at or below zero), which no comparison below lets through. The pairs inside the window of
    // X are the windowed ones, and those of them within 0.15 of the line the near ones. In the same
    // pass each block counts the density of its windowed residuals and lays out its near ones, with
    // their extent, from its own start in the space of the window's copy of X (the window is known),
    // and the blocks are closed up after.
    const std::span<double> residuals = lists.next(n);
    const std::size_t blocks = (n + kPairBlock - 1) / kPairBlock;
    constexpr std::size_t kBins = 140;
    const double d_lo = -1.0, d_hi = -1.0 + 140 * 0.01;
    std::vector<std::size_t> near_counts(blocks + 1, 0);
    std::vector<ValueExtent> near_extents(blocks);
    std::vector<std::vector<double>> block_densities(blocks);
    parallel::for_each_block(n, kPairBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
      std::array<double, kPairBlock> in_window;
      std::size_t count = 0;
      double* const first = x_window.data() + begin;
      double* at = first;
      ValueExtent e;
      log_distances(px.data() + begin, py.data() + begin, end - begin, slope, intercept, sign,
                    residuals.data() + begin);
      for (std::size_t i = begin; i < end; ++i) {
        const double x = px[i], r = residuals[i];
        // The tests are taken whole, without branches (a NaN residual fails each of them).
        if (!(!std::isnan(r) & (x >= win_lo) & (x <= win_hi))) continue;
        in_window[count++] = r;
        if (std::abs(r) < 0.15) e.add(*at++ = r);
      }
      near_counts[b + 1] = static_cast<std::size_t>(at - first);
      near_extents[b] = e;
      block_densities[b] = density_histogram(std::span(in_window.data(), count), d_lo, d_hi, kBins);
    });
    const std::span<double> near = x_window.first(close_up_blocks(x_window.data(), kPairBlock, std::span(near_counts)));
    if (near.size() < 100) {
      return std::unexpected(
          std::string("fewer than 100 events lie near the singlet ridge, so its width cannot be measured"));
    }
    const double median =
        Ranks(near, extent_of(near_extents), kPairBlock).interpolated(std::array{0.5}, near.size())[0];
    // The near residuals' distances from their median, in their place.
    const ValueExtent deviation_extent = laid_out(near.size(), kPairBlock, near.data(),
                                                  [&](std::size_t i) { return std::abs(near[i] - median); });
    const double s = std::clamp(
        Ranks(near, deviation_extent, kPairBlock).interpolated(std::array{0.5}, near.size())[0] * 1.4826, 0.008, 0.1);

    // The density of the windowed residuals: each block's whole counts, added up (the same in any order).
    std::vector<double> density = density_histogram({}, d_lo, d_hi, kBins);
    for (const auto& counts : block_densities) {
      for (std::size_t i = 0; i < counts.size(); ++i) density[i] += counts[i];
    }
    const std::vector<double> d = smooth_gaussian(density, 2);
    double lower = -std::min(std::max(3 * s, 0.05), 0.3);
    const double upper = std::min(std::max(3.5 * s, 0.06), 0.3);
    bool valley = false;
    const auto k = static_cast<std::size_t>(std::max(0.0, std::floor((1 - 2 * s) / 0.01)));
    if (k >= 45) {
      const std::size_t v = argmin_in_range(d, 44, std::min<std::size_t>(k, kBins - 1));
      double ridge_peak = 0, doublet_peak = 0, total = 0;
      for (std::size_t i = 90; i <= 110; ++i) ridge_peak = std::max(ridge_peak, d[i]);
      for (std::size_t i = 5; i < v; ++i) doublet_peak = std::max(doublet_peak, d[i]);
      for (const double value : d) total += value;
      if (0.5 * ridge_peak > d[v] && doublet_peak > 1.3 * d[v] && 10 * doublet_peak > 0.0005 * total) {
        lower = std::min(-2 * s, std::max(-1.0 + 0.01 * (static_cast<double>(v) + 0.5), -0.4));
        valley = true;
      }
    }

    // The X of the pairs inside the band, with their extent, where the selections' copy of X was:
    // each block's laid out from its own start while they are counted, the blocks closed up after.
    auto in_band = [&](std::size_t i) { return (residuals[i] >= lower) & (residuals[i] <= upper); };
    std::vector<std::size_t> band_counts(blocks + 1, 0);
    std::vector<ValueExtent> band_extents(blocks);
    parallel::for_each_block(n, kPairBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
      double* const first = x_order.data() + begin;
      double* at = first;
      ValueExtent e;
      for (std::size_t i = begin; i < end; ++i) {
        if (in_band(i)) e.add(*at++ = px[i]);
      }
      band_counts[b + 1] = static_cast<std::size_t>(at - first);
      band_extents[b] = e;
    });
    const std::span<double> band_x = x_order.first(close_up_blocks(x_order.data(), kPairBlock, std::span(band_counts)));
    if (band_x.size() < 100)
      return std::unexpected(std::string("fewer than 100 events fall inside the fitted singlet band"));
    const std::vector<double> extent =
        Ranks(band_x, extent_of(band_extents), kPairBlock).interpolated(std::array{0.999, 0.001}, band_x.size());
    const double right = extent[0] * 1.02;
    const double line_floor = intercept < 0 ? (0.02 * (slope * right + intercept) - intercept) / slope : 0;
    const double left = std::max({extent[1] * 0.98, line_floor, debris_floor});
    if (!(left < right)) return std::unexpected(std::string("the singlet band has no extent along X"));

    const bool area_on_x = orientation != PulseOrientation::HeightOnX;
    const double low_factor = std::exp(area_on_x ? lower : -upper);
    const double high_factor = std::exp(area_on_x ? upper : -lower);
    auto line = [&](double x) { return slope * x + intercept; };
    SingletBand band;
    band.vertices = {{left, low_factor * line(left)},
                     {right, low_factor * line(right)},
                     {right, high_factor * line(right)},
                     {left, high_factor * line(left)}};
    band.slope = slope;
    band.intercept = intercept;
    band.lower_edge = lower;
    band.upper_edge = upper;
    band.analyzed = n;
    band.valley = valley;
    std::tie(band.inside, band.excluded) = counted_in_blocks(n, [&](std::size_t i) {
      const bool along = (px[i] >= left) & (px[i] <= right);
      return std::pair<bool, bool>(along & in_band(i), along & (residuals[i] < lower));
    });
    return band;
  };
  // The pairs that the pair's summary and the ridge fit are found on: the even sample of the pairs
  // that the summary takes, on the calling thread (a copy that costs less than handing it over).
  const FinitePairSample observed(px, py, kObservedSample, FinitePairSample::AllFinite{});
  std::vector<Point> events(observed.kept());
  observed.take([&](std::size_t k, std::size_t i) { events[k] = {px[i], py[i]}; }, kObservedSample);
  // The pair's summary; beside it the debris cut, the ridge fit on those pairs without a floor and
  // the window of X, side by side, then the ridge fit above the cut (the same fit when the cut
  // leaves its window of X as it was) and the band along the ridge. Without a ridge the band follows
  // the summary's line, once the summary is done.
  std::expected<SingletCorridor, std::string> summary = std::unexpected(std::string());
  std::optional<SingletCorridor> ridge;
  std::expected<SingletBand, std::string> band = std::unexpected(std::string());
  const std::function<void()> steps[] = {
      [&] { summary = summarize_sampled_pair(events, n); },
      [&] {
        std::optional<CorridorEvents> ridge_events;
        std::optional<SingletCorridor> unfloored;
        const std::function<void()> cut_ridge_and_window[] = {
            [&] {
              const auto [floor_found, floor_cut] = find_debris_cut(x_order);
              if (floor_found) debris_floor = floor_cut;
            },
            [&] {
              ridge_events.emplace(events);
              unfloored = fit_corridor(*ridge_events, -kInfinity, kInfinity, orientation);
            },
            [&] {
              window = Ranks(x_window).interpolated(std::array{0.02, 0.98}, n);
            }};
        parallel::run_together(cut_ridge_and_window);
        if (ridge_events->window(debris_floor, kInfinity) == ridge_events->window(-kInfinity, kInfinity)) {
          ridge = unfloored;
        } else {
          ridge = fit_corridor(*ridge_events, debris_floor, kInfinity, orientation);
          if (!ridge) ridge = unfloored;
        }
        if (ridge) band = band_along(ridge->slope, ridge->intercept);
      }};
  parallel::run_together(steps);
  if (!summary) return std::unexpected(summary.error());
  summary->events = std::move(events);
  if (!ridge) band = band_along(summary->slope, summary->intercept);
  if (!band) return band;
  const gating::GateSpec polygon{gating::PolygonSpec{0, 1, band->vertices}};
  const auto issues = corridor_issue(polygon, *summary, orientation);
  if (!issues.empty()) {
    return std::unexpected(
        fmt::format("the fitted band failed the singlet corridor check ({})", fmt::join(issues, ", ")));
  }
  return band;
}

std::expected<SingletBand, std::string> fit_width_singlet_gate(std::span<const double> area,
                                                               std::span<const double> width) {
  const FinitePairSample sample(area, width, kFitSampleLimit);
  const std::size_t n = sample.kept();
  if (n < 200)
    return std::unexpected(fmt::format("only {} events with finite values; a singlet gate needs at least 200", n));
  // The sampled pairs, and each of their values once more in a list that the selections reorder.
  FitLists lists(4 * n);
  const std::span<double> areas = lists.next(n), widths = lists.next(n), area_order = lists.next(n),
                          width_order = lists.next(n);
  sample.take([&](std::size_t k, std::size_t i) {
    areas[k] = area_order[k] = area[i];
    widths[k] = width_order[k] = width[i];
  });
  // The percentiles of width and of area, selected side by side.
  std::vector<double> width_at, area_at;
  const std::function<void()> steps[] = {
      [&] {
        width_at = Ranks(width_order).interpolated(std::array{0.005, 0.995, 0.001}, n);
      },
      [&] {
        area_at = Ranks(area_order).interpolated(std::array{0.001, 0.999}, n);
      }};
  parallel::run_together(steps);
  const double lo = width_at[0], hi = width_at[1];
  if (!(lo < hi)) return std::unexpected(std::string("the width channel has no spread"));
  constexpr std::size_t kBins = 200;
  const std::vector<double> m = smooth_gaussian(histogram_in_blocks(widths, lo, hi, kBins), 2);
  const double w = (hi - lo) / kBins;
  std::size_t mode = 0;
  for (std::size_t i = 0; i < kBins; ++i) {
    if (m[i] >= m[mode]) mode = i;
  }
  std::size_t half = mode;
  while (half < kBins && !(m[half] < 0.5 * m[mode])) ++half;
  if (half >= kBins) half = kBins - 1;
  const double sigma = std::max(static_cast<double>(half - mode) * w / 1.1774, w);
  double cut = lo + (static_cast<double>(mode) + 0.5) * w + 3 * sigma;
  bool valley = false;
  for (const std::size_t peak : find_density_peaks(m, 0.03)) {
    if (peak <= mode) continue;
    const std::size_t v = argmin_in_range(m, mode, peak);
    if (m[v] < 0.5 * std::min(m[mode], m[peak])) {
      cut = std::min(cut, lo + w * (static_cast<double>(v) + 0.5));
      valley = true;
    }
    break;
  }
  const double left = area_at[0] * 0.98;
  const double right = area_at[1] * 1.02;
  const double low_width = width_at[2];
  const double bottom = low_width - std::max(0.02 * std::abs(low_width), 1.0);
  SingletBand band;
  band.vertices = {{left, bottom}, {right, bottom}, {right, cut}, {left, cut}};
  band.intercept = cut;
  band.analyzed = n;
  band.valley = valley;
  std::tie(band.inside, band.excluded) = counted_in_blocks(n, [&](std::size_t i) {
    const double x = areas[i], y = widths[i];
    return std::pair{x >= left && x <= right && y >= bottom && y <= cut, y > cut};
  });
  return band;
}

}  // namespace morvantix::proposers
