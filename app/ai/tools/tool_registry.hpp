#pragma once
// The Copilot's tools, one record each: name, definition (description and argument schema), how a
// turn runs it, what its answer reports, the body the tool executor runs, and its flags. The
// definitions sent to the providers, the read-only list, the dispatch of the executor, of the
// proposals and of a Copilot turn, what a request notes of an answer and the tools whose refusals
// count as refused changes are all read from these records; a new tool is one record (with its
// definition and body) and the page's catalogue texts for its card.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "app/ai/tooling/tool_call.hpp"

namespace morvantix::ai {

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

// What a request notes of a tool's answer, for the checks of later calls (the proposals' dispatch
// switches over it): the numbers it measured, or the gate list the pending proposals join.
enum class ToolReport : std::uint8_t {
  None,
  GateList,          // the gates of the hierarchy; the request's pending proposals are listed beside them
  AutoGateClusters,  // the centres and radii of automatic gates on two parameters
  Statistics,        // the statistics of one parameter in a population
  Distributions,     // the distributions of parameters in a population
  Bivariate,         // the joint distribution of two parameters in a population
  ModelPopulations,  // the gating model's populations of the active file
};

using ToolBody = ToolResult (*)(const ToolCall& call, const WorkspaceContext& context);

struct ToolRecord {
  std::string_view name;
  ToolDefinition (*definition)();
  ToolRoute route;
  ProposalKind proposal;  // what a proposal tool's call becomes
  ToolReport report;      // what a request notes of its answer
  ToolBody body;          // what the executor runs; null for the tools it does not run on its own
  bool read_only;         // only reads the workspace and the data
  bool takes_parent;      // takes parent_gate_name / parent_gate_id, resolved against the request's proposals
  bool changes_state;     // asks for a workspace change: its error is a refusal
  bool creates_gates;     // creates gates whose ids ("gate_id", "gate_ids") the program assigns
};

// Every tool in the catalogue's fixed order (the order of the records in tool_registry.cpp).
std::span<const ToolRecord> tool_records();
// The record of that name (byte for byte), or none.
const ToolRecord* find_tool(std::string_view name);

// Every record's definition, in the catalogue's order.
std::vector<ToolDefinition> build_tool_definitions();

// The read-only records' definitions, in the catalogue's order.
std::vector<ToolDefinition> read_only_tool_definitions();

// Keeps the definitions whose record is read-only or whose name is one of `extra`, in their order.
void filter_tool_definitions(std::vector<ToolDefinition>& tools, std::span<const std::string_view> extra);

}  // namespace morvantix::ai
