#include "core/proposers/scatter_gate.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "core/common/parallel.hpp"
#include "core/common/quantiles.hpp"
#include "core/common/sort_values.hpp"
#include "core/proposers/density_profile.hpp"
#include "core/proposers/finite_pair_sample.hpp"
#include "core/proposers/fit_lists.hpp"
#include "core/proposers/fit_passes.hpp"
#include "core/proposers/lymphocyte_region.hpp"

namespace morvantix::proposers {

namespace {

// The values at 99.9 % of the largest or above, which the debris cut leaves out when more than
// 0.1 % lie there.
double debris_top(double largest) { return 0.999 * largest; }

// find_debris_cut of values of which `at_top` lie at debris_top or above.
std::pair<bool, double> debris_cut(std::span<double> v, Ranks& ranks, std::size_t at_top) {
  const std::size_t n = v.size();
  // The values left out are the largest: the rest are the `k` smallest.
  std::size_t k = n;
  if (static_cast<double>(at_top) > 0.001 * static_cast<double>(n)) {
    k = n - at_top;
    if (k == 0) return {false, 0};
  }
  const std::vector<double> qs = ranks.interpolated(std::array{0.001, 0.005, 0.995}, k);
  const double lo = std::max(qs[0], 0.0), edge = std::max(qs[1], 0.0), hi = qs[2];
  if (lo >= hi || k < 100) return {false, edge};
  // Every value left out lies above hi, outside the histogram.
  const std::span<const double> part = v;
  constexpr std::size_t kBins = 200;
  const std::vector<double> d = smooth_gaussian(histogram_in_blocks(part, lo, hi, kBins), 2);
  const std::vector<std::size_t> peaks = find_density_peaks(d, 0.05);
  if (peaks.size() < 2) return {false, edge};
  const std::size_t first = peaks.front();
  std::size_t main = peaks[1];
  for (std::size_t i = 1; i < peaks.size(); ++i) {
    if (d[peaks[i]] >= d[main]) main = peaks[i];
  }
  const double w = (hi - lo) / kBins;
  auto centre = [&](std::size_t i) { return lo + (static_cast<double>(i) + 0.5) * w; };
  if (centre(first) > 0.2 * hi) return {false, edge};
  if (centre(main) < 2 * std::max(centre(first), w)) return {false, edge};
  if (d[main] < 0.15 * d[first]) return {false, edge};
  const std::size_t valley = argmin_in_range(d, first, main);
  if (d[valley] < 0.7 * std::min(d[first], d[main])) return {true, centre(valley)};
  return {false, edge};
}

}  // namespace

std::pair<bool, double> find_debris_cut(std::span<double> v) {
  if (v.empty()) return {false, 0};
  Ranks ranks(v);
  const double top = debris_top(ranks.largest());
  const auto [at_top] = counts_in_blocks<1>(v.size(), [&](std::size_t i) { return std::array{v[i] >= top}; });
  return debris_cut(v, ranks, at_top);
}

std::expected<ScatterGateFit, std::string> fit_scatter_gate(std::span<const double> xs, std::span<const double> ys,
                                                            ScatterTarget target,
                                                            std::span<const std::uint8_t> lymphocyte_marks) {
  const FinitePairSample sample(xs, ys, kFitSampleLimit);
  const std::size_t n = sample.kept();
  if (n < 500) {
    return std::unexpected(
        fmt::format("only {} events with finite scatter values; a scatter gate needs at least 500", n));
  }
  const bool lymphocytes = target == ScatterTarget::Lymphocytes;
  // The sampled pairs as two columns and forward scatter once more in a list that the debris cut
  // reorders; the lymphocyte region's two lists (at most n values each) follow.
  FitLists lists((lymphocytes ? 5 : 3) * n);
  const std::span<double> px = lists.next(n), py = lists.next(n), sx = lists.next(n);
  const bool marked = lymphocytes && lymphocyte_marks.size() >= std::min(xs.size(), ys.size());
  std::vector<std::uint8_t> marks(marked ? n : 0);
  sample.take([&](std::size_t k, std::size_t i) {
    px[k] = sx[k] = xs[i], py[k] = ys[i];
    if (marked) marks[k] = lymphocyte_marks[i] != 0;
  });
  // The extremes of each block, combined in block order (the first of equal values is kept, as a
  // single pass would keep it).
  const std::size_t blocks = (n + kPairBlock - 1) / kPairBlock;
  // The pairs are finite: only their extremes are taken.
  std::vector<PairExtents> block_extents(blocks);
  parallel::for_each_block(n, kPairBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    PairExtents e;
    for (std::size_t i = begin; i < end; ++i) e.add(px[i], py[i]);
    block_extents[b] = e;
  });
  PairExtents extents;
  for (const PairExtents& e : block_extents) extents.add(e);
  const double x_largest = extents.x.hi, y_smallest = extents.y.lo, y_largest = extents.y.hi;
  ScatterGateFit fit;
  fit.analyzed = n;

  // The values at 99.95 % of either largest value or above, and those of forward scatter that the
  // debris cut leaves out.
  const double x_top_from = 0.9995 * x_largest, y_top_from = 0.9995 * y_largest;
  const double debris_from = debris_top(x_largest);
  const auto [x_top, y_top, at_debris_top] = counts_in_blocks<3>(
      n,
      [&](std::size_t i) {
        const double x = px[i];
        return std::array{x >= x_top_from, py[i] >= y_top_from, x >= debris_from};
      },
      kPairBlock);
  Ranks x_ranks(sx, extents.x);
  const auto [found, cut] = debris_cut(sx, x_ranks, at_debris_top);
  fit.debris_found = found;
  fit.debris_cut = cut;

  struct Limit {
    bool saturated = false;
    double limit = 0;
  };
  // Saturated when more than 0.2 % of the values lie at 99.95 % of the largest or above.
  auto limit_of = [&](double max, std::size_t at_top) {
    if (max > 0 && static_cast<double>(at_top) > 0.002 * static_cast<double>(n)) return Limit{true, 0.999 * max};
    return Limit{false, max + std::max(0.001 * std::abs(max), 1.0)};
  };
  const Limit x_limit = limit_of(x_largest, x_top), y_limit = limit_of(y_largest, y_top);
  // The region of the lymphocyte search: above the cut and within both limits.
  auto in_region = [&](double x, double y) { return cut <= x && x <= x_limit.limit && y <= y_limit.limit; };
  // The saturated pairs, those below the cut and, for the lymphocytes, those of the region, counted
  // in each block.
  struct Counts {
    std::uint64_t saturated = 0, below_cut = 0;
    std::size_t region = 0;
  };
  std::vector<Counts> block_counts(blocks);
  parallel::for_each_block(n, kPairBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    Counts c;
    for (std::size_t i = begin; i < end; ++i) {
      const double x = px[i], y = py[i];
      c.saturated += (x_limit.saturated && x > x_limit.limit) || (y_limit.saturated && y > y_limit.limit) ? 1 : 0;
      c.below_cut += x < cut ? 1 : 0;
      if (lymphocytes) c.region += in_region(x, y) ? 1 : 0;
    }
    block_counts[b] = c;
  });
  std::vector<std::size_t> region_before(blocks + 1, 0);
  for (std::size_t b = 0; b < blocks; ++b) {
    fit.saturated += block_counts[b].saturated;
    fit.below_cut += block_counts[b].below_cut;
    region_before[b + 1] = region_before[b] + block_counts[b].region;
  }

  if (!lymphocytes) {
    const double y0 = y_smallest - std::max(0.01 * std::abs(y_smallest), 1.0);
    fit.polygon = {{cut, y0}, {x_limit.limit, y0}, {x_limit.limit, y_limit.limit}, {cut, y_limit.limit}};
    fit.inside = count_inside_polygon(px, py, fit.polygon);
    return fit;
  }

  // The region's pairs as two lists in the pairs' order, with their extremes; the selections reorder them.
  const std::size_t in_region_count = region_before[blocks];
  if (in_region_count < 500) return std::unexpected(std::string("fewer than 500 events remain after debris exclusion"));
  const std::span<double> rx = lists.next(in_region_count), ry = lists.next(in_region_count);
  parallel::for_each_block(n, kPairBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    std::size_t at = region_before[b];
    PairExtents e;
    for (std::size_t i = begin; i < end; ++i) {
      const double x = px[i], y = py[i];
      if (!in_region(x, y)) continue;
      rx[at] = x, ry[at] = y, ++at;
      e.add(x, y);
    }
    block_extents[b] = e;
  });
  PairExtents region_extents;
  for (const PairExtents& e : block_extents) region_extents.add(e);
  const auto outline = lymphocyte_outline({px, py, marks, rx, ry, region_extents, cut, x_limit.limit, y_limit.limit});
  if (!outline) return std::unexpected(outline.error());
  fit.polygon = *outline;
  fit.inside = count_inside_polygon(px, py, fit.polygon);
  if (marked) {
    std::vector<double> mx, my;
    for (std::size_t k = 0; k < n; ++k) {
      if (marks[k]) mx.push_back(px[k]), my.push_back(py[k]);
    }
    fit.marked = mx.size();
    fit.marked_inside = count_inside_polygon(mx, my, fit.polygon);
  }
  return fit;
}

std::optional<double> low_scatter_edge(std::span<const double> side_scatter) {
  std::vector<double> logs;
  for (const double v : side_scatter) {
    if (std::isfinite(v) && v > 0) logs.push_back(std::log10(v));
  }
  if (logs.size() < 200) return std::nullopt;
  sort_nan_last_parallel(logs);
  const double lo = quantiles::interpolated(logs, 0.01), hi = quantiles::interpolated(logs, 0.995);
  if (!(lo < hi)) return std::nullopt;
  constexpr std::size_t kBins = 160;
  const std::vector<double> d = smooth_gaussian(density_histogram(logs, lo, hi, kBins), 2.5);
  const double highest = *std::max_element(d.begin(), d.end());
  std::vector<std::size_t> peaks;
  for (const std::size_t p : find_density_peaks(d, 0.1)) {
    if (d[p] >= 0.1 * highest) peaks.push_back(p);
  }
  if (peaks.empty()) return std::nullopt;
  const double w = (hi - lo) / kBins;
  if (peaks.size() >= 2) {
    const std::size_t v = argmin_in_range(d, peaks[0], peaks[1]);
    if (d[v] < 0.7 * std::min(d[peaks[0]], d[peaks[1]])) return std::pow(10.0, lo + (static_cast<double>(v) + 0.5) * w);
  }
  const std::size_t p = peaks[0];
  std::size_t i = p + 1;
  while (i < kBins && !(d[i] < 0.5 * d[p])) ++i;
  if (i >= kBins) i = kBins - 1;
  const double sigma = std::max(static_cast<double>(i - p) * w / 1.1774, w);
  return std::pow(10.0, lo + (static_cast<double>(p) + 0.5) * w + 3 * sigma);
}

}  // namespace morvantix::proposers
