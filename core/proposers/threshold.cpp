#include "core/proposers/threshold.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>

#include "core/common/number_text.hpp"
#include "core/common/parallel.hpp"
#include "core/common/portable_math.hpp"
#include "core/common/quantiles.hpp"
#include "core/common/sort_values.hpp"
#include "core/common/vector_width.hpp"
#include "core/proposers/asinh_scale.hpp"
#include "core/proposers/density_profile.hpp"
#include "core/proposers/fit_lists.hpp"
#include "core/proposers/mixture.hpp"

namespace morvantix::proposers {

namespace {

double q(std::span<const double> sorted, double p) { return quantiles::interpolated(sorted, p); }

double normal_density(double x, double mu, double sigma) {
  const double z = (x - mu) / sigma;
  return std::exp(-0.5 * z * z) / (sigma * std::sqrt(2 * std::numbers::pi));
}

// X(a) < 0, X(e) > 0 and -3 X(a) > X(e): a negative peak whose magnitude outweighs a third of the other.
bool mirrored(double left_value, double right_value) {
  return left_value < 0 && right_value > 0 && -3 * left_value > right_value;
}

std::uint64_t count_above(std::span<const double> sorted, double t) {
  return static_cast<std::uint64_t>(sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), t));
}

// How many of v[0 .. n) are finite, and how many of those below 0, four at a time: v - v is 0 for a
// finite value and NaN for any other.
MORVANTIX_WIDE_KERNEL(void, count_finite_and_negative,
                      (const double* v, std::size_t n, std::size_t& finite, std::size_t& negative),
                      (v, n, finite, negative)) {
  using portable::Lanes;
  using Counts = long long __attribute__((vector_size(32)));
  Counts finite_lanes = {0, 0, 0, 0}, negative_lanes = {0, 0, 0, 0};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Lanes x;
    std::memcpy(&x, v + i, sizeof x);
    const Counts kept = (x - x) == 0;  // a true lane is -1
    finite_lanes -= kept;
    negative_lanes -= kept & (x < 0);
  }
  finite = static_cast<std::size_t>(finite_lanes[0] + finite_lanes[1] + finite_lanes[2] + finite_lanes[3]);
  negative = static_cast<std::size_t>(negative_lanes[0] + negative_lanes[1] + negative_lanes[2] + negative_lanes[3]);
  for (; i < n; ++i) {
    const bool kept = std::isfinite(v[i]);
    finite += kept ? 1 : 0;
    negative += kept && v[i] < 0 ? 1 : 0;
  }
}

// The sum of v[0 .. n), or of the squares of v[i] - centre when `squares`, four at a time: each
// lane sums every fourth value and the lanes are added in order.
MORVANTIX_WIDE_KERNEL(double, lane_sum, (const double* v, std::size_t n, double centre, bool squares),
                      (v, n, centre, squares)) {
  using portable::Lanes;
  Lanes sum = {0, 0, 0, 0};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Lanes x;
    std::memcpy(&x, v + i, sizeof x);
    if (squares) x = (x - centre) * (x - centre);
    sum += x;
  }
  double total = ((sum[0] + sum[1]) + sum[2]) + sum[3];
  for (; i < n; ++i) total += squares ? (v[i] - centre) * (v[i] - centre) : v[i];
  return total;
}

// lane_sum over fixed blocks of the list, shared by threads, the blocks' sums added in order.
double sum_in_blocks(std::span<const double> v, double centre, bool squares) {
  constexpr std::size_t kBlock = 16384;
  std::vector<double> partial((v.size() + kBlock - 1) / kBlock);
  parallel::for_each_block(v.size(), kBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    partial[b] = lane_sum(v.data() + begin, end - begin, centre, squares);
  });
  double total = 0;
  for (const double p : partial) total += p;
  return total;
}

// The density of the working values on the asinh scale (sorted positions), smoothed, with its
// peaks and what the three ways of cutting it read.
struct Profile {
  std::span<const double> sample, working;
  const AsinhScale& scale;
  double c, top;
  double q_lo, q_hi;  // of the sample
  double lo, h;       // the first bin's lower edge and the bins' width
  std::vector<double> d;
  std::vector<std::size_t> peaks;
  std::size_t n, j, k_neg;  // finite values, sampled ones, negative ones
  double m;                 // the negatives' median magnitude
  const MixtureValues& em;
  double centre(std::size_t i) const { return lo + (static_cast<double>(i) + 0.5) * h; }
  double X(double t) const { return scale.to_value(t); }
};

// The valley between adjacent peaks that best splits the events, when one lies within the sample.
std::optional<ThresholdFit> valley_cut(const Profile& p) {
  const auto& d = p.d;
  const auto& peaks = p.peaks;
  const std::span<const double> sample = p.sample;
  auto centre = [&](std::size_t i) { return p.centre(i); };
  auto X = [&](double t) { return p.X(t); };
  const double q_lo = p.q_lo, q_hi = p.q_hi, c = p.c, top = p.top;
  const MixtureValues* em = &p.em;
  ThresholdFit fit;
  fit.analyzed = p.j;
  // Valley between adjacent peaks.
  std::vector<std::pair<std::size_t, std::size_t>> candidates;
  for (std::size_t k = 0; k + 1 < peaks.size(); ++k) {
    const double a = X(centre(peaks[k])), e = X(centre(peaks[k + 1]));
    if (mirrored(a, e) || !(e > 0)) continue;
    const double u = centre(argmin_in_range(d, peaks[k], peaks[k + 1]));
    if (q_lo <= u && u <= q_hi) candidates.emplace_back(peaks[k], peaks[k + 1]);
  }
  if (!candidates.empty()) {
    double total = 0;
    for (const double v : d) total += v;
    total = std::max(total, 1e-12);
    std::size_t chosen_v = 0;
    double chosen_r = 0, best_score = -1;
    std::pair<std::size_t, std::size_t> chosen;
    for (const auto& [left, right] : candidates) {
      const std::size_t v = argmin_in_range(d, left, right);
      const double r = d[v] / std::min(d[left], d[right]);
      double mass = 0;
      for (std::size_t i = 0; i <= v; ++i) mass += d[i];
      mass /= total;
      const double score = std::max(1 - r, 0.0) * std::min(mass, 1 - mass);
      if (best_score < 0 || score > best_score) {
        best_score = score, chosen = {left, right}, chosen_v = v, chosen_r = r;
      }
    }
    const double cut = centre(chosen_v);
    fit.valley_to_peak = chosen_r;
    std::optional<double> separation;
    if (auto mixture = mixture_from_split(*em, cut)) separation = mixture_separation(*mixture, c, top);
    if (chosen_r < 0.25) {
      fit.confidence = "high";
      fit.separation = separation;
    } else if (separation) {
      fit.confidence = *separation >= 3 ? "high" : (chosen_r < 0.5 || *separation >= 2) ? "moderate" : "low";
      fit.separation = separation;
    } else {
      fit.confidence = chosen_r < 0.5 ? "moderate" : "low";
    }
    fit.method = "valley";
    fit.modes = {X(centre(chosen.first)), X(centre(chosen.second))};
    fit.threshold = X(cut);
    fit.above = count_above(sample, cut);
    return fit;
  }
  return std::nullopt;
}

// A two-component mixture that separates populations without a valley: the best of five starts,
// cut where the two weighted densities cross.
std::optional<ThresholdFit> mixture_cut(const Profile& p) {
  const std::span<const double> sample = p.sample;
  auto X = [&](double t) { return p.X(t); };
  const double q_lo = p.q_lo, q_hi = p.q_hi, c = p.c, top = p.top;
  const MixtureValues* em = &p.em;
  ThresholdFit fit;
  fit.analyzed = p.j;
  // A two-component mixture that separates populations without a valley.
  {
    std::optional<TwoGaussians> best;
    double best_ll = 0;
    const std::size_t stride = std::max<std::size_t>(1, em->s.size() / 20000);
    // The five starts are fitted at the same time, each at its own pace (a thread that finds a
    // fit's round taken up helps with another's), and compared in order.
    constexpr std::array<double, 5> kLevels{0.15, 0.3, 0.5, 0.7, 0.85};
    std::vector<MixtureRounds> rounds(kLevels.size(), MixtureRounds(*em));
    parallel::for_each_item(kLevels.size(), [&](std::size_t l) {
      rounds[l].start(q(em->s, kLevels[l]));
      run_mixture_rounds(rounds[l]);
    });
    std::array<std::optional<TwoGaussians>, kLevels.size()> fits;
    for (std::size_t l = 0; l < kLevels.size(); ++l) fits[l] = rounds[l].result();
    // Each fit's log-likelihood over every stride-th value: the terms side by side, summed in order.
    const std::size_t terms = (em->s.size() + stride - 1) / stride;
    std::vector<double> term(kLevels.size() * terms);
    parallel::for_each_block(term.size(), 4096, [&](std::size_t, std::size_t begin, std::size_t end) {
      for (std::size_t k = begin; k < end; ++k) {
        const auto& f = fits[k / terms];
        if (!f) continue;
        const double x = em->s[(k % terms) * stride];
        term[k] = std::log(std::max(
            f->w1 * normal_density(x, f->mu1, f->sigma1) + f->w2 * normal_density(x, f->mu2, f->sigma2), 1e-300));
      }
    });
    std::array<double, kLevels.size()> lls{};
    for (std::size_t l = 0; l < kLevels.size(); ++l) {
      for (std::size_t k = l * terms; k < (l + 1) * terms; ++k) lls[l] += term[k];
    }
    for (std::size_t l = 0; l < kLevels.size(); ++l) {
      if (!fits[l]) continue;
      if (!best || !NanLastLess{}(lls[l], best_ll)) best = fits[l], best_ll = lls[l];
    }
    if (best) {
      const double separation = mixture_separation(*best, c, top).value_or(0);
      if (separation >= 2) {
        double crossing = best->mu1, smallest = std::numeric_limits<double>::infinity();
        for (int k = 0; k <= 400; ++k) {
          const double x = best->mu1 + k * (best->mu2 - best->mu1) / 400;
          const double e1 = std::exp(-(x - best->mu1) * (x - best->mu1) / (2 * best->sigma1 * best->sigma1));
          const double e2 = std::exp(-(x - best->mu2) * (x - best->mu2) / (2 * best->sigma2 * best->sigma2));
          const double gap = std::abs(best->w1 * e1 / best->sigma1 - best->w2 * e2 / best->sigma2);
          if (gap < smallest) smallest = gap, crossing = x;
        }
        if (!mirrored(X(best->mu1), X(best->mu2)) && crossing >= q_lo && crossing <= q_hi) {
          fit.method = "mixture";
          fit.modes = {X(best->mu1), X(best->mu2)};
          fit.separation = separation;
          fit.confidence = separation >= 3 ? "high" : "moderate";
          fit.threshold = X(crossing);
          fit.above = count_above(sample, crossing);
          return fit;
        }
      }
    }
  }
  return std::nullopt;
}

// One mode: a provisional cut three standard deviations from it, below for a mode well above the
// noise with a long tail below, else above; refused when it would not split the events.
std::expected<ThresholdFit, std::string> single_mode_cut(const Profile& p) {
  const auto& d = p.d;
  const auto& peaks = p.peaks;
  const std::span<const double> sample = p.sample;
  auto centre = [&](std::size_t i) { return p.centre(i); };
  auto X = [&](double t) { return p.X(t); };
  const std::span<const double> working = p.working;
  const double c = p.c, h = p.h, m = p.m;
  const std::size_t n = p.n, j = p.j, k_neg = p.k_neg;
  constexpr std::size_t kBins = 256;
  ThresholdFit fit;
  fit.analyzed = p.j;
  // One mode: a provisional cut three standard deviations from it.
  std::size_t g = 0;
  bool mirror = false;
  if (peaks.empty()) {
    g = argmin_in_range(d, 0, 0);
    for (std::size_t i = 0; i < kBins; ++i) {
      if (d[i] > d[g]) g = i;
    }
  } else {
    std::size_t main = peaks.front();
    for (const std::size_t p : peaks) {
      if (d[p] >= d[main]) main = p;
    }
    for (const std::size_t p : peaks) {
      if (p == main) continue;
      const std::size_t a = std::min(p, main), e = std::max(p, main);
      if (mirrored(X(centre(a)), X(centre(e)))) mirror = true;
    }
    g = main;
    for (const std::size_t p : peaks) {
      if (p > main && mirrored(X(centre(main)), X(centre(p)))) g = p;
    }
  }
  const double t_m = centre(g);
  const double half = d[g] / 2;
  const double q02 = q(working, 0.02), q98 = q(working, 0.98);
  const double noise_floor = (k_neg >= 50 && 50 * k_neg >= n) ? 4.35 * m : 4 * c;
  double t;
  if (t_m - q02 > 1.5 * (q98 - t_m) && X(t_m) > noise_floor && !mirror) {
    std::size_t i = g + 1;
    while (i < kBins && !(d[i] < half)) ++i;
    if (i >= kBins) i = kBins - 1;
    t = t_m - 3 * std::max(static_cast<double>(i - g) * h, h) / 1.1774;
    fit.method = "lower_tail";
  } else {
    std::size_t i = g;
    bool found = false;
    while (i > 0) {
      --i;
      if (d[i] < half) {
        found = true;
        break;
      }
    }
    if (!found) i = 0;
    t = t_m + 3 * std::max(static_cast<double>(g - i) * h, h) / 1.1774;
    fit.method = "upper_tail";
  }
  t = std::clamp(t, sample.front(), sample.back());
  const std::uint64_t above = count_above(sample, t);
  const double frac = static_cast<double>(above) / static_cast<double>(j);
  if (frac >= 0.005 && frac <= 0.995) {
    fit.modes = {X(t_m)};
    fit.confidence = "low";
    fit.threshold = X(t);
    fit.above = above;
    return fit;
  }
  auto quantile_text = [&](double p) { return numbers::format_magnitude(X(q(sample, std::min(p, 1.0)))); };
  return std::unexpected(fmt::format(
      "no reliable threshold: this population shows one mode near {} and no valley or separable second population, "
      "and the only cut it supports would leave {:.2f}% of the events above it and {:.2f}% below, which is not a "
      "positive/negative split. Distribution: 1st percentile {}, 25th {}, median {}, 75th {}, 99th {} (asinh "
      "cofactor {}). Check the marker on a plot of this population or against an FMO control",
      numbers::format_magnitude(X(t_m)), 100 * frac, 100 * (1 - frac), quantile_text(0.01), quantile_text(0.25),
      quantile_text(0.5), quantile_text(0.75), quantile_text(0.99), numbers::format_magnitude(c)));
}

}  // namespace

std::expected<ThresholdFit, std::string> fit_threshold(std::span<const double> values, double c, double top) {
  const AsinhScale scale(c, top);
  // The finite values and the negative ones among them, counted in fixed blocks.
  constexpr std::size_t kBlock = std::size_t{1} << 14;
  const std::size_t blocks = (values.size() + kBlock - 1) / kBlock;
  std::vector<std::size_t> finite_before(blocks + 1), negative_before(blocks + 1);
  parallel::for_each_block(values.size(), kBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    count_finite_and_negative(values.data() + begin, end - begin, finite_before[b + 1], negative_before[b + 1]);
  });
  for (std::size_t b = 0; b < blocks; ++b) {
    finite_before[b + 1] += finite_before[b];
    negative_before[b + 1] += negative_before[b];
  }
  const std::size_t n = finite_before[blocks], k_neg = negative_before[blocks];
  if (n < 100)
    return std::unexpected(fmt::format("only {} events in this population; a threshold needs at least 100", n));
  // The k-th sampled value is the finite value at position floor(k n / 200000) (every finite value
  // when there are fewer), on the asinh-data scale; the magnitudes of the negative values are kept
  // in order. Each block fills the places of its own values.
  const std::size_t j = std::min(n, kFitSampleLimit);
  auto wanted = [&](std::size_t k) { return n > kFitSampleLimit ? k * n / kFitSampleLimit : k; };
  // Left uninitialised: every place is written below, by the thread that owns it. The memory is
  // kept for the next fit once this one is done.
  FitLists lists(j + k_neg);
  const std::span<double> sample = lists.next(j), negatives = lists.next(k_neg);
  // The first sample taken at or after the finite value at `position`.
  auto first_sampled = [&](std::size_t position) {
    return n > kFitSampleLimit ? (position * kFitSampleLimit + n - 1) / n : position;
  };
  parallel::for_each_block(values.size(), kBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    std::size_t negative = negative_before[b];
    if (n == values.size()) {
      // Each value written at the next place and kept there only when negative, up to the
      // block's last negative value, so no place beyond the block's own is touched.
      for (std::size_t i = begin; negative < negative_before[b + 1]; ++i) {
        negatives[negative] = -values[i];
        negative += values[i] < 0 ? 1 : 0;
      }
      // Every value finite: the positions are the indices themselves.
      const std::size_t first = first_sampled(begin), last = std::min(j, first_sampled(end));
      for (std::size_t k = first; k < last; ++k) sample[k] = values[wanted(k)];
      scale.to_positions(sample.subspan(first, last - first));
      return;
    }
    std::size_t position = finite_before[b];
    std::size_t k = first_sampled(position);
    const std::size_t first = k;
    std::size_t next = k < j ? wanted(k) : n;  // the position of the next value to sample
    for (std::size_t i = begin; i < end; ++i) {
      const double v = values[i];
      if (!std::isfinite(v)) continue;
      if (v < 0) negatives[negative++] = -v;
      if (position == next) {
        sample[k++] = v;
        next = k < j ? wanted(k) : n;
      }
      ++position;
    }
    scale.to_positions(sample.subspan(first, k - first));
  });
  // The sample sorted and the negatives' median magnitude selected at the same time, each shared
  // by threads.
  double m = 0;
  const std::function<void()> steps[] = {
      [&] { sort_nan_last_radix_parallel(sample); },
      [&] { m = negatives.empty() ? 0 : interpolated_by_parallel_selection(negatives, 0.5); }};
  parallel::run_together(steps);

  const double lower = scale.to_position(-std::max(4 * c, 8 * m));
  const auto first_kept = std::lower_bound(sample.begin(), sample.end(), lower);
  std::span<const double> working(sample);
  const auto trimmed = static_cast<std::size_t>(sample.end() - first_kept);
  if (trimmed >= 100 && 2 * trimmed >= j) working = std::span<const double>(&*first_kept, trimmed);
  const std::size_t w = working.size();

  const double q_lo = q(sample, 0.005), q_hi = q(sample, 0.995);
  const double lo = q(working, 0.002), hi = q(working, 0.998);
  if (!(lo < hi)) return std::unexpected(std::string("the channel has no spread in this population"));
  constexpr std::size_t kBins = 256;
  const double h = (hi - lo) * 0.00390625;

  // The moments of the working values, and beside them the values a mixture would be fitted to.
  double mean = 0, var = 0;
  std::optional<MixtureValues> em;
  const std::function<void()> prepare[] = {[&] {
                                             mean = sum_in_blocks(working, 0.0, false) / static_cast<double>(w);
                                             var = sum_in_blocks(working, mean, true);
                                           },
                                           [&] { em.emplace(working); }};
  parallel::run_together(prepare);
  const double s = std::sqrt(var / static_cast<double>(w));
  const double iqr_scaled = (q(working, 0.75) - q(working, 0.25)) / 1.34;
  const double base = std::max(std::isnan(iqr_scaled) ? s : std::min(s, iqr_scaled), 0.1 * s);
  const double b = std::clamp(0.9 * base * std::pow(static_cast<double>(w), -0.2) / h, 1.5, 8.0);

  std::vector<double> d = smooth_gaussian(sorted_density_histogram(working, lo, hi, kBins), b);
  std::vector<std::size_t> peaks = find_density_peaks(d, 0.03);
  const Profile profile{sample,       working,          scale, c, top,   q_lo, q_hi, lo, h,
                        std::move(d), std::move(peaks), n,     j, k_neg, m,    *em};
  if (auto fit = valley_cut(profile)) return *fit;
  if (auto fit = mixture_cut(profile)) return *fit;
  return single_mode_cut(profile);
}

}  // namespace morvantix::proposers
