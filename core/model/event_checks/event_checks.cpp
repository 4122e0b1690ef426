#include "core/model/event_checks/event_checks.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/event_checks/detail.hpp"
#include "core/model/event_checks/reasons.hpp"
#include "core/model/event_checks/sampled_cells.hpp"

// The entry of the checks: every check read on the sample in turn, and the report judged by those
// that fire.

namespace morvantix::model::competence {

EventEvidence event_evidence(const gate_geometry::Sample& sample, std::span<const AnsweredPopulation> populations) {
  EventEvidence out;
  out.no_cells = detail::no_cells(sample);
  // Where no figure stands, no other check is read; nor under kFewestCheckedEvents events, where
  // none finds kEventCheckCells on each side.
  if (!out.no_cells.read || out.no_cells.fires() || sample.n < kFewestCheckedEvents) return out;
  const detail::SampledCells cells(sample, populations);
  out.cells_read = cells.count();
  out.viability = detail::viability_split(cells);

  // The cells a population could miss: single ones (where the scatter tells) and, for a population
  // of living cells, living ones.
  const auto widths = detail::relative_widths(cells);
  detail::Flags single(cells.count(), 1);
  if (widths) {
    for (std::size_t k = 0; k < cells.count(); ++k) single[k] = (*widths)[k] <= kSingletRatio;
  }
  detail::Flags living(cells.count(), 1);
  if (out.viability.splits()) {
    const detail::Values& v = *cells.scaled("VIABILITY");
    for (std::size_t k = 0; k < cells.count(); ++k) living[k] = v[k] <= out.viability.valley;
  }
  detail::LeftOutCounts left_out = detail::left_out_counts(cells, out.viability, single, living, widths.has_value());
  out.left_out = std::move(left_out.counts);
  out.doublets = detail::doublets_taken_in(cells, widths);
  out.monocytes_taken_in = detail::monocytes_taken_in(cells, left_out.monocyte_levels);
  for (const auto& [population, marker] : {std::pair{"CD4-T", "CD4"}, std::pair{"CD8-T", "CD8"}}) {
    if (auto s = detail::subset_separation(cells, population, marker)) out.subsets.push_back(std::move(*s));
  }
  out.lineages = detail::lymphocyte_lineages(cells, out.viability);
  out.nk_t = detail::nk_t_on_cd3(cells);
  return out;
}

void judge_event_evidence(CompetenceReport& report, const EventEvidence& evidence) {
  if (report.verdict == CompetenceVerdict::Abstain) return;
  std::vector<std::string> reasons;
  if (evidence.no_cells.fires()) reasons.push_back(detail::no_cells_reason(evidence.no_cells));
  // A sample of no events leaves the novelty estimate nothing to measure, whatever statistics the
  // build carries: the size reason says why, and the estimate's own reason would not be true.
  if (evidence.no_cells.too_few() && evidence.no_cells.events == 0 && !report.novelty.measured) {
    std::erase(report.reasons, kUnmeasuredNoveltyReason);
  }
  if (evidence.viability.fires()) reasons.push_back(detail::viability_reason(evidence.viability));
  // The lymphocytes and the living ones counted on the same lineages are one count: one reason
  // names both figures.
  const auto fired = [&](std::string_view population) -> const LeftOutCells* {
    const auto it = std::ranges::find(evidence.left_out, population, &LeftOutCells::population);
    return it == evidence.left_out.end() || !it->fires() ? nullptr : &*it;
  };
  const LeftOutCells* all = fired(detail::kLymphocytes);
  const LeftOutCells* living = fired(detail::kLive);
  const bool one_count = all && living && all->lineages == living->lineages &&
                         std::ranges::none_of(all->lineages, [](const auto& m) { return !m.unsplit.empty(); });
  for (const LeftOutCells& l : evidence.left_out) {
    if (!l.fires()) continue;
    if (one_count && &l == living) continue;
    reasons.push_back(one_count && &l == all ? detail::lymphocytes_left_out_reason(l, *living)
                                             : detail::left_out_reason(l));
  }
  if (evidence.lineages.fires()) reasons.push_back(detail::lineages_reason(evidence.lineages));
  if (evidence.nk_t.fires()) reasons.push_back(detail::nk_t_reason(evidence.nk_t));
  // One reason for the doublets: the population that holds most of them, and those under it.
  const DoubletsTakenIn* most = nullptr;
  for (const DoubletsTakenIn& d : evidence.doublets) {
    if (!d.fires()) continue;
    // Of two holding as many, the one the other lies under: the figure the doublets reach first.
    const bool holds_it = most != nullptr && d.share == most->share &&
                          std::ranges::find(most->within, d.population) != most->within.end();
    if (most == nullptr || d.share > most->share || holds_it) most = &d;
  }
  if (most != nullptr) {
    std::vector<const DoubletsTakenIn*> under;
    for (const DoubletsTakenIn& d : evidence.doublets) {
      if (&d != most && d.fires() && std::ranges::find(d.within, most->population) != d.within.end()) {
        under.push_back(&d);
      }
    }
    reasons.push_back(detail::doublets_reason(*most, under));
  }
  const TakenIn& taken = evidence.monocytes_taken_in;
  if (taken.fires()) {
    reasons.push_back(detail::taken_in_reason(taken.share, "higher", "granulocytes", taken.granulocyte_bound));
  }
  if (taken.fires_below()) reasons.push_back(detail::taken_in_reason(taken.below_share, "lower", "lymphocytes"));
  if (taken.fires_dim()) reasons.push_back(detail::dim_taken_in_reason(taken.dim_share));
  if (taken.fires_together()) reasons.push_back(detail::together_taken_in_reason(taken));
  for (const SubsetSeparation& s : evidence.subsets) {
    if (s.fires()) reasons.push_back(detail::subset_reason(s));
  }
  if (reasons.empty()) return;
  report.reasons.insert(report.reasons.end(), reasons.begin(), reasons.end());
  report.verdict = CompetenceVerdict::Abstain;
  report.recommended_action = std::string(kOutsideCompetenceAction);
}

}  // namespace morvantix::model::competence
