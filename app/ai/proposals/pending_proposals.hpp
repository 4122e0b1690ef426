#pragma once
// The Copilot's gate proposals within one chat request. A gate the model asks for never enters the
// hierarchy here: it becomes a pending proposal of the request (named, placed under its parent,
// tested for repetition, checked against what the request measured) and a create_gate action that
// waits for the analyst's approval.
//
// The state lives for one ai_chat_with_tools request, owned by the turn and lent, for writing, to
// one tool call at a time; it is never shared between requests and takes no lock.
//
// The module's parts, one file each:
//   _record       the pending proposal record, gate ids, argument signatures
//   _request      what the analyst's messages say (numbers with their clause, top level, redo)
//   _numbers      numbers in texts, and the numbers recorded from measuring tools' results
//   _parents      parent references, populations, placement, naming, the gating model's values
//   _dispatch     the proposal-aware dispatch of every tool call
//   _finalize     the order of the reply's actions and the gates moved under a QC gate
//   _create_gate  create_gate calls          _quadrant   create_quadrant_gates calls
//   _boolean      create_boolean_gate calls  _model_gates apply_model_gates calls
//   _duplicates   repeated proposals         _typed_checks boundaries typed by hand
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/ai/proposers/proposers.hpp"
#include "app/ai/providers/provider.hpp"
#include "app/ai/tooling/assistant_action.hpp"
#include "app/ai/tooling/gate_validation.hpp"
#include "app/ai/tooling/proposal_texts.hpp"
#include "app/ai/tooling/workspace_context.hpp"
#include "core/common/json_reader.hpp"
#include "core/gating/gate_definition.hpp"

namespace morvantix::ai::pending_proposals {

// ---- the request's state ----

// Where a value measured on a channel during the request came from.
enum class MeasuredKind : std::uint8_t {
  Proposal = 0,     // a cut of a proposer tool's proposal
  GatingModel = 1,  // a boundary of the built-in gating model's prediction
  Analysis = 2,     // a number read from a measuring tool's result text
};

struct MeasuredValue {
  double value = 0;
  MeasuredKind kind = MeasuredKind::Analysis;
};

// One number the analyst typed, with the lower-cased words of its clause and the one marker the
// clause names (when it names exactly one).
struct UserNumber {
  double value = 0;
  std::vector<std::string> words;
  std::optional<std::string> marker;
};

// One gate proposed in the request. All texts are owned copies.
struct PendingProposal {
  std::string id;
  std::string name;           // trimmed, "Unnamed Gate" when missing
  std::string name_key;       // lower case
  std::string requested_key;  // the requested name's key, else name_key
  std::string signature;      // the canonical text of the identity-free arguments
  std::string description;    // the line of list_gates answers
  std::vector<std::uint64_t> axis_indices;
  gate_validation::Lineage lineage;  // the parent first, then its ancestors
  std::optional<std::string> requested_name;
  std::optional<std::string> parent_gate_id;
  std::optional<gating::GateSpec> definition;  // the whole population, within its parents
  gate_validation::ClaimSet marker_population;
  proposers::GateRole role = proposers::GateRole::Other;
};

struct RequestProposalState {
  std::vector<PendingProposal> proposals;                       // in the order proposed
  std::vector<proposers::MeasuredProposal> measured_proposals;  // the proposer tools' proposals
  std::vector<std::pair<std::string, std::string>> aliases;     // (measured proposal id, pending gate id)
  std::map<std::uint64_t, std::vector<MeasuredValue>> measured_values;
  std::set<std::pair<std::uint64_t, std::uint64_t>> analysed_pairs;  // both orders
  std::vector<UserNumber> user_numbers;                              // the latest message first
  std::uint64_t proposal_counter = 0;                                // numbers the proposer tools' ids "P{n}"
  bool root_requested = false;                                       // "top level", "at the root", "ungated", ...
  bool own_method = false;   // the latest message describes the analyst's own method
  bool replacement = false;  // the latest message asks to redo, replace, tighten ...
};

// Fills the numbers and the three flags from the request's messages (only user messages are read).
void read_request_context(RequestProposalState& state, std::span<const ChatMessage> messages);

// The clauses of a message: ended by a line feed, "!", ";", "?" or U+3002, and by "." or ","
// before white space or at the end; empty clauses skipped.
std::vector<std::string> message_clauses(std::string_view text);

// Whether the lower-cased, script-spaced words of the text ask to redo or replace something.
bool asks_redo(std::string_view text);

// ---- numbers in a text ----

// One number found in a text: where it stands (in Unicode scalar values of the text after the
// full-width digits, U+2212 and the full-width comma and full stop are read as ASCII) and every
// value it can stand for (1,234 gives 1234 and 1.234).
struct NumberMention {
  std::size_t start = 0;
  std::size_t end = 0;
  std::vector<double> values;
};
std::vector<NumberMention> extract_numbers(std::string_view text);

// Every candidate value of every number of the text, in order.
std::vector<double> parse_number_list(std::string_view text);
// The first two numbers of a trimmed line that begins with the 7-character label ("Center:").
std::optional<std::pair<double, double>> read_labelled_numbers(std::string_view line, std::string_view label);
// Appends the numbers to the channel's measured values as read from a tool result.
void record_axis_numbers(RequestProposalState& state, std::uint64_t index, std::span<const double> numbers);
// The "X:", "Y:", dense-cell and "Diagonal band vertices" lines of an analyze_bivariate_distribution
// result, recorded for the two channels.
void parse_geometry_lines(RequestProposalState& state, std::uint64_t x, std::uint64_t y, std::string_view text);

// ---- the record ----

// "g-" and the first 12 hexadecimal digits of a random version-4 UUID.
std::string new_gate_id();
// The canonical text of arguments without "name", "computed_by", "source", "gate_id",
// "requested_name" and "parent_gate_id": numbers in shortest form, object keys sorted.
std::string argument_signature(const json::Json& arguments);
// The parent named by the arguments and its ancestors: an existing gate by id, a pending proposal
// by id or (newest first) by name, else a gate resolve_parent_gate finds; unresolved when that fails.
gate_validation::ParentResolution proposal_parent_lineage(std::span<const PendingProposal> proposals,
                                                          const json::Json& arguments,
                                                          std::span<const GateContextEntry> gates);
using gate_validation::name_claim_set;
// Builds the record of one set of gate arguments and appends it; never fails.
void proposal_from_call(std::vector<PendingProposal>& proposals, const json::Json& arguments,
                        std::span<const GateContextEntry> gates,
                        std::optional<std::span<const gate_validation::PanelChannel>> channels);

// ---- parents, placement and naming ----

// The active file's path and channels (name and marker label, parameter order).
struct TurnDataset {
  std::string path;
  std::vector<gate_validation::PanelChannel> channels;
};
std::optional<TurnDataset> load_turn_dataset(const WorkspaceContext& workspace);

struct ResolvedParent {
  std::optional<std::string> parent_gate_name;
  std::optional<std::string> parent_gate_id;
  std::optional<gating::GateSpec> population;
  std::string label;  // "the whole file", "existing gate '{}'", "'{}' (pending approval; ...)"
};
struct UnresolvedParent {
  std::string reference;
};
using ParentPopulation = std::variant<ResolvedParent, UnresolvedParent>;

// A copy of the arguments whose parent, when it names a measured proposal a gate was made from
// ("P1"), names that gate's id and name instead.
json::Json canonical_parent_reference(const RequestProposalState& state, const json::Json& arguments);
// Writes the one gate or proposal the reference names into the arguments; the ambiguity text when
// a name answers to several.
std::optional<std::string> resolve_parent_reference(std::span<const PendingProposal> proposals, json::Json& arguments,
                                                    std::span<const GateContextEntry> gates);
void write_parent_reference(json::Json& arguments, std::string_view id, std::string_view name);
ParentPopulation parent_population_label(std::span<const PendingProposal> proposals, const json::Json& arguments,
                                         std::span<const GateContextEntry> gates);
// The pending quality-control proposal with the longest lineage, else the deepest unique
// quality-control gate of the hierarchy.
std::optional<std::string> deepest_qc_parent(std::span<const PendingProposal> proposals,
                                             std::span<const gate_validation::PanelChannel> channels,
                                             std::span<const GateContextEntry> gates);
// Beads, leukocytes, all events, a time gate, CD45+ cells.
bool names_whole_population(std::string_view name);
// A fresh gate_id, and a name no gate or pending proposal uses ("{} (2)", ...), with
// requested_name when it had to change.
void assign_gate_id_and_name(std::span<const PendingProposal> proposals, json::Json& arguments,
                             std::span<const GateContextEntry> gates);
// The gating model's cached boundaries for the file, recorded as measured values.
void record_model_values(RequestProposalState& state, std::string_view path);

// The gate or pending proposal a parent reference (its id or its name) stands for: its id, or none
// when nothing (or more than one gate) answers to it.
std::optional<std::string> parent_identity(std::string_view reference, std::span<const PendingProposal> proposals,
                                           std::span<const GateContextEntry> gates);
// The reference as the analyst knows it: the name of the gate or proposal it stands for.
std::string parent_display_name(std::string_view reference, std::span<const PendingProposal> proposals,
                                std::span<const GateContextEntry> gates);
// Whether two parent references (ids or names) stand for the same gate or proposal.
bool same_parent_reference(std::string_view a, std::string_view b, std::span<const PendingProposal> proposals,
                           std::span<const GateContextEntry> gates);

// Whether a gating-model action is kept; a withdrawn one adds (name, parent name) and its name.
bool withdraw_already_pending(const std::set<std::string>& pending_keys, const AssistantAction& action,
                              std::vector<std::pair<std::string, std::optional<std::string>>>& dropped,
                              std::vector<std::string>& dropped_names);

// ---- tool calls ----

struct ToolCallOutcome {
  std::string tool_call_id;
  std::string content;
  bool is_error = false;
  std::vector<AssistantAction> actions;
  bool repeated_proposal = false;  // the call only repeated a gate awaiting approval
};

// An outcome that refuses the call with the text (error set, no action).
ToolCallOutcome refused_outcome(const ToolCall& call, std::string text);

// The "name" argument trimmed, or "Unnamed Gate" when it is missing, not a text or blank.
std::string proposal_name(const json::Json& arguments);
// Ids of measured proposals and aliases: equal when the ASCII letters are compared without case.
bool same_id_ignoring_case(std::string_view a, std::string_view b);

// Runs one tool call of the model: the gate-creating tools become pending proposals, the
// proposer tools measure, every other tool goes to the tool executor; nothing fails the turn.
ToolCallOutcome execute_tool_with_proposals(RequestProposalState& state, const ToolCall& call,
                                            const WorkspaceContext& workspace);

ToolCallOutcome create_gate(RequestProposalState& state, const ToolCall& call, const WorkspaceContext& workspace);
ToolCallOutcome create_quadrant_gates(RequestProposalState& state, const ToolCall& call,
                                      const WorkspaceContext& workspace);
ToolCallOutcome create_boolean_gate(RequestProposalState& state, const ToolCall& call,
                                    const WorkspaceContext& workspace);
ToolCallOutcome apply_model_gates(RequestProposalState& state, const ToolCall& call, const WorkspaceContext& workspace);

// ---- duplicates ----

struct DuplicateAnswer {
  std::string text;
  std::string name;  // the pending proposal or gate repeated
};
std::optional<DuplicateAnswer> find_duplicate(const ToolCall& call, std::span<const PendingProposal> proposals,
                                              std::span<const GateContextEntry> gates,
                                              std::optional<std::span<const gate_validation::PanelChannel>> channels);
bool same_marker_population(const gate_validation::ClaimSet& a, const gate_validation::ClaimSet& b);

// ---- gates typed by hand ----

struct TypedGateVerdict {
  bool accepted = true;
  bool model_cuts_only = false;
  std::vector<std::string> reasons;  // when refused
};
TypedGateVerdict check_typed_singlet_gate(const RequestProposalState& state, const json::Json& arguments,
                                          const TurnDataset& dataset, const WorkspaceContext& workspace);

// The refusal of typed boundaries that nothing backs: the lead-in, "  - {reason}." per reason, and
// the closing advice, one per line.
std::string untraced_boundaries_text(const TypedGateVerdict& verdict, std::string_view closing);

// 0 decimals from magnitude 1000, 1 from 10, 2 from 1, else 4.
std::string format_data_value(double value);

// ---- the reply ----

// One gate moved under another by the finalisation.
struct MovedGate {
  std::string gate;
  std::string parent;
};

// Places top-level marker gates under the request's deepest quality-control proposal (unless the
// analyst asked for the top level) and puts the actions into dependency order.
std::vector<MovedGate> finalize_reply_actions(const RequestProposalState& state, std::vector<AssistantAction>& actions);

}  // namespace morvantix::ai::pending_proposals
