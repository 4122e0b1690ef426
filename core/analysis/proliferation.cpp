/*
 * Turns one parameter's intensities into counts per division generation. Values go to the asinh
 * scale, where they are binned, smoothed and searched for peaks; the brightest substantial peak
 * becomes generation 0. Starting models with different division ratios are then fitted to the same
 * histogram, and a penalised likelihood over a shared range picks the winner. Each cell in range
 * goes to its best scoring component, and the indices follow from the counts. The transformed
 * values serve both the histogram and the assignment, so every model has to keep the same
 * cofactor.
 */
#include "core/analysis/proliferation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/common/json_writer.hpp"
#include "core/common/parallel.hpp"
#include "core/transforms/asinh.hpp"

namespace morvantix::analysis::proliferation {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kCofactor = 150;
// Bounds memory and fitting time: at 0.01 per bin this spans about 200 asinh units, and a wider
// range gets wider bins instead of more of them.
constexpr std::size_t kMaxBins = 20000;
constexpr double kBinWidth = 0.01;

// The infinities are the neutral start for min and max, so a worker that saw no finite value
// merges without effect. With finite == 0, lo and hi are still infinite and must not be used.
struct Extent {
  double lo = kInf;
  double hi = -kInf;
  std::uint64_t finite = 0;
};

// x = asinh(v / 150) of every value (non-finite where v gives no finite x) and the range of the finite ones.
Extent transform(std::span<const double> values, std::vector<double>& x) {
  x.resize(values.size());
  const unsigned workers = parallel::worker_count();
  std::vector<Extent> partial(workers);
  // Workers write to separate elements of x and to their own Extent, so no lock is needed.
  // Minimum, maximum and count do not depend on how the values were split.
  parallel::for_chunks(values.size(), parallel::chunk_size(values.size()),
                       [&](unsigned w, std::size_t begin, std::size_t end) {
                         Extent& e = partial[w];
                         for (std::size_t i = begin; i < end; ++i) {
                           x[i] = transforms::Asinh{kCofactor}.forward(values[i]);
                           if (!std::isfinite(x[i])) continue;
                           e.lo = std::min(e.lo, x[i]);
                           e.hi = std::max(e.hi, x[i]);
                           ++e.finite;
                         }
                       });
  Extent total;
  for (const Extent& e : partial) {
    total.lo = std::min(total.lo, e.lo);
    total.hi = std::max(total.hi, e.hi);
    total.finite += e.finite;
  }
  return total;
}

// Clamps to the first and last bin, so rounding at the edges cannot index outside counts, which
// must not be empty. The negated test also sends NaN to bin 0 before the cast to an unsigned type.
// With start -0.005 and width 0.01, x = 0.02 gives floor(2.5) = bin 2.
std::size_t bin_of(double x, const GenerationHistogram& h) {
  const double k = std::floor((x - h.start) / h.width);
  if (!(k > 0)) return 0;
  const double last = static_cast<double>(h.counts.size() - 1);
  return k >= last ? h.counts.size() - 1 : static_cast<std::size_t>(k);
}

GenerationHistogram build_histogram(std::span<const double> x, const Extent& extent) {
  // The lower limit keeps a histogram possible when all values are equal: a range of 0.01 gives nb
  // = 1 and two bins.
  const double range = std::max(extent.hi - extent.lo, 0.01);
  const double nb = std::ceil(range / kBinWidth);
  GenerationHistogram h;
  std::size_t bins;
  if (nb + 1 > static_cast<double>(kMaxBins)) {
    bins = kMaxBins;
    h.width = range / static_cast<double>(kMaxBins - 1);
  } else {
    bins = static_cast<std::size_t>(nb) + 1;
    h.width = kBinWidth;
  }
  // Starting half a bin early puts the smallest value in the middle of bin 0. The largest then
  // lies at most nb + 0.5 bins from the start, which the extra bin holds.
  h.start = extent.lo - 0.5 * h.width;
  h.counts.assign(bins, 0);
  const unsigned workers = parallel::worker_count();
  // Workers count in integers, so the merged totals are the same for any split of the input.
  std::vector<std::vector<std::uint64_t>> partial(workers, std::vector<std::uint64_t>(bins, 0));
  parallel::for_chunks(x.size(), parallel::chunk_size(x.size()), [&](unsigned w, std::size_t begin, std::size_t end) {
    auto& counts = partial[w];
    for (std::size_t i = begin; i < end; ++i)
      if (std::isfinite(x[i])) ++counts[bin_of(x[i], h)];
  });
  for (const auto& p : partial)
    for (std::size_t b = 0; b < bins; ++b) h.counts[b] += static_cast<double>(p[b]);
  return h;
}

// Gaussian smoothing with a width of 0.04 asinh units (at least half a bin).
std::vector<double> smooth(const GenerationHistogram& h, double sigma_b) {
  // sigma_b is in bins and the kernel stops at four of them: sigma_b = 4 gives hw = 16 and 33
  // weights.
  const auto hw = static_cast<std::ptrdiff_t>(std::ceil(4 * sigma_b));
  std::vector<double> kernel;
  double kernel_sum = 0;
  for (std::ptrdiff_t d = -hw; d <= hw; ++d) {
    const double z = static_cast<double>(d) / sigma_b;
    kernel.push_back(std::exp(-0.5 * (z * z)));
    kernel_sum += kernel.back();
  }
  const auto n = static_cast<std::ptrdiff_t>(h.counts.size());
  std::vector<double> s(h.counts.size());
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    double sum = 0;
    for (std::ptrdiff_t d = -hw; d <= hw; ++d) {
      const std::ptrdiff_t j = i + d;
      if (j >= 0 && j < n) sum += kernel[static_cast<std::size_t>(d + hw)] * h.counts[static_cast<std::size_t>(j)];
    }
    // The full kernel sum is used at the borders too, so bins beyond the histogram count as empty
    // and the curve drops there.
    s[static_cast<std::size_t>(i)] = sum / kernel_sum;
  }
  return s;
}

// Walks the smoothed curve in runs [i, e] of equal height, so a flat top counts as one peak. A run
// qualifies when it rises from its left neighbour and falls to its right one; the histogram's ends
// count as a rise and a fall. Its prominence must then pass both limits below.
std::vector<DetectedPeak> detect_peaks(const GenerationHistogram& h, std::span<const double> s, double sigma_b) {
  const std::size_t n = s.size();
  // Prominence looks 0.3 asinh units to each side, 30 bins at the normal width, and at least one
  // bin when bins are wide.
  const auto win = static_cast<std::size_t>(std::max(std::round(0.3 / h.width), 1.0));
  std::vector<DetectedPeak> peaks;
  for (std::size_t i = 0; i < n;) {
    if (!(s[i] > 0) || (i > 0 && !(s[i] > s[i - 1]))) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < n && s[j] == s[i]) ++j;
    const std::size_t e = j - 1;
    if (j == n || s[j] < s[i]) {
      double left = s[i];
      for (std::size_t k = i >= win ? i - win : 0; k <= i; ++k) left = std::min(left, s[k]);
      double right = s[e];
      for (std::size_t k = e; k <= std::min(e + win, n - 1); ++k) right = std::min(right, s[k]);
      // The higher of the two side minima is the base, so a shoulder on a larger peak gets little
      // prominence even if its other side falls to zero.
      const double prominence = s[i] - std::max(left, right);
      // The second limit grows with the square root of the height and so decides for low peaks.
      // With sigma_b = 4, a height of 100 needs 20 (the 20% limit) but a height of 10 needs about
      // 2.5. The curve is positive here, so the division is defined.
      if (prominence / s[i] >= 0.2 && prominence >= 3 * std::sqrt(s[i] / (3.5449077018110318 * sigma_b))) {
        const double position = (h.centre(i) + h.centre(e)) / 2;
        double mass = 0;
        // The mass comes from the raw counts, not the smoothed ones. Peaks less than 0.6 apart
        // have overlapping windows and share some cells.
        for (std::size_t k = 0; k < n; ++k) {
          const double c = h.centre(k);
          if (c >= position - 0.3 && c <= position + 0.3) mass += h.counts[k];
        }
        peaks.push_back({position, mass});
      }
    }
    i = j;
  }
  return peaks;
}

// The largest n <= requested whose first n generations are at least 0.1 apart (at least 1).
std::uint64_t spacing_limit(const GenerationModel& model, std::uint64_t requested) {
  // The result is a count, covering generations 0 to n - 1. The search ends at the first narrow
  // gap, and a request of 0 or 1 returns 1 without consulting the model.
  std::uint64_t n = 1;
  while (n < requested && model.position(n - 1) - model.position(n) >= 0.1) ++n;
  return n;
}

// The generation numbers in components refer to this model, which may have been rebased, so the
// two must stay together. n is how many generations the fit was offered; components may hold
// fewer.
struct CandidateFit {
  std::vector<GenerationComponent> components;
  GenerationModel model;
  std::uint64_t n = 0;
};

// Fits one starting model in up to two passes: the first runs only when data lie beyond the
// assumed undivided peak and may move generation 0 upwards, the second produces the components
// that are returned.
CandidateFit fit_candidate(const GenerationHistogram& h, const GenerationModel& start,
                           std::span<const DetectedPeak> peaks, double sigma_u, std::uint64_t generations) {
  const double u = start.undivided_intensity, r = start.division_ratio, b = start.background, c = start.cofactor;
  double top = kNaN;
  for (std::size_t i = h.counts.size(); i-- > 0;) {
    if (h.counts[i] > 0) {
      top = h.centre(i);
      break;
    }
  }
  // Position of a peak j divisions before the assumed undivided one; only the part above the
  // background scales with the ratio. With u = 1000, b = 0 and r = 0.5, j = 1 stands for intensity
  // 2000 and j = 2 for 4000, so data ending at 3000 give a shift of 1.
  auto brighter = [&](int j) { return transforms::Asinh{c}.forward((u - b) / std::pow(r, j) + b); };
  // At most three earlier generations are tried, however far the brightest bin reaches.
  const int shift = top < brighter(1) ? 0 : top < brighter(2) ? 1 : top < brighter(3) ? 2 : 3;

  GenerationModel stage_b{u, r, b, c, sigma_u, start.intensity_spread};
  if (shift >= 1) {
    // The data reach brighter than the assumed undivided peak: fit with earlier generations
    // too and rebase on the brightest that survives.
    GenerationModel a{(u - b) / std::pow(r, shift) + b, r, b, c, sigma_u, start.intensity_spread};
    // The old generation 0 now has number shift, so the limit grows by shift to keep the dimmest
    // requested generation within reach.
    const auto comps = fit_generations(h, a, spacing_limit(a, generations + static_cast<std::uint64_t>(shift)), peaks,
                                       200, false);
    // The first component is taken as the brightest survivor. If a starts at 4000 with ratio 0.5
    // and the first survivor is generation 1, the new undivided intensity is 2000; with no
    // survivors it stays at 4000.
    const std::uint64_t g_min = comps.empty() ? 0 : comps.front().generation;
    stage_b = {
        (a.undivided_intensity - a.background) * std::pow(a.division_ratio, static_cast<double>(g_min)) + a.background,
        a.division_ratio,
        a.background,
        c,
        a.width_floor,
        a.intensity_spread};
  }
  CandidateFit fit;
  // The limit is computed again because a moved starting intensity changes the gaps. This fit
  // numbers its generations from the rebased peak.
  fit.n = spacing_limit(stage_b, generations);
  fit.components = fit_generations(h, stage_b, fit.n, peaks, 200, true);
  fit.model = stage_b;
  return fit;
}

// ln(max(w, 1e-300)) - ln(sd), the part of a component's log density that does not depend on x.
double log_scale(const GenerationComponent& c) { return std::log(std::max(c.weight, 1e-300)) - std::log(c.sd); }

// Scores a fit on the bins at or above cut; smaller is better. Scores are comparable only if cut
// and ln_n are the same for all candidates.
double bic_of(const CandidateFit& fit, const GenerationHistogram& h, double cut, double ln_n) {
  std::vector<double> mu, scale;
  for (const auto& c : fit.components) {
    mu.push_back(fit.model.position(c.generation));
    scale.push_back(log_scale(c));
  }
  double mass = 0, ll = 0, used = 0;
  for (std::size_t i = 0; i < h.counts.size(); ++i) {
    const double x = h.centre(i);
    if (!(x >= cut)) continue;
    double s = 0;
    for (std::size_t g = 0; g < fit.components.size(); ++g) {
      const auto& c = fit.components[g];
      const double z = (x - mu[g]) / c.sd;
      s += std::exp(scale[g] - 0.5 * (z * z));
    }
    // Empty bins add to the mass too, since density placed where there are no cells has to cost
    // likelihood.
    mass += h.width * s;
    if (h.counts[i] > 0) {
      ll += h.counts[i] * std::log(std::max(s, 1e-300));
      used += h.counts[i];
    }
  }
  // Dividing each density by the mass above the cut makes it integrate to one there, so a model is
  // not penalised for the part of its components below the cut.
  const double ll_norm = ll - used * std::log(std::max(mass, 1e-300));
  const double count = static_cast<double>(fit.components.size());
  const double highest = fit.components.empty() ? 0.0 : static_cast<double>(fit.components.back().generation);
  // A generation missing below the highest one costs ten times as much as a component. Components
  // 0, 1 and 3 give one gap and a factor of 10 + 3 = 13 on ln_n.
  const double gaps = std::max(highest + 1 - count, 0.0);
  return (10 * gaps + count) * ln_n - 2 * ll_norm;
}

// Running mean and sum of squared deviations (Welford's method), which needs no second pass and
// avoids subtracting large sums of squares.
struct Accumulator {
  std::uint64_t count = 0;
  double mean = 0;
  double m2 = 0;
};

}  // namespace

void sort_peaks_desc(std::vector<DetectedPeak>& peaks) {
  std::stable_sort(peaks.begin(), peaks.end(),
                   [](const DetectedPeak& a, const DetectedPeak& b) { return a.position > b.position; });
}

ProliferationResult analyze_proliferation(std::span<const double> values,
                                          std::optional<std::uint64_t> max_generations) {
  ProliferationResult result;
  result.total_events = values.size();
  std::vector<double> x;
  const Extent extent = transform(values, x);
  // Without a finite value the extent is infinite and no histogram can be built, so the default
  // indices are returned.
  if (extent.finite == 0) {
    result.unassigned_events = result.total_events;
    return result;
  }
  const double n_finite = static_cast<double>(extent.finite);

  const GenerationHistogram h = build_histogram(x, extent);
  // In bins: 0.04 / 0.01 = 4 at the normal width. The floor applies once bins are wider than 0.08.
  const double sigma_b = std::max(0.04 / h.width, 0.5);
  const std::vector<double> s = smooth(h, sigma_b);
  const std::vector<DetectedPeak> peaks = detect_peaks(h, s, sigma_b);

  // The undivided peak: the brightest substantial peak, else the highest smoothed bin.
  double x_u = kNaN;
  // x_u starts as NaN, for which the negated comparison is true, so the first peak with enough
  // mass is accepted. Of 100000 finite values a peak needs 500.
  for (const auto& p : peaks)
    if (p.mass >= std::max(0.005 * n_finite, 10.0) && !(p.position <= x_u)) x_u = p.position;
  if (std::isnan(x_u)) x_u = h.centre(static_cast<std::size_t>(std::max_element(s.begin(), s.end()) - s.begin()));
  // The width is measured on the bright side only, because the dim side can overlap the next
  // generation. The walk ends at half height or at the last bin.
  const std::size_t j_u = bin_of(x_u, h);
  std::size_t j_h = j_u;
  while (j_h + 1 < s.size() && !(s[j_h] <= 0.5 * s[j_u])) ++j_h;
  const double hwhm = static_cast<double>(j_h - j_u) * h.width / 1.1774100225154747;
  // Removes the smoothing's own variance, 0.04 squared, and limits the result. Twelve bins of 0.01
  // give 0.12 / 1.1774 = 0.102, and after the correction about 0.094.
  const double sigma_u = std::clamp(std::sqrt(std::max(hwhm * hwhm - 0.0016, 0.0)), 0.04, 0.25);

  std::uint64_t generations = max_generations.value_or(8);
  generations = std::clamp<std::uint64_t>(generations, 1, 20);

  // First model from the undivided peak and the peaks below it.
  GenerationModel first{kCofactor * std::sinh(x_u), 0.5, 0, kCofactor, 0.1, 15};
  std::vector<DetectedPeak> below;
  for (const auto& p : peaks)
    if (p.mass >= std::max(0.001 * n_finite, 10.0) && p.position < x_u - 0.1) below.push_back(p);
  sort_peaks_desc(below);
  if (!below.empty()) {
    // The nearest dimmer peak suggests the ratio. If q is out of range, the peak may be two
    // divisions down, so its root is tried: q = 0.25 gives 0.5. If neither fits, 0.5 remains; q >
    // 0 keeps the root defined for peaks at or below zero.
    const double q = kCofactor * std::sinh(below.front().position) / first.undivided_intensity;
    if (q >= 0.35 && q <= 0.7) {
      first.division_ratio = q;
    } else if (q > 0 && std::sqrt(q) >= 0.35 && std::sqrt(q) <= 0.7) {
      first.division_ratio = std::sqrt(q);
    }
  }
  std::vector<PeakObservation> observations{{0, x_u, 1.0}};
  for (const auto& p : below) {
    std::uint64_t best = 1;
    for (std::uint64_t g = 2; g <= 19; ++g)
      if (std::abs(first.position(g) - p.position) < std::abs(first.position(best) - p.position)) best = g;
    // The smaller of the gaps to both neighbouring generations. best is at least 1, so best - 1
    // cannot wrap around.
    const double d = std::min(first.position(best) - first.position(best + 1),
                              first.position(best - 1) - first.position(best));
    const bool taken = std::any_of(observations.begin(), observations.end(),
                                   [&](const PeakObservation& o) { return o.generation == best; });
    // A peak counts only within 30% of that gap, so one halfway between two generations is
    // ignored. Peaks come brightest first, and the first to claim a generation keeps it.
    if (0.3 * d > std::abs(p.position - first.position(best)) && !taken)
      observations.push_back({best, p.position, 1.0});
  }
  // The undivided peak alone says nothing about the spacing, so the model is adjusted only when
  // another peak was matched.
  if (observations.size() > 1) peak_model_step(first, observations, 1);

  // Candidate models: the fitted first model and fixed ratios not already covered.
  std::vector<GenerationModel> starts{
      {first.undivided_intensity, first.division_ratio, first.background, kCofactor, 0.1, 15}};
  for (double ratio : {0.5, 0.4, 0.45, 0.55, 0.6, 0.65}) {
    // A fitted ratio of 0.51 covers 0.5, while 0.55 is still tried. The fixed ratios are 0.05
    // apart and never cover one another.
    const bool covered = std::any_of(starts.begin(), starts.end(), [&](const GenerationModel& m) {
      return std::abs(m.division_ratio - ratio) <= 0.02;
    });
    if (!covered) starts.push_back({first.undivided_intensity, ratio, 0, kCofactor, 0.1, 15});
  }
  std::vector<CandidateFit> fits;
  for (const auto& start : starts) fits.push_back(fit_candidate(h, start, peaks, sigma_u, generations));

  // The candidate with the smallest penalised likelihood over the bins all of them model.
  double common_cut = -kInf;
  // The highest cut of all candidates is used, so each is scored on the same bins. A candidate
  // with a lower cut would otherwise be judged on more data.
  for (const auto& f : fits) common_cut = std::max(common_cut, range_cut(f.model, f.n, f.components));
  double n_cut = 0;
  for (std::size_t i = 0; i < h.counts.size(); ++i)
    if (h.centre(i) >= common_cut) n_cut += h.counts[i];
  const double ln_n = std::log(std::max(n_cut, 1.0));
  std::size_t winner = 0;
  double best_bic = bic_of(fits[0], h, common_cut, ln_n);
  for (std::size_t i = 1; i < fits.size(); ++i) {
    const double bic = bic_of(fits[i], h, common_cut, ln_n);
    // The strict comparison keeps the earlier candidate on a tie, which favours the model derived
    // from the peaks.
    if (bic < best_bic) {
      best_bic = bic;
      winner = i;
    }
  }
  const CandidateFit& fit = fits[winner];
  // The winner's own cut can be lower than the common one, so cells left out of the comparison may
  // still be assigned.
  const double cut = range_cut(fit.model, fit.n, fit.components);
  const std::size_t k = fit.components.size();

  // Assignment: each cell's component is found in parallel, the per-generation sums are then
  // accumulated in input order. Every model uses the cofactor 150, so the positions x of the
  // histogram serve.
  constexpr std::uint8_t kUnassigned = 0xFF;
  std::vector<double> mu(k), scale(k), variance(k);
  for (std::size_t g = 0; g < k; ++g) {
    const GenerationComponent& c = fit.components[g];
    mu[g] = fit.model.position(c.generation);
    scale[g] = log_scale(c);
    variance[g] = c.sd * c.sd;
  }
  // Comparing log densities picks the same component as comparing densities, but does not
  // underflow to zero far from the means.
  auto score = [&](std::size_t g, double x) {
    const double z = x - mu[g];
    return scale[g] - 0.5 * (z * z) / variance[g];
  };
  std::vector<std::uint8_t> assignment(values.size());
  parallel::for_chunks(values.size(), parallel::chunk_size(values.size()),
                       [&](unsigned, std::size_t begin, std::size_t end) {
                         for (std::size_t i = begin; i < end; ++i) {
                           const double xi = x[i];
                           if (!std::isfinite(xi) || xi < cut || k == 0) {
                             assignment[i] = kUnassigned;
                             continue;
                           }
                           std::size_t best = 0;
                           double best_score = score(0, xi);
                           for (std::size_t g = 1; g < k; ++g) {
                             const double sg = score(g, xi);
                             if (sg > best_score) {
                               best_score = sg;
                               best = g;
                             }
                           }
                           assignment[i] = static_cast<std::uint8_t>(best);
                         }
                       });
  std::vector<Accumulator> acc(k);
  // This pass is serial because rounding in the running sums depends on the order; the result is
  // then the same for any number of workers.
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (assignment[i] == kUnassigned) {
      ++result.unassigned_events;
      continue;
    }
    Accumulator& a = acc[assignment[i]];
    ++a.count;
    // Uses the linear value, not x. The second factor must be taken after the mean has moved: 2
    // then 4 give mean 3 and m2 = 2 * (4 - 3) = 2, a sample variance of 2.
    const double delta = values[i] - a.mean;
    a.mean += delta / static_cast<double>(a.count);
    a.m2 += delta * (values[i] - a.mean);
  }

  const double total = static_cast<double>(result.total_events);
  double p_all = 0, p_divided = 0, weighted = 0, cells = 0, cells_divided = 0;
  for (std::size_t g = 0; g < k; ++g) {
    if (acc[g].count == 0) continue;
    const std::uint64_t number = fit.components[g].generation;
    GenerationRow row;
    row.number = number;
    row.mean_intensity = acc[g].mean;
    row.std_dev = acc[g].count > 1 ? std::sqrt(acc[g].m2 / static_cast<double>(acc[g].count - 1)) : kNaN;
    row.peak_intensity = fit.model.intensity(number);
    row.event_count = acc[g].count;
    row.fraction = static_cast<double>(acc[g].count) / total;
    // Each division doubles the cells, so 800 cells in generation 3 come from 100 original ones.
    row.precursors = static_cast<double>(acc[g].count) / std::pow(2.0, static_cast<double>(number));
    result.generations.push_back(row);
    p_all += row.precursors;
    cells += static_cast<double>(row.event_count);
    if (number >= 1) {
      p_divided += row.precursors;
      weighted += static_cast<double>(number) * row.precursors;
      cells_divided += static_cast<double>(row.event_count);
    }
  }
  // With 100 cells in generation 0 and 400 in generation 2, there are 100 + 100 precursors and
  // weighted is 200. That gives a division index of 1, 50% divided, an expansion index of 2.5, a
  // proliferation index of 2 and a replication index of 4. The last two stay absent when no cell
  // has divided.
  if (p_all > 0) {
    result.division_index = weighted / p_all;
    result.percent_divided = 100 * p_divided / p_all;
    result.expansion_index = cells / p_all;
    result.precursor_count = p_all;
    if (p_divided > 0) {
      result.proliferation_index = weighted / p_divided;
      result.replication_index = cells_divided / p_divided;
    }
  }
  // A ratio describes the distance between generations, so it is reported only when at least two
  // hold cells.
  if (result.generations.size() >= 2) result.peak_ratio = fit.model.division_ratio;
  result.generations_modelled = fit.n;
  return result;
}

nlohmann::json to_json(const ProliferationResult& r) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& g : r.generations) {
    // std_dev can be NaN here; the library keeps it as a number in memory and writes null when the
    // object is serialised.
    rows.push_back({{"number", g.number},
                    {"mean_intensity", g.mean_intensity},
                    {"std_dev", g.std_dev},
                    {"peak_intensity", g.peak_intensity},
                    {"event_count", g.event_count},
                    {"fraction", g.fraction},
                    {"precursors", g.precursors}});
  }
  nlohmann::json j;
  j["generations"] = std::move(rows);
  j["division_index"] = r.division_index;
  j["proliferation_index"] = json::value_or_null<json::Json>(r.proliferation_index);
  j["percent_divided"] = r.percent_divided;
  j["expansion_index"] = r.expansion_index;
  j["replication_index"] = json::value_or_null<json::Json>(r.replication_index);
  j["precursor_count"] = r.precursor_count;
  j["peak_ratio"] = json::value_or_null<json::Json>(r.peak_ratio);
  j["total_events"] = r.total_events;
  j["unassigned_events"] = r.unassigned_events;
  j["generations_modelled"] = r.generations_modelled;
  return j;
}

}  // namespace morvantix::analysis::proliferation
