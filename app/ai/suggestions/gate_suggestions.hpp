#pragma once
// Gate suggestions outside the Copilot chat (ai_suggest_gates): the analyst's instruction goes to
// the active model with a fixed block of gating instructions; the model may measure the data with
// the Copilot's tools for at most 10 provider calls and ends with a fenced JSON list of gates. Every
// suggested gate is then placed under its parent (an existing gate, or one suggested earlier in the
// same reply) and put through the checks of the Copilot's own gate requests; the answer holds the
// accepted suggestions and, apart, the withheld ones with the kind of their reason.
//
// Nothing in the workspace changes: the tools that would change it answer the model that nothing
// is applied here, and the page decides what becomes of the suggestions. Of the process-wide state
// only the token totals grow, by the request's usage.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ai/copilot/copilot_turn.hpp"
#include "app/ai/providers/provider.hpp"
#include "app/ai/tooling/workspace_context.hpp"
#include "core/common/json_reader.hpp"

namespace morvantix::ai {

// ---- the checked suggestions ----

struct GateSuggestion {
  std::string name;
  std::string gate_type;
  std::uint64_t x_parameter_index = 0;
  std::optional<std::uint64_t> y_parameter_index;
  json::Json coordinates;                       // as the model wrote it
  std::optional<std::string> parent_gate_name;  // none for a top-level gate
  std::string rationale;                        // empty when the model gave none
};

// The codes of the order fix the precedence: a parent problem outranks a marker problem, and so on.
enum class WithheldReason : std::uint8_t { Parent = 0, Marker = 1, Singlet = 2, Geometry = 3, Unverifiable = 4 };
std::string_view json_name(WithheldReason reason);  // "parent", "marker", "singlet", "geometry", "unverifiable"

// The kind of a withheld suggestion's reason codes: parent for any "parent_" code, else marker for
// any "marker_" code, else singlet for any "singlet_" code, else geometry.
WithheldReason withheld_reason_of(const std::vector<std::string>& codes);

struct WithheldSuggestion {
  std::string name;
  WithheldReason reason = WithheldReason::Geometry;
};

struct CheckedGateSuggestions {
  std::vector<GateSuggestion> suggestions;
  std::vector<WithheldSuggestion> withheld;
};

json::OrderedJson gate_suggestion_json(const GateSuggestion& suggestion);
json::OrderedJson withheld_suggestion_json(const WithheldSuggestion& withheld);

// The gate list of a reply, before any check: the block after the first "```json" up to the last
// "```" (the whole reply when there is no opening fence), read as {"gates": [...]}. Any problem
// (no closing fence, an empty block, broken JSON, text after the value, a suggestion with a missing,
// repeated or mistyped key) gives none: one bad suggestion discards the list.
std::optional<std::vector<GateSuggestion>> read_gate_suggestion_block(std::string_view reply);

// Reads the reply's gate list and checks every suggestion, in reply order, against the file:
// parent placement, the gate-argument checks and, for a singlet gate on a pulse pair, its shape
// against the singlet corridor of the parent's events. Never fails: a reply without a readable list
// gives two empty lists; a file that cannot be loaded makes every suggestion unverifiable.
CheckedGateSuggestions parse_gate_suggestions(std::string_view reply, std::string_view file_path,
                                              const WorkspaceContext& context);

// ---- the command ----

struct AiGateSuggestionRequest {
  std::string instruction;
  std::string file_path;
  WorkspaceContext workspace_context;
};
// An object (other keys skipped) or an array of the three fields in order, all required.
json::ReadStatus read_value(const json::Json& value, AiGateSuggestionRequest& out);

struct AiGateSuggestionResponse {
  std::string explanation;
  std::vector<GateSuggestion> suggestions;
  std::vector<WithheldSuggestion> withheld;
  std::vector<ToolExecution> tool_executions;
  TokenUsage usage;
};
// {"explanation", "suggestions", "withheld", "tool_executions", "usage"}.
json::OrderedJson gate_suggestion_response_json(const AiGateSuggestionResponse& response);

// The gating instructions that open the system prompt of every request (they end with an empty line).
extern const std::string_view kGateSuggestionInstructions;

inline constexpr std::uint64_t kGateSuggestionStepLimit = 10;

// One request through the active provider: the settings copied once, at most 10 provider calls
// with the whole tool catalogue, the final reply checked. Fails with the provider's failure, the
// configuration texts or the poisoned-lock text; the running token totals then stay unchanged.
std::expected<AiGateSuggestionResponse, std::string> run_gate_suggestions(const AiGateSuggestionRequest& request);

}  // namespace morvantix::ai
