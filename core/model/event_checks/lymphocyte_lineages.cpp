/*
 * Tallies, over the sampled cells, how many called lymphocytes fall in a T, B or NK population,
 * and places the NK-T cells' CD3 median on a scale from the B cells' median to the other T cells'.
 * Both functions return early with measured still false when an input is missing or a group is too
 * small, which keeps fires() false whatever else was filled in. They only measure: the thresholds
 * are applied in the result types' fires().
 */
#include "core/model/event_checks/lymphocyte_lineages.hpp"

#include <array>
#include <cstddef>
#include <string_view>

#include "core/model/event_checks/sampled_cells.hpp"
#include "core/model/event_checks/viability_split.hpp"

namespace morvantix::model::competence::detail {

LymphocyteLineages lymphocyte_lineages(const SampledCells& cells, const ViabilitySplit& viability) {
  static constexpr std::array<std::string_view, 5> kLineages = {"CD4-T", "CD8-T", "NK-T", "B-cell", "NK"};
  LymphocyteLineages out;
  const Flags* lymphocytes = cells.population(kLymphocytes);
  const auto lineages = cells.any_of(kLineages);
  // Where the dye does not bear out the model's dead call, the cells it calls dead may be living
  // lymphocytes, out of its lineages only because they are out of Live.
  if (lymphocytes == nullptr || !lineages || cells.population("CD4-T") == nullptr ||
      cells.population("CD8-T") == nullptr || viability.fires()) {
    return out;
  }
  for (const std::string_view name : kLineages) {
    if (cells.population(name) != nullptr) out.lineages.emplace_back(name);
  }
  const Flags* live = cells.population(kLive);
  std::size_t all = 0, in = 0, living = 0, living_in = 0;
  for (std::size_t k = 0; k < cells.count(); ++k) {
    if (!(*lymphocytes)[k]) continue;
    // Counted only among lymphocytes, so in never exceeds all and the unsigned all - in below
    // cannot wrap.
    ++all;
    in += (*lineages)[k];
    if (live != nullptr && (*live)[k]) {
      ++living;
      living_in += (*lineages)[k];
    }
  }
  if (all < kEventCheckCells) return out;
  if (live != nullptr) {
    // Live answered with too few lymphocytes in it: its living lymphocytes are not measured.
    if (living < kEventCheckCells) return out;
    out.live_read = true;
    out.live_share = static_cast<double>(living_in) / static_cast<double>(living);
  }
  out.measured = true;
  out.share = static_cast<double>(in) / static_cast<double>(all);
  out.none_share = cells.share(all - in);
  return out;
}

NkTOnCd3 nk_t_on_cd3(const SampledCells& cells) {
  NkTOnCd3 out;
  const Values* cd3 = cells.scaled("CD3");
  const Flags* nk_t = cells.population("NK-T");
  const Flags* b = cells.population("B-cell");
  auto t = cells.any_of(kTCells);
  if (cd3 == nullptr || nk_t == nullptr || b == nullptr || !t) return out;
  // A cell in both NK-T and another T population counts as NK-T only; otherwise the NK-T cells
  // would pull the median they are compared with towards their own.
  for (std::size_t k = 0; k < cells.count(); ++k) (*t)[k] = (*t)[k] && !(*nk_t)[k];
  const Values on_nk_t = sorted_where(*cd3, *nk_t), on_b = sorted_where(*cd3, *b), on_t = sorted_where(*cd3, *t);
  if (on_nk_t.size() < kEventCheckCells || on_b.size() < kEventCheckCells || on_t.size() < kEventCheckCells) {
    return out;
  }
  const double negative = quantile(on_b, 0.5), positive = quantile(on_t, 0.5);
  // Written negated so that equal medians and NaN return too; the division below then has a
  // divisor above zero.
  if (!(positive > negative)) return out;
  out.measured = true;
  // With medians of 1 for B cells, 5 for T cells and 2 for NK-T, the position is 0.25; it may also
  // fall below 0 or above 1.
  out.position = (quantile(on_nk_t, 0.5) - negative) / (positive - negative);
  out.share = cells.share(on_nk_t.size());
  return out;
}

}  // namespace morvantix::model::competence::detail
