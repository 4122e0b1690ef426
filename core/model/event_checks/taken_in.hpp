#pragma once
// Cells taken in. Monocytes: few of the cells the model calls monocytes sit above its CD14-bright
// monocytes on side scatter, where granulocytes sit, or below them, where lymphocytes sit, or
// between them but no brighter on CD14 than its lymphocytes. Doublets: few of the events in an
// answered population are two cells passing together (FSC-A far above FSC-H).

#include <optional>
#include <string>
#include <vector>

#include "core/model/event_checks/detail.hpp"
#include "core/model/event_checks/sample_scale.hpp"

namespace morvantix::model::competence {

// The cells called monocytes above the 99th percentile of the side scatter of the quarter of them
// brightest on CD14, or above kGranulocyteScatter times the lymphocytes' median where that is lower
// (where granulocytes sit), or below the bright quarter's 1st percentile (where lymphocytes sit),
// as a share of all events, may be at most 3 points each; and so may those between, where
// monocytes sit, that are no brighter on CD14 than 99% of the lymphocytes (kOwnTopQuantile; than
// the stain's valley, where it splits the sample's cells below that top: lymphocytes glowing on
// CD14 reach up among the monocytes), which carry none: dendritic cells, basophils, NK cells (but
// for the non-classical monocytes among them, at the level of the monocytes' CD16 lineage). Those
// above and those dim hold different cells, and together they may be at most 3 points too.
inline constexpr double kTakenInShare = kAnswerError;

// A single cell: FSC-A / FSC-H at most this multiple of the single cells' median ratio (that of the
// lymphocytes, or of all events in a sample with too few of them). Two cells passing together add
// their areas while the height grows little, so a doublet's ratio lies well above this.
inline constexpr double kSingletRatio = 1.3;
// The events of an answered population whose FSC-A / FSC-H is above kSingletRatio times the single
// cells' ratio, as a share of all events, may be at most 3 points. One reason names the population
// holding most of them, and the populations under it (holding all but kWithinShare of their cells
// inside it) whose figures the same doublets put out of range.
inline constexpr double kDoubletShare = kAnswerError;
inline constexpr double kWithinShare = 0.01;

struct TakenIn {
  bool measured = false;
  bool granulocyte_bound = false;  // the upper bound is that of the lymphocytes' median
  double share = 0;                // above the CD14-bright monocytes' side scatter
  double below_share = 0;          // below it
  bool dim_measured = false;       // the lymphocytes' CD14 was read
  double dim_share = 0;            // within it, no brighter on CD14 than the lymphocytes
  bool fires() const { return measured && share >= kTakenInShare; }
  bool fires_below() const { return measured && below_share >= kTakenInShare; }
  bool fires_dim() const { return dim_measured && dim_share >= kTakenInShare; }
  // Those above and the dim ones together, none counted twice. Not those below: the monocytes
  // dimmer on CD14 than the bright quarter are smaller too, and a few of them sit below its side
  // scatter in a right call.
  double together() const { return (measured ? share : 0) + (dim_measured ? dim_share : 0); }
  // Where neither alone reaches the limit but together they do: the figure holds that many cells
  // all the same.
  bool fires_together() const {
    return measured && !fires() && !fires_below() && !fires_dim() && together() >= kTakenInShare;
  }
};

struct DoubletsTakenIn {
  std::string population;
  double share = 0;  // events of the population that are doublets, of all events
  // The answered populations that hold all but 1 % of its cells: those it lies under.
  std::vector<std::string> within;
  bool fires() const { return share >= kDoubletShare; }
};

}  // namespace morvantix::model::competence

namespace morvantix::model::competence::detail {

class SampledCells;

// `monocyte_levels`: the cells at the level of a monocyte lineage (non-classical monocytes, dim on
// CD14, bright on CD16), which are no cells taken in.
TakenIn monocytes_taken_in(const SampledCells& cells, const std::optional<Flags>& monocyte_levels);

// Each cell's FSC-A / FSC-H over the single cells' median ratio: that of the lymphocytes, or of all
// events where the model calls too few lymphocytes (single cells are most of any sample); none
// without the two channels.
std::optional<Values> relative_widths(const SampledCells& cells);

// The share of all events that are doublets (relative width above kSingletRatio) in each
// population the prediction answered, with the populations it lies within.
std::vector<DoubletsTakenIn> doublets_taken_in(const SampledCells& cells, const std::optional<Values>& widths);

}  // namespace morvantix::model::competence::detail
