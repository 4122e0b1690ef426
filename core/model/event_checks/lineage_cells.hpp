#pragma once
// The cells of one lineage of a left-out rule: those at its level on every marker the panel has,
// on the side scatter where it sits. A positive marker's level is the one the reference's cells set
// (positive_level) or, where the model hardly calls them (fewer than kEventCheckCells sampled
// cells), the stain's own split: the deepest point between the two brightest peaks of the marker's
// smoothed histogram, where it falls below kValleyDip of the lower peak (a marker no level is set
// on is not read, nor the lineage where it is required). Whichever sets it, the level is never
// below the top quantile (kOwnTopQuantile) of the cells negative on the marker (a population that
// does not stand above them sets no stain's positive cells apart), and a stain's own split below
// that top, between two groups of negative cells, sets no level at all: their tail above it is no
// cell left out. Where the stain splits none of the sample's cells, the cells counted are said only
// to be as bright on it as those the population keeps, not positive (LineageMarkers::unsplit). A
// negative marker's level is negative_level against the lineage's own cells.

#include <optional>

#include "core/model/event_checks/detail.hpp"
#include "core/model/event_checks/left_out.hpp"
#include "core/model/event_checks/left_out_rules.hpp"

namespace morvantix::model::competence {

// On a T subset's marker (CD4, CD8) the level is at most the midpoint between the medians of the
// population's T cells and of the other T cells (a population may hold only its brighter part),
// and at least the valley of the T cells below that midpoint, where the marker splits them. The
// other T cells are negative on it, and a compensated negative spreads evenly about its centre in
// channel units however wide spillover makes it: as many of them as lie below the level's mirror
// about that centre (the median of the other subset's cells, or where they are too few, the
// centre of a normal read off the lower side of the other T cells: their 1st percentile and lower
// quartile, which cells left out, brighter, do not reach) are taken off the count. So a negative
// spread wide by spillover is not read as positive cells, and dim cells left out within its tail
// still are. Where the instrument cut the negatives off at a floor above that mirror (values
// clipped at a lowest channel value, so that many cells share it), the cells the mirror would hold
// sit in that floor's pile: of those, the share the other subset's normal spread (centre its
// median, spread read off its lower quartile, above the floor) puts below the mirror is taken off.
// The lower side of the other T cells' spread: the quantile its centre is read from.
inline constexpr double kNegativeLowSide = 0.99;
inline constexpr double kNormalLowSide = 2.3263;   // that quantile of a standard normal
inline constexpr double kNormalQuartile = 0.6745;  // its upper quartile
// A lineage read in the monocytes' band (monocytes on CD14, non-classical ones on CD16) is counted
// on its first marker down to the lower edge of the peak its reference's cells form there, this
// many spreads below its centre (0.6 % of a normal lies lower), where the band shows no valley of
// its own and the stain splits the sample's cells: the model may cut through the peak's dimmer
// side (a sample of monocytes without granulocytes moves its scales so) and leave a few points of
// monocytes out. The same cut lowers its upper side on side scatter: where no granulocytes sit
// above the monocytes' band, the band reaches up to this many spreads above the centre of the
// brightest monocytes' side scatter (monocytes_above_band).
inline constexpr double kPeakEdge = 2.5;
// A floor: at least this share of the other subset's cells on the lowest value they take.
inline constexpr double kFloorShare = 0.01;

}  // namespace morvantix::model::competence

namespace morvantix::model::competence::detail {

class SampledCells;

// The cells of a lineage: 1 for those at its level on every marker the panel has (and, for a
// lineage with cells of its own, on their side scatter); on a subset marker, also those at its
// level on every other marker that lie below the mirror of the subset's level, as many as the
// negative spread puts above it.
struct LineageCells {
  Flags at_level;
  std::optional<Flags> mirrored;
  // The share of the mirrored cells that the negative spread puts below the mirror: 1, or less
  // where they are the pile at a floor above it.
  double mirrored_weight = 1;
};

// None when the lineage lacks a required marker or population, reads no positive one, or a level
// cannot be set. `markers`: the markers read, where it is read.
std::optional<LineageCells> lineage_cells(const SampledCells& cells, const Lineage& lineage, LineageMarkers& markers);

}  // namespace morvantix::model::competence::detail
