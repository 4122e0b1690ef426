// The roles of gates for placement: quality-control gates (scatter, singlets, viability), marker
// gates and the rest; and the CD3+ T-cell population that CD4 and CD8 subsets go under.

#include <algorithm>

#include "app/ai/proposers/proposers.hpp"
#include "app/ai/tooling/tool_call.hpp"
#include "core/common/unicode.hpp"
#include "core/marker_vocab/resolve.hpp"
#include "core/marker_vocab/vocabulary.hpp"

namespace morvantix::ai::proposers {

using gate_validation::PanelChannel;
using json::Json;

// Sorts gates into quality control, marker or other from their name and axis channels, and picks
// the T-cell population that other gates can be placed under. Tool-call arguments and existing
// gates share one path: an existing gate is first rewritten as arguments, then the name and axes
// are tested for a quality-control kind, and marker channels are considered only after that. The
// parent search builds on these roles, so a gate classed as quality control is not offered as a
// parent, whatever its name claims.
bool name_has_qc_word(std::string_view name) {
  const std::string lowered = unicode::to_lower(name);
  constexpr std::string_view kDiscarded[] = {"dead", "debris", "bead", "doublet", "junk", "noise", "aggregate"};
  constexpr std::string_view kKept[] = {"exclu", "non-",    "non ",   "free", "removed",
                                        "live",  "singlet", "viable", "minus"};
  // A kept word overrides a discarded one: "Dead cells" gives true, while "Non-debris" and
  // "Live/Dead" give false. Matching is by substring, on the lowered name.
  if (std::ranges::none_of(kDiscarded, [&](std::string_view w) { return lowered.contains(w); })) return false;
  return std::ranges::none_of(kKept, [&](std::string_view w) { return lowered.contains(w); });
}

bool is_viability_channel(const PanelChannel& channel) {
  // Tested first because it needs no vocabulary; without one, this is the only way a channel
  // counts as viability.
  if (gate_validation::channel_marker_set(channel).contains("VIABILITY")) return true;
  const auto& vocabulary = marker_vocab::vocabulary();
  if (!vocabulary) return false;
  return marker_vocab::resolve_channel(*vocabulary, channel.name, channel.label).channel_class ==
         marker_vocab::ChannelClass::Viability;
}

bool is_dump_channel(const PanelChannel& channel) {
  const auto& vocabulary = marker_vocab::vocabulary();
  if (!vocabulary) return false;
  return marker_vocab::resolve_channel(*vocabulary, channel.name, channel.label).channel_class ==
         marker_vocab::ChannelClass::Dump;
}

std::optional<QcKind> qc_gate_kind(std::string_view name, std::span<const std::uint64_t> axes,
                                   std::span<const PanelChannel> channels) {
  if (name_has_qc_word(name) || axes.empty()) return std::nullopt;
  // Guards the direct indexing of channels below; one index out of range rejects the whole gate.
  if (std::ranges::any_of(axes, [&](std::uint64_t a) { return a >= channels.size(); })) return std::nullopt;
  if (axes.size() == 2) {
    // Tested before scatter, so a pair that passes both tests counts as singlet.
    if (is_pulse_pair(axes[0], axes[1], channels)) return QcKind::Singlet;
    if (is_scatter_channel(channels[axes[0]].name) && is_scatter_channel(channels[axes[1]].name))
      return QcKind::Scatter;
  }
  for (const std::uint64_t a : axes) {
    if (is_viability_channel(channels[a])) return QcKind::Viability;
  }
  return std::nullopt;
}

GateRole qc_kind_of_args(const Json& arguments, std::span<const PanelChannel> channels) {
  const std::string* text = text_argument(arguments, "name");
  const std::string name = text ? *text : std::string();
  const std::vector<std::uint64_t> axes = gate_validation::read_axis_indices(arguments, channels.size());
  if (qc_gate_kind(name, axes, channels)) return GateRole::QualityControl;
  // The kind above is also empty for names of discarded events; without this line such a gate on a
  // marker axis would get the marker role.
  if (name_has_qc_word(name)) return GateRole::Other;
  for (const std::uint64_t a : axes) {
    if (is_marker_channel(channels[a].name)) return GateRole::Marker;
  }
  return GateRole::Other;
}

GateRole gate_is_quality_control(const GateContextEntry& gate, std::span<const PanelChannel> channels) {
  Json arguments{{"name", gate.name}};
  // Only the first two axes are carried over; later ones do not affect the role.
  if (gate.axis_indices && !gate.axis_indices->empty()) {
    arguments["x_parameter_index"] = (*gate.axis_indices)[0];
    if (gate.axis_indices->size() > 1) arguments["y_parameter_index"] = (*gate.axis_indices)[1];
  }
  return qc_kind_of_args(arguments, channels);
}

bool is_t_cell_name(std::string_view name) {
  bool cd3_positive = false;
  for (const auto& claim : gate_validation::parse_name_claims(name)) {
    if (claim.marker == "CD3" && claim.level == gate_validation::ExpressionLevel::Positive) cd3_positive = true;
    // CD4 or CD8 at any level but negative marks a subset, wherever it stands in the name: CD3+
    // CD4- still passes, CD3+ CD4+ does not.
    if ((claim.marker == "CD4" || claim.marker == "CD8") && claim.level != gate_validation::ExpressionLevel::Negative) {
      return false;
    }
  }
  return cd3_positive;
}

std::optional<std::string> default_parent_population(std::span<const PendingRole> pending,
                                                     std::span<const PanelChannel> channels,
                                                     std::span<const GateContextEntry> gates) {
  // Pending gates win over existing ones, and the last in the list is tried first.
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
    if (it->role == GateRole::Marker && is_t_cell_name(it->name)) return it->name;
  }
  for (const GateContextEntry& gate : gates) {
    // The result is a bare name, so one shared by several gates could not tell which is meant. The
    // count includes the gate itself, hence more than 1.
    if (std::ranges::count(gates, gate.name, &GateContextEntry::name) > 1) continue;
    if (gate_is_quality_control(gate, channels) == GateRole::Marker && is_t_cell_name(gate.name)) return gate.name;
  }
  return std::nullopt;
}

}  // namespace morvantix::ai::proposers
