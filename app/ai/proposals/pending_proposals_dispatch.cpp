// The one entry point of every tool call of a Copilot request: the gate-creating tools become
// pending proposals, the proposer tools measure, every other tool goes to the tool executor. Around
// the executor it shows the pending proposals in list_gates, records the numbers that measuring
// tools report, and explains a failure on a gate the model itself proposed.

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "app/ai/proposals/pending_proposals.hpp"
#include "app/ai/tools/tool_arguments.hpp"
#include "app/ai/tools/tool_executor.hpp"
#include "app/ai/tools/tool_registry.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::pending_proposals {

using json::Json;

namespace {

constexpr std::string_view kNoGates = "No gates defined yet. Use create_gate to add gates.";

ToolCallOutcome outcome_of(ToolResult result, const ToolCall& call) {
  return {result.tool_call_id.empty() ? call.id : std::move(result.tool_call_id), std::move(result.content),
          result.is_error, std::move(result.actions), false};
}

template <class F>
void for_each_line(std::string_view text, F&& visit) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    visit(line);
    if (end >= text.size()) break;
    start = end + 1;
  }
}

void record_auto_gate(RequestProposalState& state, const Json& arguments, std::string_view text) {
  if (!arguments.is_object()) return;
  const auto it = arguments.find("parameter_indices");
  if (it == arguments.end() || !it->is_array()) return;
  std::vector<std::uint64_t> indices;
  for (const Json& element : *it) {
    if (element.is_number_unsigned() || (element.is_number_integer() && element.get<std::int64_t>() >= 0)) {
      indices.push_back(element.get<std::uint64_t>());
    }
  }
  if (indices.size() != 2) return;
  std::optional<std::pair<double, double>> center;
  for_each_line(text, [&](std::string_view line) {
    if (auto c = read_labelled_numbers(line, "Center:")) {
      center = c;
      const double x[] = {c->first};
      const double y[] = {c->second};
      record_axis_numbers(state, indices[0], x);
      record_axis_numbers(state, indices[1], y);
    } else if (auto r = read_labelled_numbers(line, "Radius:"); r && center) {
      const double x[] = {center->first - r->first, center->first + r->first};
      const double y[] = {center->second - r->second, center->second + r->second};
      record_axis_numbers(state, indices[0], x);
      record_axis_numbers(state, indices[1], y);
    }
  });
}

std::optional<std::uint64_t> header_index(std::string_view line) {
  const std::size_t close = line.find(']');
  std::string_view inside = unicode::trim(line.substr(1, close == std::string_view::npos ? close : close - 1));
  if (inside.starts_with('+')) inside.remove_prefix(1);
  if (inside.empty() || !std::ranges::all_of(inside, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(inside.data(), inside.data() + inside.size(), value);
  if (error != std::errc() || end != inside.data() + inside.size()) return std::nullopt;
  return value;
}

void record_distributions(RequestProposalState& state, std::string_view text) {
  std::optional<std::uint64_t> current;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view trimmed = unicode::trim(line);
    if (trimmed.starts_with('[')) {
      current = header_index(trimmed);
    } else if (!trimmed.empty() && current) {
      record_axis_numbers(state, *current, parse_number_list(trimmed));
    }
  });
}

// Records what a measuring tool reported, for the checks of gates typed by hand later on.
void record_measurements(RequestProposalState& state, const ToolCall& call, ToolReport report,
                         const WorkspaceContext& workspace, std::string_view text) {
  const Json& arguments = call.arguments;
  switch (report) {
    case ToolReport::None:
    case ToolReport::GateList: return;
    case ToolReport::AutoGateClusters: record_auto_gate(state, arguments, text); return;
    case ToolReport::Statistics:
      if (const auto index = index_argument(arguments, "parameter_index")) {
        record_axis_numbers(state, *index, parse_number_list(text));
      }
      return;
    case ToolReport::Distributions: record_distributions(state, text); return;
    case ToolReport::Bivariate: {
      const auto x = index_argument(arguments, "x_parameter_index");
      const auto y = index_argument(arguments, "y_parameter_index");
      if (x && y) {
        state.analysed_pairs.emplace(*x, *y);
        state.analysed_pairs.emplace(*y, *x);
        parse_geometry_lines(state, *x, *y, text);
      }
      return;
    }
    case ToolReport::ModelPopulations:
      record_model_values(state, workspace.active_file_path.value_or(std::string()));
      return;
  }
}

// Whether the answer is a measurement of one population (which a pending gate cannot be yet).
bool measures_population(ToolReport report) {
  switch (report) {
    case ToolReport::Statistics:
    case ToolReport::Distributions:
    case ToolReport::Bivariate: return true;
    case ToolReport::None:
    case ToolReport::GateList:
    case ToolReport::AutoGateClusters:
    case ToolReport::ModelPopulations: return false;
  }
  return false;
}

void append_pending_block(const RequestProposalState& state, std::string& content) {
  if (content == kNoGates) content = "No gates in the hierarchy yet.";
  content +=
      "\n\nPending the analyst's approval — proposed by you in this conversation, NOT in the hierarchy, cannot be "
      "evaluated, do not propose again:";
  for (const PendingProposal& p : state.proposals) content += "\n- " + p.description;
}

// A failure on a gate_id that is the name of a gate the model proposed in this request.
void explain_pending_gate(const RequestProposalState& state, const ToolCall& call, ToolReport report,
                          const WorkspaceContext& workspace, std::string& content) {
  const std::string* id = text_argument(call.arguments, "gate_id");
  if (!id) return;
  if (std::ranges::any_of(workspace.gates, [&](const GateContextEntry& g) { return g.id == *id; })) return;
  const std::string key = unicode::to_lower(unicode::trim(*id));
  if (key.empty()) return;
  const auto p = std::ranges::find(state.proposals, key, &PendingProposal::name_key);
  if (p == state.proposals.end()) return;
  const bool measuring = measures_population(report);
  const std::string_view closing =
      measuring ? "Nothing was computed. To measure for a gate under it, omit gate_id (whole file) or pass an EXISTING "
                  "ancestor's gate_id, and say which population the numbers come from. The proposer tools "
                  "(propose_singlet_gate, propose_scatter_gate, find_threshold) DO accept a pending gate as "
                  "parent_gate_name."
                : "Continue with the next distinct gate the user asked for, or finish your reply.";
  content = fmt::format(
      "Error: '{}' is a gate you proposed in this conversation. It is pending the analyst's approval and is NOT in the "
      "hierarchy yet, so {} cannot use it — this is expected, not a failure. It is already proposed; do not propose "
      "it again. {}",
      quoted_text(p->name), call.name, closing);
}

using ProposalBody = ToolCallOutcome (*)(RequestProposalState& state, const ToolCall& call,
                                         const WorkspaceContext& workspace);

// The body that turns a proposal tool's call into pending proposals.
ProposalBody proposal_body(ProposalKind kind) {
  switch (kind) {
    case ProposalKind::None: return nullptr;
    case ProposalKind::Gate: return create_gate;
    case ProposalKind::QuadrantGates: return create_quadrant_gates;
    case ProposalKind::BooleanGate: return create_boolean_gate;
    case ProposalKind::ModelGates: return apply_model_gates;
    case ProposalKind::SingletGate:
    case ProposalKind::ScatterGate:
    case ProposalKind::Threshold: return nullptr;
  }
  return nullptr;
}

}  // namespace

ToolCallOutcome refused_outcome(const ToolCall& call, std::string text) {
  return {call.id, std::move(text), true, {}, false};
}

namespace {
ToolCallOutcome carry_out(RequestProposalState& state, ToolCall call, const ToolRecord* record,
                          const WorkspaceContext& workspace);
}  // namespace

ToolCallOutcome execute_tool_with_proposals(RequestProposalState& state, const ToolCall& original,
                                            const WorkspaceContext& workspace) {
  const ToolRecord* record = find_tool(original.name);
  // A list longer than its bound is refused from its size alone, before the call is copied or any
  // of its items is read.
  if (record) {
    if (auto over = list_over_its_bound(record->definition(), original.arguments)) {
      return outcome_of(tool_error_result(over->text), original);
    }
  }
  // Keys that only the program sets (ids, sources, provenance) never come from the model, and a
  // parent reference that is no text (read as absent) is dropped.
  ToolCall call{original.id, original.name, strip_program_keys(original.name, original.arguments)};
  // The tools carried out here are held against their schema before they do any work; the
  // executor holds the others itself. A list over its bound, and any misfit of apply_model_gates
  // (which runs the model on its own), are refused at once. Otherwise the call is tried on a copy
  // of the request's state with no work allowed: its own refusals of a missing or unreadable
  // argument stand (and what they noted is kept); anything else is answered with the refusal and
  // leaves the state as it was.
  if (record && (record->route == ToolRoute::Proposal || record->route == ToolRoute::Proposer)) {
    // A value outside the schema's choices is the tool's to read (" AND " is an operation).
    if (auto wrong = wrong_argument(record->definition(), call.arguments); wrong && !wrong->outside_choices) {
      if (wrong->list_over_bound || record->proposal == ProposalKind::ModelGates) {
        return outcome_of(tool_error_result(wrong->text), call);
      }
      RequestProposalState trial = state;
      ToolCallOutcome outcome;
      bool work_refused = false;
      {
        const RefusedWorkScope refusing;
        outcome = carry_out(trial, call, record, workspace);
        work_refused = refusing.refused_work();
      }
      if (!outcome.is_error || work_refused) return outcome_of(tool_error_result(wrong->text), call);
      state = std::move(trial);
      return outcome;
    }
  }
  return carry_out(state, call, record, workspace);
}

namespace {

ToolCallOutcome carry_out(RequestProposalState& state, ToolCall call, const ToolRecord* record,
                          const WorkspaceContext& workspace) {
  if (record && record->takes_parent) {
    call.arguments = canonical_parent_reference(state, call.arguments);
    if (auto refusal = resolve_parent_reference(state.proposals, call.arguments, workspace.gates)) {
      return refused_outcome(call, std::move(*refusal));
    }
  }
  if (record) {
    if (const ProposalBody body = proposal_body(record->proposal)) return body(state, call, workspace);
    if (record->route == ToolRoute::Proposer)
      return outcome_of(proposers::run_proposer_tool(state, call, workspace), call);
  }
  ToolCallOutcome outcome = outcome_of(execute_tool_call(call, workspace), call);
  const ToolReport report = record ? record->report : ToolReport::None;
  if (!outcome.is_error) {
    if (report == ToolReport::GateList && !state.proposals.empty()) append_pending_block(state, outcome.content);
    record_measurements(state, call, report, workspace, outcome.content);
  } else {
    explain_pending_gate(state, call, report, workspace, outcome.content);
  }
  return outcome;
}

}  // namespace

}  // namespace morvantix::ai::pending_proposals
