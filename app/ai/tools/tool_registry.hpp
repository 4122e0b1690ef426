#pragma once
// The Copilot's tools, one record each: name, definition (description and argument schema), how a
// turn runs it, the body the tool executor runs, and its flags. The definitions sent to the
// providers, the read-only list, the dispatch of the executor and of a Copilot turn and the tools
// whose refusals count as refused changes are all read from these records.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "app/ai/tooling/tool_call.hpp"

namespace morvantix::ai {

inline constexpr std::size_t kToolCount = 27;
inline constexpr std::size_t kReadOnlyToolCount = 10;

// Who carries a tool out in a Copilot turn.
enum class ToolRoute : std::uint8_t {
  Executor,  // the tool executor runs the record's body
  Proposal,  // the call becomes a pending proposal of the request
  Proposer,  // a data-driven proposer measures and numbers a proposal
  Figure,    // the figure exchange of the Copilot panel
};

// What the call of a proposal tool becomes (ToolRoute::Proposal) or measures (ToolRoute::Proposer);
// the proposals' dispatch runs the body of that kind. None for every other route.
enum class ProposalKind : std::uint8_t {
  None,
  Gate,           // one gate
  QuadrantGates,  // four quadrant gates from one centre
  BooleanGate,    // a gate combining others
  ModelGates,     // the gating model's gates
  SingletGate,    // a measured singlet band
  ScatterGate,    // a measured scatter gate
  Threshold,      // a measured threshold on one marker
};

using ToolBody = ToolResult (*)(const ToolCall& call, const WorkspaceContext& context);

struct ToolRecord {
  std::string_view name;
  ToolDefinition (*definition)();
  ToolRoute route;
  ProposalKind proposal;  // what a proposal tool's call becomes
  ToolBody body;          // what the executor runs; null for the tools it does not run on its own
  bool read_only;         // only reads the workspace and the data
  bool takes_parent;      // takes parent_gate_name / parent_gate_id, resolved against the request's proposals
  bool changes_state;     // asks for a workspace change: its error is a refusal
  bool creates_gates;     // creates gates whose ids ("gate_id", "gate_ids") the program assigns
};

// Every tool in the catalogue's fixed order.
std::span<const ToolRecord> tool_records();
// The record of that name (byte for byte), or none.
const ToolRecord* find_tool(std::string_view name);

// list_parameters, get_sample_metadata, get_statistics, create_gate, create_quadrant_gates,
// create_boolean_gate, evaluate_gate, list_gates, set_plot_parameters, set_transform,
// suggest_gating_strategy, analyze_distributions, analyze_bivariate_distribution, name_populations,
// toggle_compensation, delete_gate, rename_gate, run_auto_gate, run_statistical_test,
// get_compensation_matrix, predict_populations, apply_model_gates, propose_singlet_gate,
// propose_scatter_gate, find_threshold, build_figure, export_figure.
std::vector<ToolDefinition> build_tool_definitions();

// The read-only records' definitions in catalogue order: list_parameters, get_sample_metadata,
// get_statistics, evaluate_gate, list_gates, suggest_gating_strategy, analyze_distributions,
// analyze_bivariate_distribution, run_statistical_test, get_compensation_matrix.
std::vector<ToolDefinition> read_only_tool_definitions();

// Keeps the definitions whose record is read-only or whose name is one of `extra`, in their order.
void filter_tool_definitions(std::vector<ToolDefinition>& tools, std::span<const std::string_view> extra);

}  // namespace morvantix::ai
