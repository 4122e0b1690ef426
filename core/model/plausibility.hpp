#pragma once
// A check of the answer against the model's own reading of the cells, for the shift that the
// distance to the training embeddings cannot see: a sample whose make-up moves the per-sample
// scales (one lineage alone, an expanded clone, many doublets) keeps every cell near some
// training cell, yet the populations it is given no longer account for the cells. The check
// counts the events that the model's heads call whole (intact) and living (viable) while its
// cell-type head calls them events of no population and no population it answers holds them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/bundle.hpp"
#include "core/model/competence.hpp"
#include "core/model/heads.hpp"

namespace morvantix::model::competence {

// From this share of unexplained events on the answer is declined. Ordinary samples show a few per
// cent (doublets and rare cells the heads do not name); a sample with a fifth of its events
// doublets shows about ten per cent, and its lymphocytes are then answered 5 points too many.
inline constexpr float kUnexplainedShare = 0.08f;
// From this share of lineage cells outside the lymphocytes on the answer is declined (in ordinary
// samples the two gates agree on every cell but a few in ten thousand).
inline constexpr float kDisputedShare = 0.01f;

struct UnexplainedCells {
  std::uint64_t cells = 0;
  std::uint64_t unexplained = 0;
  std::uint64_t disputed = 0;  // lineage cells that the lymphocytes gate leaves out
  bool measured = false;       // false when the bundle or the panel lacks a gate the check reads
  float share() const { return of_cells(unexplained); }
  float disputed_share() const { return of_cells(disputed); }
  float of_cells(std::uint64_t count) const {
    return cells == 0 ? 0.0f : static_cast<float>(count) / static_cast<float>(cells);
  }
};

// The gates the check reads whose required markers the panel has (all of them, or none: the check
// needs every one).
std::vector<std::string> plausibility_gates(const ModelBundle& bundle, const std::vector<std::string>& markers_read);

// The count over `cells` cells, from the run's head outputs and probabilities (probabilities the
// cache lacks are computed from its head outputs and entered); not measured when a gate, its head's
// outputs or the "unassigned" class is missing.
UnexplainedCells unexplained_cells(const ModelBundle& bundle, HeadCache& cache, std::size_t cells);

// Declines a report that was not declined already when the unexplained or the disputed share
// reaches its limit, with the reason and the fallback action; leaves it alone otherwise.
void judge_plausibility(CompetenceReport& report, const UnexplainedCells& evidence);

}  // namespace morvantix::model::competence
