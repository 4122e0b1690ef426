#pragma once
// The gating plan of a Copilot turn and the text readers it shares with the turn: the analyst's
// own gating method in a message, the spacing of CJK and Hangul text against Latin letters and
// digits, the words of a text, and the marker names that gate-name claims in a text name.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/ai/assistant_action.hpp"
#include "app/ai/intent.hpp"
#include "app/ai/pending_proposals.hpp"
#include "app/ai/provider.hpp"
#include "app/ai/workspace_context.hpp"

namespace morvantix::ai {


// The marker names that the gate-name claims of the text name, sorted, each once.
std::vector<std::string> claimed_marker_names(std::string_view text);

namespace gating_plan {

// A copy with a blank between every CJK, kana or Hangul character (U+3040-U+30FF, U+3400-U+9FFF,
// U+AC00-U+D7AF) and an ASCII letter or digit next to it.
std::string space_script_boundaries(std::string_view text);

// The notes on the analyst's own gating method in a message, in this fixed order and each at most
// once: "a control", "a histogram", "quadrants", "its own axes", "skipping a parent gate", "its
// own numbers", "its existing gates". Empty when the message describes none.
std::vector<std::string> read_user_method(std::string_view message);

// One step of a plan as the turn records it.
struct PlanToolRun {
  std::string tool_name;
  std::string result;
  json::Json arguments;
  bool is_error = false;
};

struct PlanOutcome {
  std::vector<PlanToolRun> runs;
  std::vector<AssistantAction> actions;
  std::string report;  // appended to the turn's system prompt
};

struct PlanRequest {
  std::span<const ChatMessage> messages;
  std::span<const ToolDefinition> tools;
  std::optional<std::string> request_id;
  const WorkspaceContext& workspace;
  pending_proposals::ProposalContext& proposals;
  Intent intent = Intent::Action;
  IntentSource source = IntentSource::Skipped;
};

// Runs the plan that the request calls for, once, before the turn's first provider call; none
// when no plan applies.
std::optional<PlanOutcome> run_gating_plan(const PlanRequest& request);

}  // namespace gating_plan
}  // namespace morvantix::ai
