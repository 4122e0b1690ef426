#pragma once
// Cells left out: few single living cells sit with a population on all of its markers (with the T,
// B or NK cells, for the lymphocytes) without being in it. The rules (left_out_rules.cpp) say,
// population by population, which lineages of blood cells its cells are read as and who else holds
// them; the count (left_out.cpp) reads each lineage's cells (lineage_cells.cpp) at the levels its
// markers set (marker_levels.hpp), on the side scatter where they sit (scatter_bands.hpp), and
// sets dead cells and debris apart (dead_cells.hpp).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/model/event_checks/dead_cells.hpp"
#include "core/model/event_checks/detail.hpp"

namespace morvantix::model::competence {

// Single cells at a population's level on each of its markers that it does not hold, as a share of
// all events, are what its figure misses. The count reaches only cells as positive as those the
// population keeps, and as large: the cells a population leaves out are most often its dimmer and
// smaller ones, and the count falls short of them (by a tenth to a quarter where a figure is a few
// points off). So from half a point under the 3 points an answer may miss, the figure is wrong.
inline constexpr double kLeftOutShare = 0.025;

// One lineage of a rule as read: the markers a counted cell is positive on and those it is negative on.
struct LineageMarkers {
  std::vector<std::string> positive;
  std::vector<std::string> negative;
  // A subset marker whose level lies below the population's own cells (at the midpoint between
  // them and the other T cells): the cells counted are dimmer on it than those it keeps.
  std::string dimmer = {};
  // A marker on which the sample's cells show no split into negative and positive ones: the cells
  // counted are as bright on it as the population's own, which it does not show to be positive.
  std::string unsplit = {};
  // A marker whose level reaches down to the lower edge of the peak the population's own cells form
  // on it (kPeakEdge): the cells counted are dimmer on it than most of those it keeps.
  std::string to_peak_edge = {};
  bool operator==(const LineageMarkers&) const = default;
};

struct LeftOutCells {
  std::string population;
  // The kind of cell each lineage read is ("T cells", "B cells"), in the order of `lineages`.
  std::vector<std::string> kinds;
  // The markers read, by lineage: a cell is counted when it sits at the level of one of them (one
  // lineage but for the lymphocytes, whose T, B and NK cells are three, and for the NK cells and
  // monocytes, read on CD16 as well).
  std::vector<LineageMarkers> lineages;
  std::vector<std::string> holders;  // the answered populations that may hold such cells
  DeadCells dead = DeadCells::Counted;
  std::size_t dead_called = 0;  // of ByScatterTooFew: the sampled lymphocytes called dead
  bool debris = false;          // the cells counted spread on forward scatter as debris does: none is counted
  double share = 0;
  bool singles_read = true;  // doublets were set apart by FSC-A against FSC-H (the panel has both)
  // Of those, the cells another holder takes in although on this marker they sit with the
  // population's own (T cells in an NK-T population, no brighter on CD56 than the subset's cells).
  std::string taken_on;
  double taken_share = 0;
  // Of the living lymphocytes' count: the cells the lymphocytes' count (read before it) finds too,
  // as a share of all events.
  double also_counted = 0;
  double limit = kLeftOutShare;
  bool fires() const { return share >= limit; }
};

}  // namespace morvantix::model::competence

namespace morvantix::model::competence::detail {

class SampledCells;

// The count of every rule read, in the rules' order, and the cells at the monocytes' levels
// (classical or not) where the panel sets them, which are no monocytes taken in.
struct LeftOutCounts {
  std::vector<LeftOutCells> counts;
  std::optional<Flags> monocyte_levels;
};

// `single`: the cells FSC-A against FSC-H calls single (every cell where the panel lacks either,
// `singles_read` false); `living`: those the viability dye calls living where it splits them, else
// every cell.
LeftOutCounts left_out_counts(const SampledCells& cells, const ViabilitySplit& viability, const Flags& single,
                              const Flags& living, bool singles_read);

}  // namespace morvantix::model::competence::detail
