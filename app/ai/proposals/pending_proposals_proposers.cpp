// The runner of the three proposal tools: it loads the active file's channels, chooses the
// population the measurement is made in (for find_threshold possibly a parent of its own), checks
// the compensation in force, runs the tool, and keeps what was measured for the rest of the request.

#include <fmt/format.h>

#include <algorithm>

#include "app/ai/proposals/pending_proposals.hpp"
#include "app/ai/proposers/proposers.hpp"
#include "app/ai/tooling/tool_call.hpp"
#include "app/ai/tools/tool_registry.hpp"

namespace morvantix::ai::proposers {

namespace {

using json::Json;

// The name is written into the call's arguments as parent_gate_name and the reason is quoted in
// the answer. The reason is a view that owns nothing, so it must point at text that outlives the
// choice, as the string literals in automatic_parent do.
struct ParentChoice {
  std::string name;
  std::string_view reason;
};

// Returns nothing when the call names a parent by id or name or asks for the whole file, so an
// explicit choice is never overridden. Otherwise the T cell gate is tried first for CD4 and CD8,
// and the deepest quality-control gate after it.
std::optional<ParentChoice> automatic_parent(const Json& arguments,
                                             const pending_proposals::RequestProposalState& state,
                                             const WorkspaceContext& workspace,
                                             std::span<const gate_validation::PanelChannel> channels) {
  const auto reference = gate_validation::read_parent_reference(arguments);
  if (reference.id || reference.name) return std::nullopt;
  if (arguments.is_object()) {
    // Only a JSON true opts out; false, or the text "true", still gets an automatic parent.
    const auto it = arguments.find("whole_file");
    if (it != arguments.end() && it->is_boolean() && it->get<bool>()) return std::nullopt;
  }
  std::optional<std::string> marker;
  // The variant holds an index only when the marker argument resolves to a channel. Otherwise the
  // marker stays empty, which rules out the T cell branch but not the quality-control one.
  if (const auto resolved = resolve_marker_channel(arguments, channels);
      std::holds_alternative<std::uint64_t>(resolved)) {
    marker = single_marker_of_channel(channels[std::get<std::uint64_t>(resolved)]);
  }
  // own_method switches off only this branch. When it is set, or when no T cell gate is found,
  // control still reaches the quality-control choice below.
  if (marker && (*marker == "CD4" || *marker == "CD8") && !state.own_method) {
    std::vector<PendingRole> roles;
    for (const auto& p : state.proposals) roles.push_back({p.name, p.role});
    if (auto t_cells = default_parent_population(roles, channels, workspace.gates)) {
      return ParentChoice{*t_cells, "the CD3+ gate: CD4 and CD8 subsets are measured among T cells"};
    }
  }
  if (auto qc = pending_proposals::deepest_qc_parent(state.proposals, channels, workspace.gates)) {
    return ParentChoice{
        *qc, "the deepest quality-control gate: debris and doublets fill the valley a whole-file histogram needs"};
  }
  return std::nullopt;
}

ToolResult answer(const ToolCall& call, std::string text, bool is_error) {
  ToolResult result;
  result.tool_call_id = call.id;
  result.content = std::move(text);
  result.is_error = is_error;
  return result;
}

// The fit of the proposer that `kind` names (find_threshold for any other kind).
ProposerOutcome propose(ProposalKind kind, const Json& arguments, const MeasurementScope& scope,
                        std::uint64_t& counter) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point out
  // a kind added later.
  switch (kind) {
    case ProposalKind::SingletGate: return propose_singlet_gate(arguments, scope, counter);
    case ProposalKind::ScatterGate: return propose_scatter_gate(arguments, scope, counter);
    case ProposalKind::Threshold:
    case ProposalKind::None:
    case ProposalKind::Gate:
    case ProposalKind::QuadrantGates:
    case ProposalKind::BooleanGate:
    case ProposalKind::ModelGates: break;
  }
  return find_threshold(arguments, scope, counter);
}

}  // namespace

// Each early return happens before the fit, so a refused call leaves no measured values or
// proposals in the state. On success the results stay there, where create_quadrant_gates later
// looks them up by id.
ToolResult run_proposer_tool(pending_proposals::RequestProposalState& state, const ToolCall& call,
                             const WorkspaceContext& workspace) {
  // This is a local object, so the parent added below reaches the lookup and the fit while
  // call.arguments stays as the model sent it.
  Json arguments = pending_proposals::canonical_parent_reference(state, call.arguments);
  if (!workspace.active_file_path) return answer(call, "No FCS file is currently loaded, or it cannot be read.", true);
  const std::string& path = *workspace.active_file_path;
  auto info = load_dataset_blocking(path);
  if (!info) return answer(call, "No FCS file is currently loaded, or it cannot be read.", true);
  MeasurementScope scope;
  scope.path = path;
  scope.channels = channel_marker_labels(info->parameters, workspace);

  const ToolRecord* record = find_tool(call.name);
  // A tool name without a record gets the kind None. It still runs find_threshold through propose,
  // but without an automatic parent.
  const ProposalKind kind = record ? record->proposal : ProposalKind::None;
  std::optional<ParentChoice> automatic;
  if (kind == ProposalKind::Threshold) {
    automatic = automatic_parent(arguments, state, workspace, scope.channels);
    // Must come before parent_population_label, so the chosen name is resolved in the same way as
    // one the model typed.
    if (automatic && arguments.is_object()) arguments["parent_gate_name"] = automatic->name;
  }

  // The population: a pending proposal or one existing gate, by id or by name.
  const auto parent = pending_proposals::parent_population_label(state.proposals, arguments, workspace.gates);
  if (const auto* unresolved = std::get_if<pending_proposals::UnresolvedParent>(&parent)) {
    return answer(call,
                  fmt::format("Nothing was measured: parent '{}' is neither a gate proposed earlier in this "
                              "conversation nor exactly one existing gate. Omit it to measure the whole file, or "
                              "use the exact name.",
                              pending_proposals::quoted_text(unresolved->reference)),
                  true);
  }
  const auto& resolved = std::get<pending_proposals::ResolvedParent>(parent);
  scope.label = resolved.label;
  scope.parent_name = resolved.parent_gate_name;
  scope.parent_gate_id = resolved.parent_gate_id;
  scope.population = resolved.population;
  // An empty population is accepted only when no parent is set, which means the whole file. Going
  // on here would pair a parent's label with a scope that carries no population.
  if ((scope.parent_name || scope.parent_gate_id) && !scope.population) {
    return answer(call,
                  fmt::format("Nothing was measured: the population of {} is not available. Measure in its nearest "
                              "existing ancestor, or omit the parent for the whole file.",
                              scope.label),
                  true);
  }
  auto compensation = check_compensation_context(workspace);
  if (!compensation) return answer(call, fmt::format("Nothing was measured: {}.", compensation.error()), true);
  scope.compensation = *compensation;

  // The counter lives in the request state and is passed by reference, so its count carries over
  // from one call to the next.
  ProposerOutcome outcome = propose(kind, arguments, scope, state.proposal_counter);
  if (automatic && !outcome.is_error) {
    outcome.text = fmt::format(
        "No parent was named, so this was measured inside '{}' ({}), not the whole file; pass \"parent_gate_name\" to "
        "choose another, or \"whole_file\": true.\n{}",
        automatic->name, automatic->reason, outcome.text);
  }
  // Must run before the move below, which empties the proposals of their content. A proposal
  // measured as (3, 512) and (5, 880) adds one value under channel 3 and one under channel 5;
  // repeated values are kept.
  for (const MeasuredProposal& proposal : outcome.proposals) {
    for (const auto& [channel, value] : proposal.measured) {
      state.measured_values[channel].push_back({value, pending_proposals::MeasuredKind::Proposal});
    }
  }
  std::ranges::move(outcome.proposals, std::back_inserter(state.measured_proposals));
  return answer(call, std::move(outcome.text), outcome.is_error);
}

}  // namespace morvantix::ai::proposers
