#pragma once
// A marker's levels: where a cell sits with a population's cells on a marker they are positive on,
// and where it is negative on one they are negative on. The sample keeps each level it sets
// (SampledCells::level, SampledCells::negative_level), as several rules read the same.

#include <optional>

#include "core/model/event_checks/detail.hpp"

namespace morvantix::model::competence {

// A cell is at a population's level on a positive marker when it lies above this quantile of the
// population's cells and above the midpoint between their median and that of the cells negative
// on the marker (those below the level, found by halving again until the level holds still: when
// the population is most of the sample, the cells it leaves out are most of the other events).
inline constexpr double kPositiveQuantile = 0.05;
// The quantile one spread below a normal's centre.
inline constexpr double kOneSpreadBelow = 0.1587;
// The top of a group of cells: a marker with too few cells positive on it to set a midpoint is
// negative below the population's own top; a positive marker's level is never below the top of
// the cells negative on it; a lineage of lymphocytes is counted up to the top of its own cells'
// side scatter; a population holding a T subset's cells apart holds those above the subset's top
// (left_out_rules.hpp, HeldApart); and monocytes no brighter on CD14 than the lymphocytes' top
// are taken in.
inline constexpr double kOwnTopQuantile = 0.99;

}  // namespace morvantix::model::competence

namespace morvantix::model::competence::detail {

// A positive marker's level, whether it is the stain's own split (the reference hardly called), and
// whether the reference's cells stand apart on the marker from the rest (positive_level).
struct MarkerLevel {
  double value = 0;
  bool split = false;
  bool apart = true;
};

// The level at which a cell sits with the cells `in` on these values: above the 5th percentile of
// theirs and above the midpoint between their median and that of the other cells below the level,
// halved again until the level holds still (each step only lowers it); none with too few of either.
// Their cells stand apart from the others where their median lies more than the others' own spread
// above the others' median, that spread read off the others' lower half (which the cells left out,
// brighter, do not move).
std::optional<MarkerLevel> positive_level(const Values& values, const Flags& in);

// The level below which a cell is negative on these values next to the cells `own`: the midpoint
// between their median and that of the cells `positive` (those not among them), or the 99th
// percentile of theirs when too few cells are positive; none with too few of their own.
std::optional<double> negative_level(const Values& values, const Flags& own, const std::optional<Flags>& positive);

}  // namespace morvantix::model::competence::detail
