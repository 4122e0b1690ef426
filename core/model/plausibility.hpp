#pragma once
// A check of the answer against the model's own reading of the cells, for the shift that the
// distance to the training embeddings cannot see: a sample whose make-up moves the per-sample
// scales (one lineage alone, an expanded clone, many doublets) keeps every cell near some
// training cell, yet the populations it is given no longer account for the cells. The check
// counts the events that the model's heads call whole (intact) and living (viable; without a dye
// the model reads, whole alone) while its cell-type head calls them events of no population and
// no population it answers holds them.

#include <cstddef>
#include <cstdint>
#include <span>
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
// The same without a viability dye the model reads, when whole cells are counted dead or alive:
// dead cells and doublets then count too, and ordinary samples show up to about a fifth.
inline constexpr float kUnexplainedWholeShare = 0.3f;
// From this share of lineage cells outside the lymphocytes on the answer is declined (in ordinary
// samples the two gates agree on every cell but a few in ten thousand).
inline constexpr float kDisputedShare = 0.01f;

struct UnexplainedCells {
  std::uint64_t cells = 0;
  std::uint64_t unexplained = 0;
  std::uint64_t disputed = 0;  // lineage cells that the lymphocytes gate leaves out
  bool measured = false;       // false when the bundle or the panel lacks a gate the check reads
  bool dye_unread = false;     // no viability dye read: whole cells are counted, dead or alive
  float share() const { return of_cells(unexplained); }
  float disputed_share() const { return of_cells(disputed); }
  float of_cells(std::uint64_t count) const {
    return cells == 0 ? 0.0f : static_cast<float>(count) / static_cast<float>(cells);
  }
};

// The gates the check reads whose required markers the panel has (all of them, or none: the check
// needs every one but the live gate, which it reads where the panel has its dye).
std::vector<std::string> plausibility_gates(const ModelBundle& bundle, const std::vector<std::string>& markers_read);

// The count over `cells` cells, from the run's head outputs and probabilities (probabilities the
// cache lacks are computed from its head outputs and entered); not measured when a gate, its head's
// outputs or the "unassigned" class is missing.
UnexplainedCells unexplained_cells(const ModelBundle& bundle, HeadCache& cache, std::size_t cells);

// Declines a report that was not declined already when the unexplained or the disputed share
// reaches its limit, with the reason and the fallback action; leaves it alone otherwise.
void judge_plausibility(CompetenceReport& report, const UnexplainedCells& evidence);

// A check of the lymphocytes against the panel's lineage channels (CD3, CD20, CD56, those it has):
// lymphocytes are T, B or NK cells, so a sample whose lymphocytes almost all sit negative on every
// lineage channel has stains that did not work or events that only look like lymphocytes by their
// scatter (a low-scatter cloud of debris just above the acquisition threshold sits where the
// lymphocytes of blood sit on the sample's own scales). A depletion of one lineage leaves the others.
struct LineageShare {
  std::uint64_t cells = 0;
  std::uint64_t lymphocytes = 0;
  std::uint64_t confirmed = 0;       // lymphocytes that some lineage gate passes
  std::vector<std::string> markers;  // the lineage markers read, in the gates' order
  bool measured = false;             // false without a lineage gate or with too few lymphocytes
  float lymphocyte_share() const { return cells == 0 ? 0.0f : static_cast<float>(lymphocytes) / cells; }
  float confirmed_share() const { return lymphocytes == 0 ? 0.0f : static_cast<float>(confirmed) / lymphocytes; }
};

// Fewest lymphocytes the check reads.
inline constexpr std::uint64_t kLineageCheckLymphocytes = 200;
// Below this share of lineage cells among the lymphocytes the answer is declined: ordinary blood has
// nearly all of them, single-lineage, depleted and expanded samples most of them.
inline constexpr float kLeastLineageShare = 0.005f;

// The gates the check reads (the lymphocytes gate and the lineage gates whose markers the panel has),
// or none when the panel lacks the scatter channels or every lineage marker.
std::vector<std::string> lineage_check_gates(const ModelBundle& bundle, const std::vector<std::string>& markers_read);

// The count over `cells` cells from those gates' probabilities (computed from the cached head
// outputs where the cache lacks them).
LineageShare lineage_share(const ModelBundle& bundle, HeadCache& cache, std::size_t cells);

// Declines a report that was not declined already when the lymphocytes hold too few lineage cells,
// with a reason that gives both shares and the channels read, and the fallback action; leaves it
// alone otherwise.
void judge_lineage_share(CompetenceReport& report, const LineageShare& evidence);

// A check of the channels labelled CD4 and CD8 against their labels. Monocytes carry a little CD4
// and no CD8, so on a channel that truly reads CD4 they sit between the CD8 T cells (CD4-negative)
// and the CD4 T cells, and on one that truly reads CD8 they sit with the CD4 T cells (CD8-negative).
// The model reads each channel by its label: when the two labels are exchanged its T-cell calls
// follow the labels, but the monocytes then sit higher on the "CD8" channel than on the "CD4" one.
struct LabelSwapEvidence {
  std::uint64_t monocytes = 0;
  std::uint64_t cd4_t = 0;
  std::uint64_t cd8_t = 0;
  // The monocytes' median on the channel labelled CD4, from the CD8 T cells' median (0) to the CD4
  // T cells' (1); on the channel labelled CD8, from the CD4 T cells' median (0) to the CD8 T cells' (1).
  float cd4_level = 0.0f;
  float cd8_level = 0.0f;
  bool measured = false;  // false with too few cells of a group, or T subsets that do not separate
};

// Fewest cells of each group (monocytes, CD4 T cells, CD8 T cells) the check reads.
inline constexpr std::uint64_t kLabelCheckCells = 50;
// Smallest distance, in model units, between the two T-cell subsets' medians on either channel.
inline constexpr float kLabelCheckSeparation = 0.05f;
// The labels are contradicted when the monocytes sit at least this far up on the CD8 channel (in
// ordinary samples at most 0.3, autofluorescence and the model's own calls included) and at least
// kLabelSwapMargin higher there than on the CD4 channel (ordinary samples show the reverse, by 0.2
// to 0.6; exchanged labels put them about 0.6 up on "CD8" and 0.2 up on "CD4").
inline constexpr float kLabelSwapLevel = 0.4f;
inline constexpr float kLabelSwapMargin = 0.2f;

// The evidence from each cell's values on the two channels (model units) and its membership (non-zero)
// of the monocytes and of the model's CD4 and CD8 T cells; all five spans hold one entry per cell.
LabelSwapEvidence label_swap_evidence(std::span<const float> cd4, std::span<const float> cd8,
                                      std::span<const std::uint8_t> monocytes, std::span<const std::uint8_t> cd4_t,
                                      std::span<const std::uint8_t> cd8_t);

// Declines a report that was not declined already when the evidence contradicts the labels, with a
// reason that names the two channels and the fallback action; leaves it alone otherwise.
void judge_label_swap(CompetenceReport& report, const LabelSwapEvidence& evidence);

}  // namespace morvantix::model::competence
