#include "core/model/event_checks/dead_cells.hpp"

#include <cstddef>

#include "core/model/event_checks/density.hpp"
#include "core/model/event_checks/sampled_cells.hpp"
#include "core/model/event_checks/viability_split.hpp"

namespace morvantix::model::competence::detail {

UpperHalf upper_half(const Values& sorted) {
  const double upper = quantile(sorted, 0.75), top = quantile(sorted, 0.9);
  const double sigma = (top - upper) / (1.2816 - 0.6745);
  return {upper - 0.6745 * sigma, sigma};
}

Flags not_smaller(const SampledCells& cells, const Flags& own, double spreads) {
  const Values* logs = cells.log_area();
  if (logs == nullptr) return Flags(cells.count(), 1);
  const Values mine = sorted_where(*logs, own);
  Flags out(cells.count(), 1);
  if (mine.size() < kEventCheckCells) return out;
  const UpperHalf living = upper_half(mine);
  const double lowest = living.centre - spreads * living.spread;
  for (std::size_t k = 0; k < cells.count(); ++k) out[k] = (*logs)[k] >= lowest;
  return out;
}

std::optional<double> own_dead_level(const SampledCells& cells, const Flags& counted, const Flags& own,
                                     const ViabilitySplit& viability) {
  const Values& dye = *cells.scaled("VIABILITY");
  const Flags* lymphocytes = cells.population(kLymphocytes);
  const Flags* live = cells.population(kLive);
  const Flags larger = not_smaller(cells, own);
  Flags living_lymphocytes(cells.count()), living(cells.count());
  for (std::size_t k = 0; k < cells.count(); ++k) {
    living_lymphocytes[k] = (*lymphocytes)[k] & (*live)[k];
    living[k] = counted[k] & larger[k];
  }
  const Values reference = sorted_where(dye, living_lymphocytes), mine = sorted_where(dye, living);
  if (reference.size() < kEventCheckCells || mine.size() < kEventCheckCells) return std::nullopt;
  // The spread of the lower half (the median less the lower quartile, over 0.6745 for a normal):
  // dead cells, above, do not widen it.
  const auto lower_spread = [](const Values& v) { return (quantile(v, 0.5) - quantile(v, 0.25)) / 0.6745; };
  const double reference_spread = lower_spread(reference), my_spread = lower_spread(mine);
  if (!(reference_spread > 0) || !(my_spread > 0)) return std::nullopt;
  const double spreads = (viability.valley - quantile(reference, 0.5)) / reference_spread;
  double level = quantile(mine, 0.5) + spreads * my_spread;
  // Where the lineage's own cells split on the dye, their dead lie above that valley. A valley
  // below the lymphocytes' parts living cells that glow apart (CD16-bright NK cells from the
  // CD56-bright ones): dead cells glow at least as much as dead lymphocytes.
  if (const auto valley = valley_level(dye, counted); valley && *valley > viability.valley && *valley < level) {
    level = *valley;
  }
  if (!(level > viability.valley)) return std::nullopt;
  return level;
}

DeadCells dead_cells_by(const ViabilitySplit& v) {
  if (v.splits()) return DeadCells::ByDye;
  if (!v.read) return DeadCells::ByScatterNoDye;
  if (!v.called) return DeadCells::ByScatterNoCall;
  if (!v.measured) return DeadCells::ByScatterTooFew;
  switch (v.peaks) {
    case DyePeaks::Split: return DeadCells::ByScatterElsewhere;
    case DyePeaks::Two: return DeadCells::ByScatterNoSplit;
    case DyePeaks::One: break;
  }
  return DeadCells::ByScatterNoDead;
}

}  // namespace morvantix::model::competence::detail
