#include "core/model/event_checks/viability_split.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/model/event_checks/density.hpp"
#include "core/model/event_checks/sampled_cells.hpp"

namespace morvantix::model::competence::detail {

namespace {

// The split of the living lymphocytes from the dead on the viability dye: the lowest point of the
// smoothed density between the two, over the lower of its heights at their ends, and where it lies.
struct DyeSplit {
  double dip = 1;
  double valley = 0;
};

// Where the cells called dead form a peak of their own on the dye: the split between it and the
// living cells' peak. Each peak is the highest point within its cells' middle half; the dead
// cells' is their own where the density falls below kPeakDip of the lower of the two heights, and
// by more than kPeakNoise times its counting noise, on the way to the living cells'. The density
// is read over a range that holds the dead cells whole: a few dead cells may lie above the
// lymphocytes' 99.5th percentile, where the density the split is first read on ends.
std::optional<DyeSplit> dead_cells_peak(const Values& lymphocytes, const Values& living, const Values& dead) {
  const double low = std::min(quantile(lymphocytes, 0.005), quantile(dead, 0.005));
  const double high = std::max(quantile(lymphocytes, 0.995), quantile(dead, 0.995));
  const auto density = smoothed_density(lymphocytes, low, high);
  if (!density) return std::nullopt;
  const std::vector<double>& h = density->heights;
  const auto peak_of = [&](const Values& group) {
    std::size_t top = density->bin_of(quantile(group, 0.25));
    for (std::size_t i = top; i <= density->bin_of(quantile(group, 0.75)); ++i) {
      if (h[i] > h[top]) top = i;
    }
    return top;
  };
  const std::size_t alive = peak_of(living), dying = peak_of(dead);
  const auto from = h.begin() + static_cast<std::ptrdiff_t>(std::min(alive, dying));
  const auto to = h.begin() + static_cast<std::ptrdiff_t>(std::max(alive, dying)) + 1;
  const auto lowest = std::min_element(from, to);
  const double lower = std::min(h[alive], h[dying]);
  const double noise = kPeakNoise * std::sqrt(h[dying] * density->kernel_square);
  if (!(*lowest < kPeakDip * lower) || !(h[dying] - *lowest > noise)) return std::nullopt;
  return DyeSplit{*lowest / lower, density->centre(static_cast<std::size_t>(lowest - h.begin()))};
}

// The split between the living cells' median and the dead cells' upper quartile; none where the
// two lie in one bin or neighbouring ones.
std::optional<DyeSplit> dip_to_dead_cells(const Density& density, const Values& living, const Values& dead) {
  const std::size_t a = density.bin_of(quantile(living, 0.5));
  const std::size_t b = density.bin_of(quantile(dead, kViabilityDeadQuantile));
  const std::size_t from = std::min(a, b), to = std::max(a, b);
  if (to - from < 2) return std::nullopt;
  std::size_t lowest = from;
  for (std::size_t i = from; i <= to; ++i) {
    if (density.heights[i] < density.heights[lowest]) lowest = i;
  }
  const double reference = std::min(density.heights[from], density.heights[to]);
  if (!(reference > 0)) return std::nullopt;
  return DyeSplit{density.heights[lowest] / reference, density.centre(lowest)};
}

}  // namespace

ViabilitySplit viability_split(const SampledCells& cells) {
  ViabilitySplit out;
  const Flags* lymphocytes = cells.population(kLymphocytes);
  const Flags* live = cells.population(kLive);
  const PanelChannel* channel = cells.channel("VIABILITY");
  out.read = channel != nullptr;
  if (lymphocytes == nullptr || live == nullptr || channel == nullptr) return out;
  const Values& v = *cells.scaled("VIABILITY");
  Flags called_live(cells.count()), called_dead(cells.count());
  for (std::size_t k = 0; k < cells.count(); ++k) {
    called_live[k] = (*lymphocytes)[k] & (*live)[k];
    called_dead[k] = (*lymphocytes)[k] & !(*live)[k];
  }
  out.called = true;
  out.channel = channel->name;
  out.dead_cells = count_of(called_dead);
  out.dead_share = cells.share(out.dead_cells);
  const Values living = sorted_where(v, called_live), dead = sorted_where(v, called_dead);
  if (living.size() < kEventCheckCells || dead.size() < kEventCheckCells) return out;
  out.measured = true;
  const Values values = sorted_where(v, *lymphocytes);
  const auto density = smoothed_density(values);
  if (!density) return out;  // every value alike: one peak
  const Peaks own = peaks_of(*density);
  out.peaks = own.valley ? DyePeaks::Split : own.count >= 2 ? DyePeaks::Two : DyePeaks::One;
  if (const auto split = dip_to_dead_cells(*density, living, dead)) {
    out.dip = split->dip;
    out.valley = split->valley;
  }
  // Where that finds no split, a few dead cells may still form a peak of their own, too low to
  // count among the lymphocytes' peaks and partly beyond the density's end: the split is read
  // between that peak and the living cells'.
  if (out.dip >= kViabilityDipLimit) {
    if (const auto peak = dead_cells_peak(values, living, dead)) {
      out.dead_peak = true;
      if (out.peaks == DyePeaks::One) out.peaks = DyePeaks::Two;
      if (peak->dip < out.dip) {
        out.dip = peak->dip;
        out.valley = peak->valley;
      }
    }
  }
  return out;
}

}  // namespace morvantix::model::competence::detail
