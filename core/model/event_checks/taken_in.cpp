/*
 * Counts the sampled cells that a called population holds but that look like something else. One
 * pass sorts the called monocytes by side scatter and CD14. The other takes the per-cell widths
 * from relative_widths and counts the wide events in each answered population. An input that is
 * missing gives an unmeasured or empty result, not an error, and the limits are applied by the
 * result types.
 */
#include "core/model/event_checks/taken_in.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "core/model/event_checks/marker_levels.hpp"
#include "core/model/event_checks/sampled_cells.hpp"
#include "core/model/event_checks/scatter_bands.hpp"

namespace morvantix::model::competence::detail {

TakenIn monocytes_taken_in(const SampledCells& cells, const std::optional<Flags>& monocyte_levels) {
  TakenIn out;
  const Flags* monocytes = cells.population("Monocyte");
  const Values* side = cells.units("SSC-A");
  const auto& band = cells.monocytes_scatter();
  if (monocytes == nullptr || side == nullptr || !band) return out;
  const Values* cd14 = cells.scaled("CD14");
  auto negative = cells.quantile_of("CD14", true, kLymphocyteCells, kOwnTopQuantile);
  // Lymphocytes that glow on CD14 (leukaemic B cells, a stain spilling into it) reach up among the
  // monocytes: where the stain splits the sample's cells below their top, no cell above that
  // valley is dim on it.
  if (const auto& split = cells.stain_split("CD14"); negative && split && *split < *negative) negative = *split;
  std::size_t above = 0, below = 0, dim = 0;
  for (std::size_t k = 0; k < cells.count(); ++k) {
    if (!(*monocytes)[k]) continue;
    // The branches exclude each other, so a cell adds to at most one count, and together() can sum
    // the upper and dim shares. A cell exactly on a bound is inside the band.
    if ((*side)[k] > band->top) {
      ++above;
    } else if ((*side)[k] < band->low) {
      ++below;
    } else if (negative && (*cd14)[k] <= *negative && !(monocyte_levels && (*monocyte_levels)[k])) {
      ++dim;
    }
  }
  out.measured = true;
  out.granulocyte_bound = band->granulocyte_bound;
  out.share = cells.share(above);
  out.below_share = cells.share(below);
  out.dim_measured = negative.has_value();
  out.dim_share = cells.share(dim);
  return out;
}

std::optional<Values> relative_widths(const SampledCells& cells) {
  const Values* area = cells.units("FSC-A");
  const Values* height = cells.units("FSC-H");
  if (!area || !height) return std::nullopt;
  Values ratio(cells.count());
  // The floor of 1 keeps a zero or negative height from dividing by zero or flipping the ratio's
  // sign.
  for (std::size_t k = 0; k < cells.count(); ++k) ratio[k] = (*area)[k] / std::max((*height)[k], 1.0);
  const Flags* lymphocytes = cells.population(kLymphocytes);
  Values reference = lymphocytes != nullptr ? sorted_where(ratio, *lymphocytes) : Values{};
  if (reference.size() < kEventCheckCells) reference = sorted_where(ratio, Flags(cells.count(), 1));
  const double median = quantile(reference, 0.5);
  // Written as a negation so that a NaN median is refused too.
  if (!(median > 0)) return std::nullopt;
  for (double& r : ratio) r /= median;
  return ratio;
}

std::vector<DoubletsTakenIn> doublets_taken_in(const SampledCells& cells, const std::optional<Values>& widths) {
  std::vector<DoubletsTakenIn> out;
  if (!widths) return out;
  for (const std::string& name : cells.answered()) {
    const Flags& p = *cells.population(name);
    std::size_t doublets = 0;
    for (std::size_t k = 0; k < cells.count(); ++k) doublets += p[k] && (*widths)[k] > kSingletRatio;
    DoubletsTakenIn d{name, cells.share(doublets), {}};
    const std::size_t size = count_of(p);
    for (const std::string& other : cells.answered()) {
      // With no cells, none lie outside, so an empty population would count as within all the
      // others.
      if (other == name || size == 0) continue;
      const Flags& q = *cells.population(other);
      std::size_t outside = 0;
      for (std::size_t k = 0; k < cells.count(); ++k) outside += p[k] && !q[k];
      // Of 200 cells, 2 may lie outside and 3 may not. Two populations with nearly the same cells
      // list each other.
      if (static_cast<double>(outside) <= kWithinShare * static_cast<double>(size)) d.within.push_back(other);
    }
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace morvantix::model::competence::detail
