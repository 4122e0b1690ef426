/*
 * Measures how far a T cell subset stands above the other T cells on a marker: the difference of
 * the two medians over the sum of the two spreads. Medians of 4.0 and 2.5 with spreads of 0.4 and
 * 0.6 give 1.5; a dimmer subset gives a negative figure.
 */
#include "core/model/event_checks/t_subsets.hpp"

#include <cstddef>
#include <limits>

#include "core/model/event_checks/sampled_cells.hpp"

namespace morvantix::model::competence::detail {

std::optional<SubsetSeparation> subset_separation(const SampledCells& cells, std::string_view population,
                                                  std::string_view marker) {
  const Flags* subset = cells.population(population);
  auto others = cells.any_of(kTCells);
  const Values* values = cells.scaled(marker);
  if (subset == nullptr || !others || values == nullptr) return std::nullopt;
  // Taking the subset out keeps its own cells from pulling the comparison median towards it.
  for (std::size_t k = 0; k < cells.count(); ++k) (*others)[k] = (*others)[k] && !(*subset)[k];
  const Values inside = sorted_where(*values, *subset), outside = sorted_where(*values, *others);
  if (inside.size() < kEventCheckCells || outside.size() < kEventCheckCells) return std::nullopt;
  const double difference = quantile(inside, 0.5) - quantile(outside, 0.5);
  const double spreads = spread(inside) + spread(outside);
  SubsetSeparation out{std::string(population), std::string(marker), 0};
  // Without any spread the ratio is undefined: a higher median then counts as infinitely far
  // apart, an equal or lower one as 0.
  out.separation = spreads > 0 ? difference / spreads : (difference > 0 ? std::numeric_limits<double>::infinity() : 0);
  return out;
}

}  // namespace morvantix::model::competence::detail
