#include "core/model/event_checks/left_out.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <string_view>
#include <utility>

#include "core/model/event_checks/density.hpp"
#include "core/model/event_checks/left_out_rules.hpp"
#include "core/model/event_checks/lineage_cells.hpp"
#include "core/model/event_checks/sampled_cells.hpp"
#include "core/model/event_checks/viability_split.hpp"

namespace morvantix::model::competence::detail {

namespace {

// The cells at the level of a rule's lineages, whatever their scatter, dye or population: 1 in
// `counted` for those at one lineage's level, in `mirrored` for those a subset's negative spread
// puts there.
struct RuleCells {
  Flags counted, mirrored;
  // The cells of the first lineage read, on which the lineage's own split on the dye is read: cells
  // of two kinds (non-classical monocytes beside classical ones) may glow apart on the dye, and a
  // valley between them splits no dead cells from living ones.
  Flags first;
  std::vector<LineageMarkers> lineages;
  std::vector<std::string> kinds;  // of each lineage read
  double mirrored_weight = 1;      // of the subset's lineage (LineageCells)
};

// None where no lineage of the rule is read. Where the population that holds the rule's cells
// apart is not answered, each lineage reads its marker last, negative.
std::optional<RuleCells> rule_cells(const SampledCells& cells, const LeftOutRule& rule) {
  RuleCells out{Flags(cells.count(), 0), Flags(cells.count(), 0), {}, {}};
  const bool set_apart = rule.held_apart && cells.population(rule.held_apart->population) == nullptr;
  for (const auto& lineage : rule.lineages) {
    if (lineage.beside_first && (out.lineages.empty() || !out.lineages.front().unsplit.empty())) continue;
    std::optional<Lineage> with_marker;
    if (set_apart) {
      with_marker = lineage;
      with_marker->markers.push_back(rule.held_apart->negative_marker());
    }
    LineageMarkers markers;
    const auto of_lineage = lineage_cells(cells, with_marker ? *with_marker : lineage, markers);
    if (!of_lineage) continue;
    if (out.lineages.empty()) out.first = of_lineage->at_level;
    for (std::size_t k = 0; k < cells.count(); ++k) {
      out.counted[k] = out.counted[k] | of_lineage->at_level[k];
      if (of_lineage->mirrored) out.mirrored[k] = out.mirrored[k] | (*of_lineage->mirrored)[k];
    }
    if (of_lineage->mirrored) out.mirrored_weight = of_lineage->mirrored_weight;
    out.lineages.push_back(std::move(markers));
    out.kinds.emplace_back(lineage.kind);
  }
  if (out.lineages.empty()) return std::nullopt;
  return out;
}

// Whether the rule is read at all: its population answered, and the dye splitting where it must.
bool rule_read(const SampledCells& cells, const LeftOutRule& rule, const ViabilitySplit& viability) {
  return cells.population(rule.population) != nullptr &&
         (rule.dead != DeadApart::LymphocytesSplitOnly || viability.splits());
}

// Of a rule read, its lineages' cells `at_level`. `living` holds the cells the viability dye calls
// living where it splits them, else every cell.
LeftOutCells left_out(const SampledCells& cells, const LeftOutRule& rule, const RuleCells& at_level,
                      const Flags& single, const Flags& living, const ViabilitySplit& viability, Flags& found) {
  const Flags* own = cells.population(rule.population);
  LeftOutCells out;
  out.lineages = at_level.lineages;
  out.kinds = at_level.kinds;
  const Flags& counted = at_level.counted;
  const Flags& mirrored = at_level.mirrored;
  const Flags& first = at_level.first;
  out.dead = rule.dead == DeadApart::Counted ? DeadCells::Counted : dead_cells_by(viability);
  if (out.dead == DeadCells::ByScatterTooFew) out.dead_called = viability.dead_cells;
  Flags alive = out.dead == DeadCells::Counted ? Flags(cells.count(), 1)
                : out.dead == DeadCells::ByDye ? living
                                               : not_smaller(cells, *own);
  Flags holders = *cells.any_of(rule.holders);
  // The cells another holder takes in that sit with the population's own on the held-apart marker.
  Flags taken(cells.count(), 0);
  const std::string_view held_on = rule.held_apart ? rule.held_apart->marker : std::string_view();
  const Values* held_values = held_on.empty() ? nullptr : cells.scaled(held_on);
  const std::string_view own_name = rule.population;
  if (const auto top = held_values ? cells.quantile_of(held_on, true, std::span(&own_name, 1), kOwnTopQuantile)
                                   : std::nullopt) {
    for (std::size_t k = 0; k < cells.count(); ++k) {
      taken[k] = holders[k] && !(*own)[k] && (*held_values)[k] <= *top;
      holders[k] = holders[k] && !taken[k];
    }
  }
  const bool own_spread = rule.dead == DeadApart::OwnSpread || rule.dead == DeadApart::OwnSpreadOrValley;
  if (own_spread && out.dead == DeadCells::ByDye) {
    if (const auto level = own_dead_level(cells, first, *own, viability)) {
      const Values& dye = *cells.scaled("VIABILITY");
      for (std::size_t k = 0; k < cells.count(); ++k) alive[k] = dye[k] <= *level;
    }
  } else if (rule.dead == DeadApart::OwnSpreadOrValley && viability.read) {
    // Without the lymphocytes' split to go by: the lineage's own, where its cells split on the dye,
    // or else where those it leaves out do (dead cells too few among all of them to peak).
    const Values& dye = *cells.scaled("VIABILITY");
    auto valley = valley_level(dye, first);
    if (!valley) {
      Flags outside(cells.count());
      for (std::size_t k = 0; k < cells.count(); ++k) outside[k] = first[k] && !holders[k];
      valley = valley_level(dye, outside);
    }
    if (valley) {
      out.dead = DeadCells::ByOwnDye;
      for (std::size_t k = 0; k < cells.count(); ++k) alive[k] = dye[k] <= *valley;
    }
  }
  // Debris, far smaller than any cell, is no cell left out, whatever its stains read.
  const Flags cell_sized = not_smaller(cells, *own, kDebrisSpread);
  // The negative spread's own share above a subset's level, mirrored below it, is no cell left out.
  std::size_t missed = 0, spilled = 0, taken_in = 0;
  found.assign(cells.count(), 0);
  for (std::size_t k = 0; k < cells.count(); ++k) {
    const bool candidate = single[k] && alive[k] && cell_sized[k] && !holders[k];
    found[k] = counted[k] && candidate;
    missed += found[k];
    taken_in += found[k] && taken[k];
    spilled += mirrored[k] && candidate;
  }
  spilled = static_cast<std::size_t>(std::llround(static_cast<double>(spilled) * at_level.mirrored_weight));
  missed -= std::min(missed, spilled);
  // Nor are events that spread on forward scatter as debris does and no cells of one kind do
  // (where the population is itself debris, or too small to size the cells it misses): above and
  // about their middle alike, as doublets among cells widen only the first and dead cells only
  // the second.
  if (const Values* logs = cells.log_area(); logs != nullptr) {
    const Values sizes = sorted_where(*logs, found);
    if (sizes.size() >= kEventCheckCells && upper_half(sizes).spread > kCellSizeSpread &&
        spread(sizes) > kCellSizeSpread) {
      out.debris = true;
      missed = 0;
      found.assign(cells.count(), 0);
    }
  }
  out.population = rule.population;
  for (const std::string_view h : rule.holders) {
    if (cells.population(h) != nullptr) out.holders.emplace_back(h);
  }
  out.share = cells.share(missed);
  if (missed > 0 && taken_in > 0) {
    out.taken_on = held_on;
    out.taken_share = cells.share(std::min(taken_in, missed));
  }
  return out;
}

}  // namespace

LeftOutCounts left_out_counts(const SampledCells& cells, const ViabilitySplit& viability, const Flags& single,
                              const Flags& living, bool singles_read) {
  LeftOutCounts out;
  Flags found, lymphocytes_found;
  for (const LeftOutRule& rule : left_out_rules()) {
    if (!rule_read(cells, rule, viability)) continue;
    const auto at_level = rule_cells(cells, rule);
    if (!at_level) continue;
    if (rule.population == "Monocyte") out.monocyte_levels = at_level->counted;
    out.counts.push_back(left_out(cells, rule, *at_level, single, living, viability, found));
    out.counts.back().singles_read = singles_read;
    // The lymphocytes' count is read before the living lymphocytes' (the rules' order).
    if (rule.population == kLymphocytes) lymphocytes_found = found;
    if (rule.population == kLive && !lymphocytes_found.empty()) {
      std::size_t both = 0;
      for (std::size_t k = 0; k < cells.count(); ++k) both += found[k] & lymphocytes_found[k];
      out.counts.back().also_counted = cells.share(both);
    }
  }
  return out;
}

}  // namespace morvantix::model::competence::detail
