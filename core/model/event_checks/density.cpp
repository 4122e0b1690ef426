/*
 * Turns a sample of values into a smoothed histogram and looks for the valley that parts its two
 * uppermost peaks. Values are binned and blurred with a normal kernel, peaks that stand out from
 * dips and counting noise are kept, and the lowest bin between the last two gives the level.
 * valley_level runs the whole chain and returns none when there is no range, no second peak or too
 * shallow a dip.
 */
#include "core/model/event_checks/density.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace morvantix::model::competence::detail {

std::optional<Density> smoothed_density(const Values& sorted, double low, double high) {
  // The negated test also turns away NaN bounds; equal bounds would give bins of zero width.
  if (!(high > low)) return std::nullopt;
  const std::size_t bins = kViabilityBins;
  Density d{low, (high - low) / static_cast<double>(bins), std::vector<double>(bins, 0.0)};
  std::vector<double> counts(bins, 0.0);
  for (const double v : sorted) {
    if (v < low || v > high) continue;
    // A value equal to high would index one past the end, so it goes into the last bin.
    const auto i = std::min(static_cast<std::size_t>((v - low) / d.width), bins - 1);
    counts[i] += 1;
  }
  const int reach = static_cast<int>(4 * kViabilityBandwidth);
  std::vector<double> kernel;
  double total = 0;
  for (int j = -reach; j <= reach; ++j) {
    kernel.push_back(std::exp(-0.5 * (j / kViabilityBandwidth) * (j / kViabilityBandwidth)));
    total += kernel.back();
  }
  for (double& w : kernel) {
    w /= total;
    // Sum of squared weights: independent counts near h give a smoothed height whose variance is
    // about h times this.
    d.kernel_square += w * w;
  }
  for (std::size_t i = 0; i < bins; ++i) {
    double sum = 0;
    for (int j = -reach; j <= reach; ++j) {
      const auto at = static_cast<std::ptrdiff_t>(i) + j;
      if (at >= 0 && at < static_cast<std::ptrdiff_t>(bins)) sum += counts[at] * kernel[j + reach];
    }
    d.heights[i] = sum;
  }
  return d;
}

std::optional<Density> smoothed_density(const Values& sorted) {
  // Cutting 0.5 % off each end keeps a few outliers from stretching the bins.
  return smoothed_density(sorted, quantile(sorted, 0.005), quantile(sorted, 0.995));
}

Peaks peaks_of(const Density& density) {
  const std::vector<double>& h = density.heights;
  const double highest = *std::max_element(h.begin(), h.end());
  const auto stands_out = [&](std::size_t i) {
    // The lowest point on the way to the first higher point on each side (none: the end counts).
    double left = h[i], right = h[i];
    bool higher_left = false, higher_right = false;
    for (std::size_t j = i; j-- > 0;) {
      if (h[j] > h[i]) {
        higher_left = true;
        break;
      }
      left = std::min(left, h[j]);
    }
    for (std::size_t j = i + 1; j < h.size(); ++j) {
      if (h[j] > h[i]) {
        higher_right = true;
        break;
      }
      right = std::min(right, h[j]);
    }
    // The stricter bound wins. With a height of 100 and kernel_square of 0.04, one noise unit is
    // sqrt(4) = 2.
    const double limit = std::min(kPeakDip * h[i], h[i] - kPeakNoise * std::sqrt(h[i] * density.kernel_square));
    return (!higher_left || left < limit) && (!higher_right || right < limit);
  };
  std::vector<std::size_t> peaks;
  for (std::size_t i = 0; i < h.size(); ++i) {
    // A flat top counts once, at its first bin: in 3, 5, 5, 2 only the first 5 both rises and
    // holds.
    const bool rises = i == 0 || h[i] > h[i - 1], holds = i + 1 == h.size() || h[i] >= h[i + 1];
    if (rises && holds && h[i] >= kValleyPeak * highest && stands_out(i)) peaks.push_back(i);
  }
  Peaks out{peaks.size(), std::nullopt};
  if (peaks.size() < 2) return out;
  // Peaks were gathered in ascending order, so these are the two at the highest values, not the
  // two tallest.
  const std::size_t a = peaks[peaks.size() - 2], b = peaks.back();
  const std::size_t lowest = static_cast<std::size_t>(std::min_element(h.begin() + a, h.begin() + b + 1) - h.begin());
  if (h[lowest] < kValleyDip * std::min(h[a], h[b])) out.valley = density.centre(lowest);
  return out;
}

std::optional<double> valley_level(const Values& values, const std::optional<Flags>& in) {
  const auto density = smoothed_density(sorted_where(values, in ? *in : Flags(values.size(), 1)));
  if (!density) return std::nullopt;
  return peaks_of(*density).valley;
}

}  // namespace morvantix::model::competence::detail
