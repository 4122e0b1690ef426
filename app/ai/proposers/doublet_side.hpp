#pragma once
// Whether a singlet gate leaves out the doublet side of the file's singlet corridor. A doublet of two
// singlets has about twice a singlet's area at the same height, so along the corridor the points of
// twice the singlet area must fall outside a singlet gate; a gate that holds most of them (a
// rectangle over the whole plot, say) keeps the doublets it is named for removing.

#include <optional>
#include <string>

#include "app/ai/proposers/singlet_corridor.hpp"
#include "core/gating/gate_definition.hpp"

namespace morvantix::ai::singlet_corridor {

// Probes along the corridor, from its low to its high end.
inline constexpr int kDoubletProbes = 9;

// The reason code "singlet_keeps_doublet_side:{inside}_of_{probes}_doublet_probes_inside" when more
// than half of the doublet probes lie inside the gate; none otherwise, and none for a pair whose
// orientation is not area against height (no doublet side is known there) or a gate of another
// kind than rectangle, polygon or ellipse.
std::optional<std::string> doublet_side_issue(const gating::GateSpec& gate, const SingletCorridor& corridor,
                                              PulseOrientation orientation);

}  // namespace morvantix::ai::singlet_corridor
