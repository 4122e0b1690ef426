/*
 * Turns values into bin counts, smooths them, and finds peaks and the lowest bin of a range, each
 * step passing on a plain list indexed by bin. Both histograms place a value by the same formula,
 * so sorted input gives equal counts through either. Smoothing keeps the length, so peak and
 * minimum indices still refer to histogram bins. No state is shared between calls.
 */
#include "core/proposers/density_profile.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/common/sort_values.hpp"

namespace morvantix::proposers {

std::vector<double> density_histogram(std::span<const double> values, double lo, double hi, std::size_t bins) {
  std::vector<double> counts(bins, 0.0);
  if (!(lo < hi) || bins == 0) return counts;
  const double width = (hi - lo) / static_cast<double>(bins);
  for (const double v : values) {
    // Written as a negation so that NaN, which fails both comparisons, is skipped before the cast
    // to an index.
    if (!(v >= lo && v <= hi)) continue;
    // The clamp is for v == hi: with lo 0, hi 10 and 5 bins, 10 / 2 gives 5, which becomes bin 4.
    counts[std::min(static_cast<std::size_t>((v - lo) / width), bins - 1)] += 1;
  }
  return counts;
}

std::vector<double> sorted_density_histogram(std::span<const double> sorted, double lo, double hi, std::size_t bins) {
  std::vector<double> counts(bins, 0.0);
  if (!(lo < hi) || bins == 0) return counts;
  const double width = (hi - lo) / static_cast<double>(bins);
  const auto first = std::lower_bound(sorted.begin(), sorted.end(), lo);
  const auto last = std::upper_bound(first, sorted.end(), hi);
  auto bin = [&](double v) { return std::min(static_cast<std::size_t>((v - lo) / width), bins - 1); };
  auto begin = first;
  for (std::size_t b = 0; b < bins && begin != last; ++b) {
    // Bisection works because bin() never decreases along ascending values.
    const auto end = std::partition_point(begin, last, [&](double v) { return bin(v) <= b; });
    counts[b] = static_cast<double>(end - begin);
    begin = end;
  }
  return counts;
}

std::vector<double> smooth_gaussian(std::span<const double> counts, double bandwidth) {
  if (!(bandwidth > 0)) return {counts.begin(), counts.end()};
  const auto r = static_cast<std::ptrdiff_t>(std::ceil(3 * bandwidth));
  std::vector<double> kernel(static_cast<std::size_t>(2 * r + 1));
  for (std::ptrdiff_t k = -r; k <= r; ++k) {
    kernel[static_cast<std::size_t>(k + r)] = std::exp(-static_cast<double>(k * k) / (2 * bandwidth * bandwidth));
  }
  const auto n = static_cast<std::ptrdiff_t>(counts.size());
  std::vector<double> out(counts.size(), 0.0);
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    double sum = 0, weight = 0;
    // Starting at -i keeps i + k from going negative; dividing by the weight actually used keeps a
    // flat profile flat up to its ends.
    for (std::ptrdiff_t k = std::max(-r, -i); k <= r && i + k < n; ++k) {
      const double w = kernel[static_cast<std::size_t>(k + r)];
      sum += counts[static_cast<std::size_t>(i + k)] * w;
      weight += w;
    }
    out[static_cast<std::size_t>(i)] = weight > 0 ? sum / weight : 0;
  }
  return out;
}

std::vector<std::size_t> find_density_peaks(std::span<const double> d, double fraction) {
  double highest = -std::numeric_limits<double>::infinity();
  for (const double v : d) {
    if (!std::isnan(v)) highest = std::max(highest, v);
  }
  std::vector<std::size_t> peaks;
  if (!(highest > 0)) return peaks;
  const double level = fraction * highest;
  const std::size_t n = d.size();
  for (std::size_t i = 0; i < n; ++i) {
    bool peak;
    if (i == 0) {
      peak = n == 1 ? d[0] >= level : d[0] > d[1] && d[0] >= level;
    } else {
      // A flat top yields its last index: 1, 3, 3, 1 gives 2.
      peak = d[i] >= d[i - 1] && (i + 1 == n || d[i] > d[i + 1]) && d[i] >= level;
    }
    if (peak) peaks.push_back(i);
  }
  // Each removal creates a new neighbouring pair, so the scan restarts until no pair merges.
  for (bool removed = true; removed;) {
    removed = false;
    for (std::size_t k = 0; k + 1 < peaks.size(); ++k) {
      const std::size_t p = peaks[k], r = peaks[k + 1];
      const double dip = *std::min_element(d.begin() + static_cast<std::ptrdiff_t>(p),
                                           d.begin() + static_cast<std::ptrdiff_t>(r) + 1);
      // Peaks 10 and 6 with a dip of 5 merge, as 5 >= 4.8, and the 6 goes; equal heights keep the
      // left one.
      if (dip >= 0.8 * std::min(d[p], d[r])) {
        peaks.erase(peaks.begin() + static_cast<std::ptrdiff_t>(d[p] < d[r] ? k : k + 1));
        removed = true;
        break;
      }
    }
  }
  return peaks;
}

std::size_t argmin_in_range(std::span<const double> d, std::size_t first, std::size_t last) {
  if (first >= last) return first;
  std::size_t best = first;
  // last may lie past the end, but first must be a valid index here.
  for (std::size_t i = first + 1; i <= last && i < d.size(); ++i) {
    if (NanLastLess{}(d[i], d[best])) best = i;
  }
  return best;
}

}  // namespace morvantix::proposers
