// The runner of the three proposal tools: it loads the active file's channels, chooses the
// population the measurement is made in (for find_threshold possibly a parent of its own), checks
// the compensation in force, runs the tool, and keeps what was measured for the rest of the request.

#include <fmt/format.h>

#include <algorithm>

#include "app/ai/proposers.hpp"
#include "app/ai/tool_arms.hpp"
#include "app/ai/tool_executor.hpp"

namespace morvantix::ai::proposers {

namespace {

using json::Json;

struct ParentChoice {
  std::string name;
  std::string_view reason;
};

// The deepest quality-control gate among the existing gates (the longest lineage, ties to the
// earlier gate), else the latest pending quality-control proposal.
std::optional<std::string> deepest_quality_control(std::span<const GateContextEntry> gates,
                                                   std::span<const gate_validation::PanelChannel> channels,
                                                   std::span<const PendingParent> pending) {
  const GateContextEntry* deepest = nullptr;
  std::size_t depth = 0;
  for (const GateContextEntry& gate : gates) {
    if (gate_is_quality_control(gate, channels) != GateRole::QualityControl) continue;
    const std::size_t d = gate_validation::gate_lineage(gate, gates).size();
    if (!deepest || d > depth) deepest = &gate, depth = d;
  }
  if (deepest) return deepest->name;
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
    if (it->role == GateRole::QualityControl) return it->name;
  }
  return std::nullopt;
}

std::optional<ParentChoice> automatic_parent(const Json& arguments, const ProposerRequest& request,
                                             const WorkspaceContext& workspace,
                                             std::span<const gate_validation::PanelChannel> channels,
                                             std::span<const PendingParent> pending) {
  const auto reference = gate_validation::read_parent_reference(arguments);
  if (reference.id || reference.name) return std::nullopt;
  if (arguments.is_object()) {
    const auto it = arguments.find("whole_file");
    if (it != arguments.end() && it->is_boolean() && it->get<bool>()) return std::nullopt;
  }
  std::optional<std::string> marker;
  if (const auto resolved = resolve_marker_channel(arguments, channels); std::holds_alternative<std::uint64_t>(resolved)) {
    marker = single_marker_of_channel(channels[std::get<std::uint64_t>(resolved)]);
  }
  if (marker && (*marker == "CD4" || *marker == "CD8") && !request.cd3_default_off) {
    std::vector<PendingRole> roles;
    for (const PendingParent& p : pending) roles.push_back({p.name, p.role});
    if (auto t_cells = default_parent_population(roles, channels, workspace.gates)) {
      return ParentChoice{*t_cells, "the CD3+ gate: CD4 and CD8 subsets are measured among T cells"};
    }
  }
  if (auto qc = deepest_quality_control(workspace.gates, channels, pending)) {
    return ParentChoice{*qc, "the deepest quality-control gate: debris and doublets fill the valley a whole-file histogram needs"};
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

}  // namespace

ToolResult run_proposer_tool(ProposerRequest& request, const ToolCall& call, const WorkspaceContext& workspace,
                             std::span<const PendingParent> pending) {
  Json arguments = call.arguments;
  if (!workspace.active_file_path) return answer(call, "No FCS file is currently loaded, or it cannot be read.", true);
  const std::string& path = *workspace.active_file_path;
  auto info = load_dataset_blocking(path);
  if (!info) return answer(call, "No FCS file is currently loaded, or it cannot be read.", true);
  MeasurementScope scope;
  scope.path = path;
  scope.channels = channel_marker_labels(info->parameters, workspace);

  std::optional<ParentChoice> automatic;
  if (call.name == "find_threshold") {
    automatic = automatic_parent(arguments, request, workspace, scope.channels, pending);
    if (automatic && arguments.is_object()) arguments["parent_gate_name"] = automatic->name;
  }

  // The population: a pending proposal by its name, else one existing gate by id or by name.
  const auto reference = gate_validation::read_parent_reference(arguments);
  scope.label = "the whole file";
  if (reference.id || reference.name) {
    const std::string lookup = reference.name.value_or(*reference.id);
    const GateContextEntry* by_id =
        reference.id ? tool_arms::find_gate(workspace.gates, *reference.id) : nullptr;
    const auto pending_match = std::ranges::find(pending, lookup, &PendingParent::name);
    if (by_id) {
      scope.label = fmt::format("existing gate '{}'", by_id->name);
      scope.parent_gate_id = by_id->id;
      scope.population = by_id->population_gate;
    } else if (pending_match != pending.end()) {
      scope.label = fmt::format("'{}' (pending approval; measured on its proposed geometry)", pending_match->name);
      scope.parent_name = pending_match->name;
      scope.population = pending_match->population;
    } else {
      const auto named = std::ranges::count(workspace.gates, lookup, &GateContextEntry::name);
      if (named != 1) {
        return answer(call,
                      fmt::format("Nothing was measured: parent '{}' is neither a gate proposed earlier in this "
                                  "conversation nor exactly one existing gate. Omit it to measure the whole file, or "
                                  "use the exact name.",
                                  lookup),
                      true);
      }
      const GateContextEntry& gate = *std::ranges::find(workspace.gates, lookup, &GateContextEntry::name);
      scope.label = fmt::format("existing gate '{}'", gate.name);
      scope.parent_name = gate.name;
      scope.population = gate.population_gate;
    }
    if (!scope.population) {
      return answer(call,
                    fmt::format("Nothing was measured: the population of {} is not available. Measure in its nearest "
                                "existing ancestor, or omit the parent for the whole file.",
                                scope.label),
                    true);
    }
  }
  auto compensation = check_compensation_context(workspace);
  if (!compensation) return answer(call, fmt::format("Nothing was measured: {}.", compensation.error()), true);
  scope.compensation = *compensation;

  ProposerOutcome outcome = call.name == "propose_singlet_gate"   ? propose_singlet_gate(arguments, scope, request.counter)
                            : call.name == "propose_scatter_gate" ? propose_scatter_gate(arguments, scope, request.counter)
                                                                  : find_threshold(arguments, scope, request.counter);
  if (automatic && !outcome.is_error) {
    outcome.text = fmt::format(
        "No parent was named, so this was measured inside '{}' ({}), not the whole file; pass \"parent_gate_name\" to "
        "choose another, or \"whole_file\": true.\n{}",
        automatic->name, automatic->reason, outcome.text);
  }
  for (const MeasuredProposal& proposal : outcome.proposals) {
    for (const auto& [channel, value] : proposal.measured) request.measured_values[channel].emplace_back(value, 0);
  }
  std::ranges::move(outcome.proposals, std::back_inserter(request.proposals));
  return answer(call, std::move(outcome.text), outcome.is_error);
}

}  // namespace morvantix::ai::proposers
