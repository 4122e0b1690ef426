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

}  // namespace morvantix::model::competence::detail
