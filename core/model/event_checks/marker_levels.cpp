/*
 * Derives cut-offs on one marker from the sorted values of two groups of cells, the population's
 * and those it is compared with. Both functions give no level when the population's own group is
 * under kEventCheckCells; too few cells to compare with also stops the positive level, while the
 * negative one falls back on its own cells' top.
 */
#include "core/model/event_checks/marker_levels.hpp"

#include <algorithm>
#include <cstddef>
#include <span>

#include "core/model/event_checks/sample_scale.hpp"

namespace morvantix::model::competence::detail {

std::optional<MarkerLevel> positive_level(const Values& values, const Flags& in) {
  const Values inside = sorted_where(values, in), outside = sorted_where(values, in, false);
  if (inside.size() < kEventCheckCells || outside.size() < kEventCheckCells) return std::nullopt;
  const double median = quantile(inside, 0.5), low = quantile(inside, kPositiveQuantile);
  const double others = quantile(outside, 0.5);
  const bool apart = median - others > others - quantile(outside, kOneSpreadBelow);
  double level = std::max(low, (median + others) / 2);
  for (int step = 0; step < 32; ++step) {
    const auto below = static_cast<std::size_t>(std::lower_bound(outside.begin(), outside.end(), level) -
                                                outside.begin());
    // With too few cells below the level, their median would be noise, so the last level stands.
    if (below < kEventCheckCells) break;
    // With median 10, low 7 and a level of 8, cells below 8 centred on 2 give max(7, 6) = 7, and
    // low stops any further fall.
    const double next = std::max(low, (median + quantile(std::span(outside).first(below), 0.5)) / 2);
    if (!(next < level)) break;
    level = next;
  }
  return MarkerLevel{level, false, apart};
}

std::optional<double> negative_level(const Values& values, const Flags& own, const std::optional<Flags>& positive) {
  const Values mine = sorted_where(values, own);
  if (mine.size() < kEventCheckCells) return std::nullopt;
  if (positive) {
    Flags others(own.size());
    // Cells in both groups count as own, so they do not draw the midpoint towards the population.
    for (std::size_t k = 0; k < own.size(); ++k) others[k] = (*positive)[k] & !own[k];
    const Values theirs = sorted_where(values, others);
    if (theirs.size() >= kEventCheckCells) return (quantile(mine, 0.5) + quantile(theirs, 0.5)) / 2;
  }
  return quantile(mine, kOwnTopQuantile);
}

}  // namespace morvantix::model::competence::detail
