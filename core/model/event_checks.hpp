#pragma once
// Checks of the model's per-cell calls against the sample's own events. The model reads every
// channel on scales fitted to the sample, and a sample made up unlike its training (no dead cells,
// one lineage expanded, many doublets) moves those scales under it: it then answers with confidence
// and is wrong. The events themselves do not move. Each check reads the compensated events on one
// fixed scale, r = asinh(x / 150) for every sample, and asks whether the cells the model placed in
// a population sit where that population's cells sit:
// - the viability split: the lymphocytes it calls dead and those it calls live form two peaks on
//   the viability dye, with a dip between them;
// - cells left out: few single (living) cells sit with a population on all of its markers (with
//   the T or B cells, for the lymphocytes) without being in it;
// - cells taken in: few of the cells it calls monocytes sit above its CD14-bright monocytes on
//   side scatter, where granulocytes sit;
// - the T subsets: the cells it calls CD4 (CD8) T cells stand apart from its other T cells on CD4 (CD8).
// A check whose channels or populations the sample lacks is not measured and never fires. The
// checks read every s-th cell (s = max(1, ⌊n / 50,000⌋)), as the novelty estimate does.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/competence.hpp"
#include "core/model/gate_geometry.hpp"

namespace morvantix::model::competence {

// The scale the checks read every fluorescence channel on: r = asinh(x / kEventCofactor).
inline constexpr double kEventCofactor = 150;
// Fewest sampled cells of a group (a population, its complement, the live or the dead) a check reads.
inline constexpr std::size_t kEventCheckCells = 50;

// The viability split: the smoothed histogram of the lymphocytes' viability values has no dip
// between the median of those called live and the upper quartile of those called dead when its
// lowest point there is at least this share of the lower of its two heights at those ends (a real
// split dips to a few per cent); with this share of all events called dead, the call is wrong.
inline constexpr double kViabilityDipLimit = 0.5;
inline constexpr double kViabilityDeadQuantile = 0.75;
inline constexpr double kViabilityDeadShare = 0.005;
inline constexpr std::size_t kViabilityBins = 200;
inline constexpr double kViabilityBandwidth = 2;  // the smoothing's standard deviation, in bins

// A single cell: FSC-A / FSC-H at most this multiple of the lymphocytes' median ratio.
inline constexpr double kSingletRatio = 1.3;

// Cells left out: single cells at a population's level on each of its markers (above the 5th
// percentile of its cells and above the midpoint between their median and the other events') that
// it does not hold, as a share of all events, are what its figure misses. With a viability dye
// that splits the dead from the living, dead cells are set aside and the limit is 3 points, the
// error an answer may carry; without one, dead cells keep their markers and are counted too, and
// the limit is 10 points. The lymphocytes hold their dead cells: for them it is 3 points always.
inline constexpr double kLeftOutShare = 0.03;
inline constexpr double kLeftOutShareWithoutDye = 0.10;
inline constexpr double kPositiveQuantile = 0.05;

// Cells taken in: the cells called monocytes above this quantile of the side scatter of the
// quarter of them brightest on CD14, as a share of all events, may be at most 3 points.
inline constexpr double kBrightQuarter = 0.75;
inline constexpr double kScatterQuantile = 0.99;
inline constexpr double kTakenInShare = 0.03;

// The T subsets: (median of the subset - median of the other T cells) / (the sum of the two groups'
// spreads, interquartile range / 1.349) on the subset's marker; separate subsets lie well above 1.
inline constexpr double kSubsetSeparation = 1.0;

// One population the prediction answered: its name and one flag per cell of the sample.
struct AnsweredPopulation {
  std::string_view name;
  std::span<const std::uint8_t> cells;
};

struct ViabilitySplit {
  bool measured = false;  // a viability channel, Lymphocytes and Live, and enough live and dead cells
  std::string channel;    // the viability channel's $PnN
  double dead_share = 0;  // sampled events called lymphocytes but not live, of all sampled events
  double dip = 1;         // lowest smoothed density between the two ends / the lower one at them
  double valley = 0;      // where that lowest density lies (r); meaningful when the dye splits
  bool fires() const { return measured && dip >= kViabilityDipLimit && dead_share >= kViabilityDeadShare; }
  bool splits() const { return measured && dip < kViabilityDipLimit; }
};

struct LeftOutCells {
  std::string population;
  // The markers read, by lineage: a cell is counted when it is positive on every marker of one of
  // them (one lineage but for the lymphocytes, whose T and B cells are two).
  std::vector<std::vector<std::string>> lineages;
  std::vector<std::string> holders;  // the answered populations that may hold such cells
  bool living = false;               // dead cells set aside by the viability dye
  bool dye = false;                  // the sample has a viability channel (that may not split)
  double share = 0;
  double limit = kLeftOutShareWithoutDye;
  bool fires() const { return share >= limit; }
};

struct TakenIn {
  bool measured = false;
  double share = 0;
  bool fires() const { return measured && share >= kTakenInShare; }
};

struct SubsetSeparation {
  std::string population;
  std::string marker;
  double separation = 0;
  bool fires() const { return !(separation >= kSubsetSeparation); }
};

struct EventEvidence {
  std::size_t cells_read = 0;
  ViabilitySplit viability;
  std::vector<LeftOutCells> left_out;  // the populations measured, in a fixed order
  TakenIn monocytes_taken_in;
  std::vector<SubsetSeparation> subsets;  // the T subsets measured
};

// The evidence from the sample (every channel in the model scale, as the preprocessing left it) and
// the populations the prediction answered.
EventEvidence event_evidence(const gate_geometry::Sample& sample, std::span<const AnsweredPopulation> populations);

// Declines a report that was not declined already when some check fires: one reason per check
// that fired, and the action of a sample outside the model's competence; leaves it alone otherwise.
void judge_event_evidence(CompetenceReport& report, const EventEvidence& evidence);

}  // namespace morvantix::model::competence
