#include "core/proposers/bivariate.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <tuple>

#include "core/analysis/order_statistics.hpp"
#include "core/common/parallel.hpp"
#include "core/common/quantiles.hpp"
#include "core/common/sort_values.hpp"
#include "core/proposers/finite_pair_sample.hpp"
#include "core/proposers/fit_lists.hpp"
#include "core/proposers/kept_in_blocks.hpp"
#include "core/proposers/ranked_values.hpp"

namespace morvantix::proposers {

namespace {

double quantile(std::span<const double> sorted, double p) { return quantiles::interpolated_weighted(sorted, p); }

// Fixed blocks of the passes over the analysed pairs: their bounds depend on the number of pairs
// alone, and a full sample (kBivariateSampleLimit) makes several, which threads share.
constexpr std::size_t kBlock = std::size_t{1} << 13;

// The lists of one summary, at most this many times as long as the analysed pairs: the pairs, a
// copy of each of their values that a selection reorders, the central pairs, their residuals and
// the pairs the trend is refitted on.
constexpr std::size_t kSummaryLists = 9;

// The pairs (x[i], y[i]) for which keep(i), in order, as two columns of the summary's lists: each
// block's after those of the blocks before, counted first.
struct Columns {
  std::span<const double> x, y;
};
template <class Keep>
Columns kept_pairs(std::span<const double> x, std::span<const double> y, Keep&& keep, FitLists& lists) {
  const std::size_t n = x.size();
  const std::vector<std::size_t> before = kept_before_blocks(n, kBlock, keep);
  const std::size_t m = before.back();
  Columns out;
  double* const kx = lists.next(m).data();
  double* const ky = lists.next(m).data();
  parallel::for_each_block(n, kBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    std::size_t at = before[b];
    for (std::size_t i = begin; i < end; ++i) {
      if (keep(i)) kx[at] = x[i], ky[at] = y[i], ++at;
    }
  });
  out.x = std::span<const double>(kx, m);
  out.y = std::span<const double>(ky, m);
  return out;
}

// quantile() at each of `qs` of the values (`extent` theirs), as over their ascending sort in the
// total order of doubles (-0 before +0): by rank selection when every value is finite, else by a
// sort. The list is reordered.
std::vector<double> quantiles_of(std::span<double> values, const ValueExtent& extent, std::span<const double> qs) {
  std::vector<double> out;
  out.reserve(qs.size());
  const std::size_t n = values.size();
  if (n == 0 || !extent.finite) {
    sort_nan_last_radix(values);
    for (const double q : qs) out.push_back(quantile(values, q));
    return out;
  }
  std::vector<quantiles::RankPair> pairs;
  std::vector<std::size_t> ranks;
  for (const double q : qs) {
    pairs.push_back(quantiles::rank_pair(n, quantiles::position(n, q)));
    ranks.insert(ranks.end(), {pairs.back().lo, pairs.back().hi});
  }
  std::vector<double> found(ranks.size());
  values_at_ranks(values, extent, ranks, found.data(), kBlock);
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    out.push_back(quantiles::interpolate_weighted(found[2 * k], found[2 * k + 1], pairs[k].fraction));
  }
  return out;
}

// sample_quantile() of the values (at least one) as they would be sorted, found in `copy` (room for
// all of them).
DistributionSummary distribution_of(std::span<const double> values, std::span<double> copy) {
  const ValueExtent extent = laid_out(values.size(), kBlock, copy.data(), [&](std::size_t i) { return values[i]; });
  const std::vector<double> q = quantiles_of(copy, extent,
                                             std::array{0.0, 0.01, 0.05, 0.25, 0.50, 0.75, 0.95, 0.99, 1.0});
  return {q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8]};
}

struct Fit {
  double slope = 0;
  double intercept = 0;
};

// Least squares of y on x; none when x has no spread or the line is not finite.
std::optional<Fit> least_squares(std::span<const double> x, std::span<const double> y) {
  const std::size_t m = x.size();
  if (m < 2) return std::nullopt;
  double sx = 0, sy = 0;
  for (std::size_t i = 0; i < m; ++i) {
    sx += x[i];
    sy += y[i];
  }
  const double mx = sx / static_cast<double>(m);
  const double my = sy / static_cast<double>(m);
  double sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < m; ++i) {
    sxx += (x[i] - mx) * (x[i] - mx);
    sxy += (x[i] - mx) * (y[i] - my);
  }
  if (!(sxx > 0) || !std::isfinite(sxx)) return std::nullopt;
  const double slope = sxy / sxx;
  const double intercept = my - slope * mx;
  if (!std::isfinite(slope) || !std::isfinite(intercept)) return std::nullopt;
  return Fit{slope, intercept};
}

std::optional<TrendSummary> trend_of(std::span<const double> cx, std::span<const double> cy,
                                     const DistributionSummary& xs, FitLists& lists) {
  auto first = least_squares(cx, cy);
  if (!first) return std::nullopt;
  Fit fit = *first;
  std::uint64_t n = cx.size();

  // The residuals from the first line, trimmed to their P10..P90, and the line refitted on the
  // pairs left.
  const std::span<double> residuals = lists.next(cx.size());
  auto residual_of = [&cx, &cy](Fit line) {
    return [&cx, &cy, line](std::size_t i) { return cy[i] - (line.slope * cx[i] + line.intercept); };
  };
  const std::span<double> first_residuals = residuals;
  const std::vector<double> trim = quantiles_of(
      first_residuals, laid_out(cx.size(), kBlock, residuals.data(), residual_of(fit)), std::array{0.10, 0.90});
  const double p10 = trim[0], p90 = trim[1];
  const Columns trimmed = kept_pairs(
      cx, cy,
      [&, residual = residual_of(fit)](std::size_t i) {
        const double r = residual(i);
        return r >= p10 && r <= p90;
      },
      lists);
  if (trimmed.x.size() >= 2) {
    if (auto refit = least_squares(trimmed.x, trimmed.y)) {
      fit = *refit;
      n = trimmed.x.size();
    }
  }

  const std::vector<double> r = quantiles_of(first_residuals,
                                             laid_out(cx.size(), kBlock, residuals.data(), residual_of(fit)),
                                             std::array{0.05, 0.25, 0.50, 0.75, 0.95});
  TrendSummary trend;
  trend.slope = fit.slope;
  trend.intercept = fit.intercept;
  trend.n = n;
  trend.r_p5 = r[0];
  trend.r_p25 = r[1];
  trend.r_p50 = r[2];
  trend.r_p75 = r[3];
  trend.r_p95 = r[4];
  auto line = [&](double x) { return fit.slope * x + fit.intercept; };
  trend.band = {{{xs.p5, line(xs.p5) + trend.r_p5},
                 {xs.p95, line(xs.p95) + trend.r_p5},
                 {xs.p95, line(xs.p95) + trend.r_p95},
                 {xs.p5, line(xs.p5) + trend.r_p95}}};
  return trend;
}

std::optional<CovarianceSummary> covariance_of(std::span<const double> cx, std::span<const double> cy) {
  const std::size_t m = cx.size();
  if (m < 2) return std::nullopt;
  double sx = 0, sy = 0;
  for (std::size_t i = 0; i < m; ++i) {
    sx += cx[i];
    sy += cy[i];
  }
  const double mx = sx / static_cast<double>(m);
  const double my = sy / static_cast<double>(m);
  double vx = 0, vy = 0, cov = 0;
  for (std::size_t i = 0; i < m; ++i) {
    vx += (cx[i] - mx) * (cx[i] - mx);
    vy += (cy[i] - my) * (cy[i] - my);
    cov += (cx[i] - mx) * (cy[i] - my);
  }
  vx /= static_cast<double>(m);
  vy /= static_cast<double>(m);
  cov /= static_cast<double>(m);
  if (!(vx > 0) || !(vy > 0) || !std::isfinite(vx * vy)) return std::nullopt;
  double angle = 0.5 * std::atan2(2 * cov, vx - vy);
  if (angle <= -std::numbers::pi / 2) angle += std::numbers::pi;
  const double c = (vx + vy) / 2;
  const double d = std::sqrt(cov * cov + ((vx - vy) / 2) * ((vx - vy) / 2));
  return CovarianceSummary{m, cov, angle, std::sqrt(std::max(c + d, 0.0)), std::sqrt(std::max(c - d, 0.0))};
}

std::variant<DensityGrid, std::string> density_of(std::span<const double> sx, std::span<const double> sy,
                                                  const DistributionSummary& xs, const DistributionSummary& ys) {
  if (!(xs.p1 < xs.p99) || !(ys.p1 < ys.p99)) {
    return std::string("no joint-density grid: X or Y has no spread between P1 and P99");
  }
  constexpr std::size_t g = kDensityGridSize;
  const double wx = (xs.p99 - xs.p1) / static_cast<double>(g);
  const double wy = (ys.p99 - ys.p1) / static_cast<double>(g);
  std::array<std::uint64_t, g * g> counts{};
  std::uint64_t outside = 0;
  for (std::size_t i = 0; i < sx.size(); ++i) {
    const double x = sx[i];
    const double y = sy[i];
    if (x < xs.p1 || x > xs.p99 || y < ys.p1 || y > ys.p99) {
      ++outside;
      continue;
    }
    const auto c = std::min<std::size_t>(static_cast<std::size_t>(std::floor((x - xs.p1) / wx)), g - 1);
    const auto r = std::min<std::size_t>(static_cast<std::size_t>(std::floor((y - ys.p1) / wy)), g - 1);
    ++counts[c + g * r];
  }
  std::vector<std::size_t> order;
  for (std::size_t cell = 0; cell < counts.size(); ++cell) {
    if (counts[cell] > 0) order.push_back(cell);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return counts[a] > counts[b]; });
  const double analyzed = static_cast<double>(sx.size());
  DensityGrid grid;
  for (std::size_t k = 0; k < order.size() && k < 5; ++k) {
    const std::size_t c = order[k] % g;
    const std::size_t r = order[k] / g;
    grid.cells.push_back({xs.p1 + static_cast<double>(c) * wx, xs.p1 + static_cast<double>(c + 1) * wx,
                          ys.p1 + static_cast<double>(r) * wy, ys.p1 + static_cast<double>(r + 1) * wy,
                          static_cast<double>(counts[order[k]]) / analyzed * 100.0});
  }
  grid.outside_percent = static_cast<double>(outside) / analyzed * 100.0;
  return grid;
}

}  // namespace

DistributionSummary sample_quantile(std::span<const double> sorted) {
  return {sorted.front(),         quantile(sorted, 0.01), quantile(sorted, 0.05),
          quantile(sorted, 0.25), quantile(sorted, 0.50), quantile(sorted, 0.75),
          quantile(sorted, 0.95), quantile(sorted, 0.99), sorted.back()};
}

namespace {

// The analysed pairs: the finite ones, at most kBivariateSampleLimit of them evenly by index.
struct AnalysedPairs {
  std::size_t finite = 0;
  std::span<const double> x, y;
};

// Why `finite` finite pairs are too few to summarize, if they are.
std::optional<std::string> too_few_pairs(std::size_t finite) {
  if (finite >= kBivariateMinPairs) return std::nullopt;
  return fmt::format(
      "only {} events have finite X and Y values (need at least {}), so no reliable 2-D summary is possible", finite,
      kBivariateMinPairs);
}

// The pairs are laid out in the summary's lists, made here.
std::expected<AnalysedPairs, std::string> analysed_pairs(std::span<const double> x, std::span<const double> y,
                                                         std::optional<FitLists>& lists) {
  if (x.size() != y.size())
    return std::unexpected(fmt::format("X and Y are not paired ({} vs {} values)", x.size(), y.size()));
  if (x.empty())
    return std::unexpected(std::string("the population contains no events, so there is nothing to summarize"));
  const FinitePairSample sample(x, y, kBivariateSampleLimit);
  if (auto issue = too_few_pairs(sample.finite())) return std::unexpected(std::move(*issue));
  lists.emplace(kSummaryLists * sample.kept());
  const std::span<double> px = lists->next(sample.kept()), py = lists->next(sample.kept());
  sample.take([&](std::size_t k, std::size_t i) { px[k] = x[i], py[k] = y[i]; });
  return AnalysedPairs{sample.finite(), px, py};
}

// The distributions of X and of Y, side by side.
std::pair<DistributionSummary, DistributionSummary> distributions_of(const AnalysedPairs& pairs, FitLists& lists) {
  DistributionSummary xs, ys;
  const std::span<double> x_copy = lists.next(pairs.x.size()), y_copy = lists.next(pairs.y.size());
  const std::function<void()> steps[] = {[&] { xs = distribution_of(pairs.x, x_copy); },
                                         [&] { ys = distribution_of(pairs.y, y_copy); }};
  parallel::run_together(steps);
  return {xs, ys};
}

// The central pairs: X and Y both between their P5 and P95.
Columns central_pairs(const AnalysedPairs& pairs, const DistributionSummary& xs, const DistributionSummary& ys,
                      FitLists& lists) {
  const std::span<const double> sx = pairs.x, sy = pairs.y;
  return kept_pairs(
      sx, sy, [&](std::size_t i) { return sx[i] >= xs.p5 && sx[i] <= xs.p95 && sy[i] >= ys.p5 && sy[i] <= ys.p95; },
      lists);
}

}  // namespace

std::expected<BivariateSummary, std::string> summarize_bivariate(std::span<const double> x, std::span<const double> y) {
  std::optional<FitLists> lists;
  const auto pairs = analysed_pairs(x, y, lists);
  if (!pairs) return std::unexpected(pairs.error());
  BivariateSummary s;
  s.finite_pairs = pairs->finite;
  s.nonfinite_pairs = x.size() - pairs->finite;
  const std::span<const double> sx = pairs->x, sy = pairs->y;
  s.analyzed = sx.size();
  s.sampled = sx.size() < pairs->finite;
  std::tie(s.x, s.y) = distributions_of(*pairs, *lists);
  s.density = density_of(sx, sy, s.x, s.y);

  double mx = 0, my = 0;
  for (std::size_t i = 0; i < sx.size(); ++i) {
    mx += sx[i];
    my += sy[i];
  }
  mx /= static_cast<double>(sx.size());
  my /= static_cast<double>(sy.size());
  double sxx = 0, syy = 0, sxy = 0;
  for (std::size_t i = 0; i < sx.size(); ++i) {
    sxx += (sx[i] - mx) * (sx[i] - mx);
    syy += (sy[i] - my) * (sy[i] - my);
    sxy += (sx[i] - mx) * (sy[i] - my);
  }
  if (sxx > 0 && syy > 0 && std::isfinite(sxx * syy)) {
    const double r = sxy / (std::sqrt(sxx) * std::sqrt(syy));
    if (std::isfinite(r)) s.pearson_r = std::clamp(r, -1.0, 1.0);
  }

  const Columns central = central_pairs(*pairs, s.x, s.y, *lists);
  s.trend = trend_of(central.x, central.y, s.x, *lists);
  s.covariance = covariance_of(central.x, central.y);
  return s;
}

namespace {

// The trend of the analysed pairs, without the pairs.
BivariateTrend trend_of_pairs(const AnalysedPairs& pairs, FitLists& lists) {
  BivariateTrend t;
  DistributionSummary ys;
  std::tie(t.x, ys) = distributions_of(pairs, lists);
  const Columns central = central_pairs(pairs, t.x, ys, lists);
  t.trend = trend_of(central.x, central.y, t.x, lists);
  return t;
}

}  // namespace

std::expected<BivariateTrend, std::string> summarize_sampled_trend(std::span<const std::pair<double, double>> sampled,
                                                                   std::size_t finite) {
  if (auto issue = too_few_pairs(finite)) return std::unexpected(std::move(*issue));
  // The pairs as two columns, on the calling thread (a copy that costs less than handing it over).
  FitLists lists(kSummaryLists * sampled.size());
  const std::span<double> x = lists.next(sampled.size()), y = lists.next(sampled.size());
  for (std::size_t i = 0; i < sampled.size(); ++i) std::tie(x[i], y[i]) = sampled[i];
  return trend_of_pairs(AnalysedPairs{finite, x, y}, lists);
}

std::expected<BivariateTrend, std::string> summarize_trend(std::span<const double> x, std::span<const double> y) {
  std::optional<FitLists> lists;
  auto pairs = analysed_pairs(x, y, lists);
  if (!pairs) return std::unexpected(pairs.error());
  BivariateTrend t = trend_of_pairs(*pairs, *lists);
  t.pairs.resize(pairs->x.size());
  parallel::for_blocks(t.pairs.size(), std::size_t{1} << 13, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) t.pairs[i] = {pairs->x[i], pairs->y[i]};
  });
  return t;
}

}  // namespace morvantix::proposers
