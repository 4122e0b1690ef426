#pragma once
// The dye levels and sizes that set dead cells and debris apart from the cells a population could
// miss. Dead cells keep their markers and belong to no population but the lymphocytes: where the
// viability dye splits the dead from the living they are set aside by the dye, elsewhere by their
// size, as dead cells are smaller on forward scatter than living ones. Nor is debris, however its
// stains read, a cell left out.

#include <cstdint>
#include <optional>

#include "core/model/event_checks/detail.hpp"

namespace morvantix::model::competence {

// Dead cells: cells whose ln FSC-A lies more than this many spreads below the population's living
// cells, whose centre and spread are read from the upper half of its ln FSC-A, which dead cells do
// not reach.
inline constexpr double kSmallerSpread = 2.5;
// Debris: no cell counted lies more than this many spreads below them, whatever the dye says of it.
inline constexpr double kDebrisSpread = 4;
// And where the population is itself debris, or holds too few cells to size them, the cells
// counted are debris when they spread on ln FSC-A as no cells of one kind do: the spread of their
// upper half (read as for the living cells) and that of their middle half (interquartile range /
// 1.349) both above this (cells of one kind spread by some 10-20 % on forward scatter, debris over
// a decade; doublets among cells widen only the first, dead cells only the second); then none is
// counted.
inline constexpr double kCellSizeSpread = 0.25;

// How the dead cells were set apart from the cells a population could miss.
enum class DeadCells : std::uint8_t {
  Counted,         // the lymphocytes hold dead cells: they are counted
  ByDye,           // the viability dye splits them from the living
  ByOwnDye,        // the lineage's own cells split on the dye, where the lymphocytes' split is not read
  ByScatterNoDye,  // by their size: the sample has no viability dye the model reads
  // By their size, where the cells the model calls dead and those it calls live do not split on the dye:
  ByScatterElsewhere,  // the dye splits the lymphocytes, but the model's dead cells do not sit where it puts dead cells
  ByScatterNoDead,     // the dye shows no second peak: no dead cells
  ByScatterNoSplit,    // the dye shows a second peak but no valley before it
  ByScatterTooFew,     // by their size: too few lymphocytes are called dead to measure the dye's split
  ByScatterNoCall,     // by their size: the model answered no live lymphocytes to measure it by
};

struct ViabilitySplit;

}  // namespace morvantix::model::competence

namespace morvantix::model::competence::detail {

class SampledCells;

// The centre and spread of a normal read off the upper half of sorted values (their upper quartile
// and 90th percentile, which lie 0.6745 and 1.2816 spreads above its centre): cells smaller than
// the rest (dead cells, debris) do not move them.
struct UpperHalf {
  double centre = 0, spread = 0;
};
UpperHalf upper_half(const Values& sorted);

// 1 for the cells no smaller on forward scatter than the living cells of `own`: ln FSC-A at least
// the centre of its upper half's spread less `spreads` spreads; every cell without FSC-A.
Flags not_smaller(const SampledCells& cells, const Flags& own, double spreads = kSmallerSpread);

// The level on the viability dye above which a cell of the lineage `counted` is dead: as many of
// their own spreads (of the lower half) above the median of their living cells (those no smaller
// than the living cells of `own`) as the lymphocytes' valley lies above the living lymphocytes',
// and not above the valley between them and their dead where they split on the dye themselves;
// none where that is not above the lymphocytes' valley, or too few cells set it. For cells whose
// living cells may glow more on the dye than living lymphocytes (the rules say which).
std::optional<double> own_dead_level(const SampledCells& cells, const Flags& counted, const Flags& own,
                                     const ViabilitySplit& viability);

// How the dead cells are set apart where the lymphocytes' viability split is as measured.
DeadCells dead_cells_by(const ViabilitySplit& v);

}  // namespace morvantix::model::competence::detail
