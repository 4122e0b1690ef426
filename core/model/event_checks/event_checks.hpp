#pragma once
// Checks of the model's per-cell calls against the sample's own events. The model reads every
// channel on scales fitted to the sample, and a sample made up unlike its training (no dead cells,
// one lineage expanded, many doublets) moves those scales under it: it then answers with confidence
// and is wrong. The events themselves do not move. Each check reads the compensated events on one
// fixed scale, r = asinh(x / 150) for every sample, and asks whether the cells the model placed in
// a population sit where that population's cells sit. Each has a file of this folder, with its
// limit and the other constants it reads; its reason is the sentence of reasons.cpp named with it:
// - no cells (no_cells; kZeroEventShare, kFewestEvents; no_cells_reason): more than a trace of the
//   events, tested on every event, are 0 on every channel the model reads (never on Time or an event
//   counter), or one event moves a figure by more than the 3 points an answer may miss; read first,
//   and where it fires the answer is declined for that alone and no other check is read (nor under
//   kFewestCheckedEvents events, where none could find kEventCheckCells on each side);
// - the viability split (viability_split; kViabilityDipLimit; viability_reason): the lymphocytes
//   it calls dead and those it calls live form two peaks on the viability dye, with a dip between;
// - cells left out (left_out, its rules in left_out_rules.cpp, each lineage's cells read in
//   lineage_cells, the non-classical monocytes told from neutrophils and the monocytes' band raised
//   where no granulocytes sit above it in granulocytes_apart (monocytes_above_band);
//   kLeftOutShare; left_out_reason, or lymphocytes_left_out_reason where the Lymphocytes and Live
//   counts are one count): few single living cells sit with a population on all of its markers
//   (with the T, B or NK cells, for the lymphocytes) without being in it;
// - doublets taken in (taken_in; kDoubletShare; doublets_reason): few of the events in a
//   population it answers are two cells passing together (FSC-A far above FSC-H);
// - monocytes taken in (taken_in; kTakenInShare; taken_in_reason, dim_taken_in_reason,
//   together_taken_in_reason): few of the cells it calls monocytes sit above its CD14-bright
//   monocytes on side scatter, where granulocytes sit, or below them, where lymphocytes sit, or
//   between them but no brighter on CD14 than its lymphocytes;
// - the T subsets (t_subsets; kSubsetSeparation; subset_reason): the cells it calls CD4 (CD8) T
//   cells stand apart from its other T cells on CD4 (CD8);
// - the lymphocytes' lineages (lymphocyte_lineages; kNoLineageShare; lineages_reason): the cells it
//   calls lymphocytes lie in its T, B and NK populations;
// - NK-T on CD3 (lymphocyte_lineages; kNkTCd3Position; nk_t_reason): the cells it calls NK-T sit
//   with its other T cells on CD3.
// A check whose channels or populations the sample lacks, or that finds too few cells on a side
// (kEventCheckCells), is not measured and never fires. The checks after the no-cells check read
// every s-th cell (s = max(1, ⌊n / 50,000⌋)), as the novelty estimate does (sampled_cells), and
// share densities, peaks and valleys (density), marker levels (marker_levels), the scatter bands
// (scatter_bands) and the setting apart of dead cells and debris (dead_cells). event_checks.cpp
// runs every check and judges the report.

#include <cstddef>
#include <span>
#include <vector>

#include "core/model/competence.hpp"
#include "core/model/event_checks/dead_cells.hpp"
#include "core/model/event_checks/density.hpp"
#include "core/model/event_checks/left_out.hpp"
#include "core/model/event_checks/lineage_cells.hpp"
#include "core/model/event_checks/lymphocyte_lineages.hpp"
#include "core/model/event_checks/marker_levels.hpp"
#include "core/model/event_checks/no_cells.hpp"
#include "core/model/event_checks/sample_scale.hpp"
#include "core/model/event_checks/scatter_bands.hpp"
#include "core/model/event_checks/t_subsets.hpp"
#include "core/model/event_checks/taken_in.hpp"
#include "core/model/event_checks/viability_split.hpp"
#include "core/model/gate_geometry.hpp"

namespace morvantix::model::competence {

struct EventEvidence {
  NoCells no_cells;  // read first: where it fires, no other check is read
  std::size_t cells_read = 0;
  ViabilitySplit viability;
  std::vector<LeftOutCells> left_out;     // the populations measured, in a fixed order
  std::vector<DoubletsTakenIn> doublets;  // every answered population, in the order answered
  TakenIn monocytes_taken_in;
  std::vector<SubsetSeparation> subsets;  // the T subsets measured
  LymphocyteLineages lineages;
  NkTOnCd3 nk_t;
};

// The evidence from the sample (every channel in the model scale, as the preprocessing left it) and
// the populations the prediction answered.
EventEvidence event_evidence(const gate_geometry::Sample& sample, std::span<const AnsweredPopulation> populations);

// Declines a report that was not declined already when some check fires: one reason per check
// that fired, and the action of a sample outside the model's competence; leaves it alone otherwise.
void judge_event_evidence(CompetenceReport& report, const EventEvidence& evidence);

}  // namespace morvantix::model::competence
