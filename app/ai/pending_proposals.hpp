#pragma once
// The Copilot's gate proposals within one chat request: what the analyst typed that the proposal
// checks look up (numbers with the clause they stand in, a top-level request, an own gating
// method, a request to redo), the tool dispatch that every model tool call of a turn goes through,
// and the finalisation of the reply's actions.
//
// The state lives for one ai_chat_with_tools request, owned by the turn and lent to one tool call
// at a time; it is never shared between requests.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/ai/assistant_action.hpp"
#include "app/ai/proposers.hpp"
#include "app/ai/provider.hpp"
#include "app/ai/workspace_context.hpp"
#include "core/common/json_reader.hpp"

namespace morvantix::ai::pending_proposals {

// The text for the model about a create_gate call that passed every check: the gate is PENDING
// approval (not in the hierarchy, so list_gates and evaluate_gate cannot see it), how a child gate
// refers to it, and not to propose it again. Reads "name", "gate_type", "gate_id" and
// "requested_name" when they are strings.
std::string proposed_gate_note(const json::Json& arguments);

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

// ---- the request's state ----

// One number the analyst typed, with the lower-cased words of its clause and the one marker the
// clause names (when it names exactly one).
struct StatedValue {
  std::vector<std::string> words;
  std::optional<std::string> marker;
  double value = 0;
};

struct ProposalContext {
  std::vector<StatedValue> stated_values;  // the two latest user messages, newest first
  bool top_level_requested = false;        // "top level", "at the root", "ungated", ...
  bool user_method_described = false;      // the latest message describes the analyst's own method
  bool redo_requested = false;             // the latest message asks to redo, replace, tighten ...
  proposers::ProposerRequest proposer;     // what the proposal tools measured in this request
};

// Fills the four fields from the request's messages (only user messages are read).
void read_request_context(ProposalContext& context, std::span<const ChatMessage> messages);

// The clauses of a message: ended by a line feed, "!", ";", "?" or U+3002, and by "." or ","
// before white space or at the end; empty clauses skipped.
std::vector<std::string> message_clauses(std::string_view text);

// Whether the lower-cased, script-spaced words of the text ask to redo or replace something.
bool asks_redo(std::string_view text);

// ---- tool calls ----

struct ProposalOutcome {
  std::string tool_call_id;
  std::string content;
  bool is_error = false;
  std::vector<AssistantAction> actions;
  bool repeated_proposal = false;  // a create_gate call that only repeated a gate awaiting approval
};

// Runs one tool call of the model: find_threshold, propose_scatter_gate and propose_singlet_gate
// through the proposers (find_threshold keeps no CD3 default parent while the analyst describes
// an own method), every other tool through the tool executor. An unknown name is answered "Unknown tool: {}"; nothing fails the turn.
ProposalOutcome execute_tool_with_proposals(ProposalContext& context, const ToolCall& call,
                                            const WorkspaceContext& workspace);

// One gate moved under another by the finalisation.
struct MovedGate {
  std::string gate;
  std::string parent;
};

// Puts the reply's actions into dependency order (a gate that names another proposed gate as its
// parent or operand comes after it) and gives the gates it placed under another.
std::vector<MovedGate> finalize_reply_actions(const ProposalContext& context, std::vector<AssistantAction>& actions);

}  // namespace morvantix::ai::pending_proposals
