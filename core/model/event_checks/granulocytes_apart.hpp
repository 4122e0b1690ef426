#pragma once
// Cells bright on CD16 and without CD14 told from neutrophils. Neutrophils are bright on CD16 and
// carry no CD14, nor HLA-DR, and the low tail of their side scatter reaches down into the band where
// monocytes sit: a non-classical monocyte, dim on CD14 and bright on CD16 there, is one only where
// the panel tells it from them. Where it has HLA-DR, which monocytes carry and neutrophils and NK
// cells do not, by HLA-DR above the top of the model's T and NK cells on it; elsewhere by CD14 above
// the top of its lymphocytes on it (monocytes carry some, neutrophils as little as lymphocytes, in
// blood as labs stain it), or by side scatter below the granulocytes' band that the sample itself
// shows: the CD16-bright events the model places in no population above the monocytes' band, down
// to three of their spreads below their centre (both read off their upper half).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/event_checks/detail.hpp"

namespace morvantix::model::competence::detail {

class SampledCells;

// 1 for the cells the panel tells from neutrophils, of a lineage read in the monocytes' band (so
// on a panel with side scatter). `cd16`, `bright_level`: the lineage's CD16 and its level there. Adds HLA-DR to
// `positive` where that tells them apart.
Flags granulocytes_apart(const SampledCells& cells, std::string_view cd16, double bright_level,
                         std::vector<std::string>& positive);

// The cells above the monocytes' band (the one the model's monocytes brightest on CD14 set) that
// are monocytes all the same: where the sample shows no granulocytes above that band (on a panel
// with CD16, fewer than kEventCheckCells of the CD16-bright events the model places in no
// population sit there), nothing else does, and the cells up to the upper edge of those monocytes'
// own peak on side scatter (kPeakEdge spreads above its centre, both read off their lower half,
// which a model that cut through the peak's upper side does not move) are. The band's top (the
// granulocytes' bound, or the brightest monocytes' own 99th percentile, which that cut lowers)
// would leave them out. None where granulocytes sit there, or nothing sets the band or the edge.
std::optional<Flags> monocytes_above_band(const SampledCells& cells);

}  // namespace morvantix::model::competence::detail
