#pragma once
// The Copilot's data-driven gate proposals: the tools that read the workspace's events and hand
// them to the fits of core/proposers (the marker threshold of one channel, the scatter gate and
// the singlet gates), and turn the fits into proposals or refusals for the model. Each fit runs as
// one job on the blocking pool; every failure is a text for the model without a final full stop.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/ai/proposers/singlet_corridor.hpp"
#include "app/ai/tooling/tool_call.hpp"
#include "app/ai/tooling/workspace_context.hpp"
#include "core/proposers/scatter_gate.hpp"
#include "core/proposers/singlet_gate.hpp"
#include "core/proposers/threshold.hpp"

namespace morvantix::ai::pending_proposals {
struct RequestProposalState;
}  // namespace morvantix::ai::pending_proposals

namespace morvantix::ai::proposers {

using morvantix::proposers::fit_scatter_gate;
using morvantix::proposers::fit_singlet_band;
using morvantix::proposers::fit_threshold;
using morvantix::proposers::fit_width_singlet_gate;
using morvantix::proposers::kFitSampleLimit;
using morvantix::proposers::low_scatter_edge;
using morvantix::proposers::Point;
using morvantix::proposers::ScatterGateFit;
using morvantix::proposers::ScatterTarget;
using morvantix::proposers::SingletBand;
using morvantix::proposers::ThresholdFit;

// ---- proposal records and the proposer tool bodies ----

// The population a proposer measures in.
struct MeasurementScope {
  std::string label;  // "the whole file", "existing gate '{}'", "'{}' (pending approval; ...)"
  std::optional<std::string> parent_name;
  std::optional<std::string> parent_gate_id;
  std::optional<gating::GateSpec> population;  // none: every event of the file
  std::optional<app::SpilloverInput> compensation;
  std::string path;                                     // the active file
  std::vector<gate_validation::PanelChannel> channels;  // name and label, in file order
};

// One gate measured in the request, handed to create_gate by its id.
struct MeasuredProposal {
  std::string id;                                          // "P{n}"
  std::vector<std::pair<std::uint64_t, double>> measured;  // (channel index, value cut at)
  std::string tool;
  json::Json gate;  // the create_gate arguments it stands for
};

struct ProposerOutcome {
  std::string text;
  std::vector<MeasuredProposal> proposals;  // empty on a refusal
  bool is_error = false;
};

// FSC, SSC or BSC at the start of the trimmed, upper-cased name.
bool is_scatter_channel(std::string_view name);
// The best channel whose name begins with the prefix ("FSC" or "SSC"): area before height before no
// pulse suffix, a plain three-letter base first; never a width channel.
std::optional<std::size_t> find_scatter_channel(std::span<const gate_validation::PanelChannel> channels,
                                                std::string_view prefix);
// Both channel names split into one base and two different pulse measures.
bool is_pulse_pair(std::uint64_t x, std::uint64_t y, std::span<const gate_validation::PanelChannel> channels);
bool is_width_channel(std::span<const gate_validation::PanelChannel> channels, std::uint64_t index);

std::expected<std::pair<std::vector<double>, std::vector<double>>, std::string> load_scope_pair_events(
    const MeasurementScope& scope, std::uint64_t x, std::uint64_t y);
json::Json proposal_gate_object(std::string_view name, std::string_view gate_type, std::uint64_t x,
                                std::optional<std::uint64_t> y, const MeasurementScope& scope);
// A value written into a proposal's JSON: one decimal from magnitude 100, else four (halves away
// from zero); null when not finite.
json::Json rounded_coordinate(double v);
// {"vertices": [[x, y], ...]}, each coordinate rounded (one decimal from 100, else four; null when not finite).
json::Json polygon_coordinates_object(std::span<const Point> vertices);
std::string from_proposal_hint(std::string_view id, std::string_view gate_name, const MeasurementScope& scope);
// "[{}] {} ({})", or "[{}] {}" without a label.
std::string proposer_channel_label(std::span<const gate_validation::PanelChannel> channels, std::uint64_t index);

// The bodies of propose_singlet_gate and propose_scatter_gate: measure the scope's events and
// answer one proposal (its id from the request's counter) or a refusal.
ProposerOutcome propose_singlet_gate(const json::Json& arguments, const MeasurementScope& scope,
                                     std::uint64_t& counter);
ProposerOutcome propose_scatter_gate(const json::Json& arguments, const MeasurementScope& scope,
                                     std::uint64_t& counter);

// ---- marker thresholds of one channel ----

// The channel a call names by "parameter_index" or "marker" (a marker carried on its own by exactly
// one channel wins), or the instruction for the model when there is none.
std::variant<std::uint64_t, std::string> resolve_marker_channel(
    const json::Json& arguments, std::span<const gate_validation::PanelChannel> channels);
// Neither scatter nor a technical channel (Time, Event count, Width, HDR-T).
bool is_marker_channel(std::string_view name);
// The one marker the channel carries, or none.
std::optional<std::string> single_marker_of_channel(const gate_validation::PanelChannel& channel);

// The asinh scale of a channel over the whole file: cofactor (from its range and the spread of its
// negative values), scale top (at least 1), and its smallest and largest finite value.
struct ChannelScale {
  double cofactor = 150;
  double top = 262144;
  double min = 0, max = 0;
};

std::expected<std::vector<double>, std::string> load_channel_values(
    std::string_view path, std::uint64_t index, const std::optional<app::SpilloverInput>& compensation);
std::expected<ChannelScale, std::string> channel_scale(const MeasurementScope& scope, std::uint64_t index);
std::expected<ThresholdFit, std::string> run_threshold_fit(std::vector<double> values, double cofactor, double top);
std::string describe_fit_method(const ThresholdFit& fit);
// The provenance object of a threshold proposal.
json::Json threshold_evidence(const ThresholdFit& fit, const MeasurementScope& scope,
                              std::span<const std::pair<std::uint64_t, double>> cuts, double cofactor);
// "\nGX-4's own cut on this channel: ..." from the latest prediction for the file, the pointer to
// predict_populations for a marker the model covers, or empty.
std::string model_cut_note(std::string_view path, std::uint64_t index, const std::optional<std::string>& marker);

// The create_gate arguments of a rectangle proposal with its confidence and rounded coordinates.
json::Json rectangle_proposal(std::string_view name, std::uint64_t x, std::uint64_t y, double x_min, double x_max,
                              double y_min, double y_max, std::string_view confidence, const MeasurementScope& scope);
// The four quadrants of the cuts of two marker channels.
ProposerOutcome find_quadrant_thresholds(const MeasurementScope& scope, std::uint64_t& counter, std::uint64_t x,
                                         std::uint64_t y);

// The body of find_threshold: the positive and the negative range gate of one marker channel; with
// a side-scatter second axis two rectangles below the lymphocytes' side-scatter edge; with a
// second marker the four quadrants.
ProposerOutcome find_threshold(const json::Json& arguments, const MeasurementScope& scope, std::uint64_t& counter);

// ---- roles of gates ----

enum class QcKind : std::uint8_t { Scatter, Singlet, Viability };  // stacked in this order
enum class GateRole : std::uint8_t { QualityControl, Marker, Other };

// Whether a population name names events that are thrown away (dead cells, debris, beads,
// doublets, junk, noise, aggregates), and not their exclusion.
bool name_has_qc_word(std::string_view name);
bool is_viability_channel(const gate_validation::PanelChannel& channel);
// What the two sides of a cut on the channel are called: "CD4+" and "CD4-" for a marker, "Dead" and
// "Live" for a viability dye (dead cells take it up), "Dump+" and "Dump-" for a dump channel (also
// one that carries the viability dye with lineage markers), else the channel's name with the sign.
struct CutNames {
  std::string marker, positive, negative;
};
CutNames cut_names(const gate_validation::PanelChannel& channel);
// A dump channel: several lineage markers on one detector, gated out together.
bool is_dump_channel(const gate_validation::PanelChannel& channel);
std::optional<QcKind> qc_gate_kind(std::string_view name, std::span<const std::uint64_t> axes,
                                   std::span<const gate_validation::PanelChannel> channels);
// The role of a gate described by tool arguments ("name", "x_parameter_index", "y_parameter_index").
GateRole qc_kind_of_args(const json::Json& arguments, std::span<const gate_validation::PanelChannel> channels);
// The role of an existing gate, from its name and first two axis indices.
GateRole gate_is_quality_control(const GateContextEntry& gate, std::span<const gate_validation::PanelChannel> channels);

// CD3 positive, and CD4 and CD8 (when named) negative.
bool is_t_cell_name(std::string_view name);
// A gate proposed in the request: its name and role, in proposal order.
struct PendingRole {
  std::string name;
  GateRole role = GateRole::Other;
};
// The CD3+ T-cell population for a CD4 or CD8 subset: the latest such pending marker proposal, else
// the first existing marker gate of that name that no other gate shares; none otherwise.
std::optional<std::string> default_parent_population(std::span<const PendingRole> pending,
                                                     std::span<const gate_validation::PanelChannel> channels,
                                                     std::span<const GateContextEntry> gates);

// ---- the runner of the proposal tools ----

// Carries out the proposer the call's tool record names (propose_singlet_gate, propose_scatter_gate,
// for any other find_threshold) inside the population named by "parent_gate_id" /
// "parent_gate_name" (a pending proposal or one existing gate; for find_threshold without a parent
// the CD3+ gate of a CD4 or CD8 cut, unless the analyst describes an own method, else the deepest
// quality-control gate), with the compensation in force; numbers the proposals from the request's
// counter and keeps them and their cuts in the request.
ToolResult run_proposer_tool(pending_proposals::RequestProposalState& state, const ToolCall& call,
                             const WorkspaceContext& workspace);

}  // namespace morvantix::ai::proposers
