#pragma once
// One Copilot turn (ai_chat_with_tools): the analyst's latest message, the conversation before it
// and the workspace come in; the turn classifies the message, decides the tools and the tool
// budget, builds the system prompt, lets the active model call the program's tools over several
// provider calls, stops it when it goes in circles, checks the numbers of its answer, and answers
// with the text, every tool run, the workspace changes awaiting approval, the token usage, the
// gates moved under a newly proposed gate, the unbacked numbers and the intent.
//
// The turn changes nothing in the workspace: state-changing tools only produce AssistantActions,
// which the page applies after approval. Of the process-wide state it writes only the token totals
// (and, through the classifier, the intent cache and the local back-off).
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/ai/figures/figures.hpp"
#include "app/ai/proposals/pending_proposals.hpp"
#include "app/ai/providers/provider.hpp"
#include "app/ai/request/intent.hpp"
#include "app/ai/tooling/assistant_action.hpp"
#include "app/ai/tooling/workspace_context.hpp"

namespace morvantix::ai {

// ---- records ----

enum class ToolStatus : std::uint8_t { Ran, NotRun, Refused, Failed };
std::string_view json_name(ToolStatus status);  // "ran", "not_run", "refused", "failed"

struct ToolExecution {
  std::string tool_name;
  json::Json arguments;
  std::string result;
  bool is_error = false;
  std::optional<ToolStatus> status;
  std::optional<std::uint64_t> duration_ms;  // none for the steps of a gating plan
};

// create_gate, delete_gate, rename_gate, set_transform, run_auto_gate, apply_model_gates,
// create_boolean_gate, set_plot_parameters, toggle_compensation, create_quadrant_gates.
bool is_state_changing_tool(std::string_view name);

// not_run for a call the turn refused; ran without error; refused for an error of a
// state-changing tool; failed otherwise.
ToolStatus tool_status(std::string_view name, bool is_error, bool not_run);

json::OrderedJson tool_execution_json(const ToolExecution& execution);
// Writes the member "tool_executions" of an answer.
void serialize_tool_executions_field(json::OrderedJson& object, std::span<const ToolExecution> executions);
// Writes the member "usage": null, or {"input_tokens", "output_tokens"}.
void serialize_usage_field(json::OrderedJson& object, const std::optional<TokenUsage>& usage);

struct ChatWithToolsRequest {
  std::vector<ChatMessage> messages;
  std::optional<std::string> system_prompt;
  WorkspaceContext workspace_context;
  std::optional<std::uint32_t> max_tokens;
  std::optional<std::uint32_t> max_iterations;
  std::optional<bool> read_only;
  std::optional<std::string> intent_hint;
  std::optional<std::string> request_id;
};
// An object (unknown keys ignored; `messages` and `workspace_context` required) or an array of the
// eight members in order, of which the last two may be left out.
json::ReadStatus read_value(const json::Json& value, ChatWithToolsRequest& out);

struct ChatWithToolsResponse {
  std::optional<TokenUsage> usage;
  std::string content;
  std::vector<ToolExecution> tool_executions;
  std::vector<AssistantAction> actions;
  std::vector<pending_proposals::MovedGate> moved_gates;
  std::vector<std::string> unmatched_numbers;
  std::optional<IntentResult> intent;
};
// {"content", "tool_executions", "actions", "usage", "moved_gates", "unmatched_numbers", "intent"}.
json::OrderedJson chat_with_tools_response_json(const ChatWithToolsResponse& response);

// ---- early-stop texts ----

enum class PlacementRefusalKind : std::uint8_t {
  EmptyRegion = 0,
  PanelMismatch = 1,
  MixedReasons = 2,
  TypedBoundaries = 3
};

struct RefusedPlacements {
  std::uint64_t attempts = 0;
  PlacementRefusalKind kind = PlacementRefusalKind::MixedReasons;
};
struct RepeatedPendingGates {
  std::uint64_t times = 0;
};
struct MarkersWithoutChannel {
  std::vector<std::string> names;
};
using GateStopReason = std::variant<RefusedPlacements, RepeatedPendingGates, MarkersWithoutChannel>;

std::string agent_stop_message(std::uint64_t steps, std::uint64_t pending);
std::string gate_stop_message(const GateStopReason& reason, std::uint64_t pending);
std::string context_full_reply(std::uint64_t pending);

// The first 72 bytes of the local provider's context-window failure.
inline constexpr std::string_view kContextWindowText =
    "This conversation has grown longer than the local model's context window";
// Whether a provider failure is the local model's context window running full (a limit with that
// text), after which a turn ends with what it has instead of failing.
inline bool context_window_full(const ProviderError& error) {
  return error.kind == ProviderErrorKind::Limit && error.text.starts_with(kContextWindowText);
}

// ---- the active provider ----

struct ActiveProvider {
  ProviderType type = ProviderType::Claude;
  ProviderConfig config;
};
// The first configuration of the active type, when it is enabled and holds what its type needs
// (an API key for claude and openai, both AWS keys for bedrock); the settings are copied under
// their lock. "No AI provider configured. Open AI Settings to set up a provider.", "Active
// provider is not properly configured" or the poisoned-lock text.
std::expected<ActiveProvider, std::string> select_active_provider_config();
// The same rule on given settings: none when there is no usable active configuration.
const ProviderConfig* active_configuration(const AiSettings& settings);

inline constexpr std::string_view kNoProviderText = "No AI provider configured. Open AI Settings to set up a provider.";
inline constexpr std::string_view kNotConfiguredText = "Active provider is not properly configured";

// ---- the turn ----

// The tool list, budget and prompt text that the intent allows.
struct TurnMode {
  std::vector<ToolDefinition> tools;
  bool budget_limited = false;
  std::uint64_t budget = 0;
  std::string_view prompt_text;
};
TurnMode turn_mode(Intent intent, std::vector<ToolDefinition> starting_tools, const WorkspaceContext& workspace);

struct TurnHooks {
  // The classification call (default: the active provider's turn).
  intent::ClassifierCall classifier;
  // How the figure tools reach Graph Builder.
  figures::FigureBridge figures;
  // Overrides the classifier's time limit (tests).
  std::optional<std::chrono::milliseconds> classifier_time_limit;
  // Runs the model's tool calls other than the figure tools (default: the proposal-aware dispatch).
  std::function<pending_proposals::ToolCallOutcome(pending_proposals::RequestProposalState&, const ToolCall&,
                                                   const WorkspaceContext&)>
      tools;
};

// The failure of a turn whose caller went away (the page closed the request, or stopped it): the
// turn ends at its next step, runs no further tool and records no usage.
inline constexpr std::string_view kTurnCallerGoneText = "The Copilot turn was stopped: its caller has gone.";

std::expected<ChatWithToolsResponse, std::string> run_copilot_turn(ChatWithToolsRequest request,
                                                                   const TurnHooks& hooks = {});

}  // namespace morvantix::ai
