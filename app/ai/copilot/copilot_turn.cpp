#include "app/ai/copilot/copilot_turn.hpp"

#include <algorithm>
#include <array>
#include <chrono>

#include <fmt/format.h>

#include "app/ai/copilot/reply_guard.hpp"
#include "app/ai/gating_plan/gating_plan.hpp"
#include "app/ai/tools/tool_registry.hpp"
#include "app/platform/call_cancel.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai {

namespace {

constexpr std::array<std::string_view, 4> kStatusNames = {"ran", "not_run", "refused", "failed"};

}  // namespace

// ---- records ----

std::string_view json_name(ToolStatus status) { return kStatusNames[static_cast<std::size_t>(status)]; }

bool is_state_changing_tool(std::string_view name) {
  const ToolRecord* record = find_tool(name);
  return record && record->changes_state;
}

ToolStatus tool_status(std::string_view name, bool is_error, bool not_run) {
  if (not_run) return ToolStatus::NotRun;
  if (!is_error) return ToolStatus::Ran;
  return is_state_changing_tool(name) ? ToolStatus::Refused : ToolStatus::Failed;
}

json::OrderedJson tool_execution_json(const ToolExecution& execution) {
  json::OrderedJson out = json::OrderedJson::object();
  out["tool_name"] = execution.tool_name;
  out["arguments"] = json::OrderedJson(execution.arguments);
  out["result"] = execution.result;
  out["is_error"] = execution.is_error;
  out["status"] = execution.status ? json::OrderedJson(json_name(*execution.status)) : json::OrderedJson(nullptr);
  out["duration_ms"] = execution.duration_ms ? json::OrderedJson(*execution.duration_ms) : json::OrderedJson(nullptr);
  return out;
}

void serialize_tool_executions_field(json::OrderedJson& object, std::span<const ToolExecution> executions) {
  json::OrderedJson list = json::OrderedJson::array();
  for (const auto& execution : executions) list.push_back(tool_execution_json(execution));
  object["tool_executions"] = std::move(list);
}

void serialize_usage_field(json::OrderedJson& object, const std::optional<TokenUsage>& usage) {
  object["usage"] = usage ? token_usage_json(*usage) : json::OrderedJson(nullptr);
}

json::ReadStatus read_value(const json::Json& value, ChatWithToolsRequest& out) {
  return json::read_record(value, "ChatWithToolsRequest", json::field("messages", out.messages),
                           json::field("system_prompt", out.system_prompt),
                           json::field("workspace_context", out.workspace_context),
                           json::field("max_tokens", out.max_tokens), json::field("max_iterations", out.max_iterations),
                           json::field("read_only", out.read_only), json::field_default("intent_hint", out.intent_hint),
                           json::field_default("request_id", out.request_id));
}

json::OrderedJson chat_with_tools_response_json(const ChatWithToolsResponse& response) {
  json::OrderedJson out = json::OrderedJson::object();
  out["content"] = response.content;
  serialize_tool_executions_field(out, response.tool_executions);
  json::OrderedJson actions = json::OrderedJson::array();
  for (const auto& action : response.actions) actions.push_back(to_json(action));
  out["actions"] = std::move(actions);
  serialize_usage_field(out, response.usage);
  json::OrderedJson moved = json::OrderedJson::array();
  for (const auto& gate : response.moved_gates) {
    json::OrderedJson entry = json::OrderedJson::object();
    entry["gate"] = gate.gate;
    entry["parent"] = gate.parent;
    moved.push_back(std::move(entry));
  }
  out["moved_gates"] = std::move(moved);
  out["unmatched_numbers"] = response.unmatched_numbers;
  out["intent"] = response.intent ? intent_result_json(*response.intent) : json::OrderedJson(nullptr);
  return out;
}

// ---- early-stop texts ----

namespace {

std::string along_the_way(std::uint64_t pending) {
  return fmt::format(" The {} action(s) I proposed along the way are unaffected and still awaiting your approval.",
                     pending);
}
std::string earlier_in_conversation(std::uint64_t pending) {
  return fmt::format(
      " The {} action(s) proposed earlier in this conversation are unaffected and still awaiting your approval.",
      pending);
}

struct PlacementTexts {
  std::string_view explanation;
  std::string_view advice;
};
constexpr std::array<PlacementTexts, 4> kPlacementTexts = {{
    {"Each one described a region that could not contain any events on the channels concerned, so none of them were "
     "created.",
     "This usually means the model is not reading the channel ranges before choosing coordinates. You can draw the "
     "gate directly on the plot, or open AI Settings and choose a model with a stronger measured record at this "
     "task."},
    {"Each one was refused because its name or channels did not match this panel — for example, a marker that "
     "neither the gate's channels nor its parent gates carry — so none of them were created.",
     "Check that the markers you asked for are annotated on this file's channels (a channel's display name can be set "
     "with Edit Parameter Names), or draw the gate directly on the plot."},
    {"They were refused for different reasons — coordinates that could not contain any events, or a name or channels "
     "that did not match this panel — so none of them were created.",
     "You can draw the gate directly on the plot, or open AI Settings and choose a model with a stronger measured "
     "record at this task."},
    {"Each one was refused because its boundaries were typed in by the model instead of measured from this file by "
     "Morvantix's gating tools, so none of them were created.",
     "Ask again naming the population, so the measuring tools are used, or draw the gate directly on the plot."},
}};

}  // namespace

std::string agent_stop_message(std::uint64_t steps, std::uint64_t pending) {
  std::string text = fmt::format("I stopped after {} steps without finishing that request.", steps);
  if (pending > 0) text += along_the_way(pending);
  text += "\n\nAsk me to continue, or try a narrower request — one population at a time is usually enough to finish.";
  return text;
}

std::string context_full_reply(std::uint64_t pending) {
  std::string text = "I stopped because this conversation filled the local model's context window.";
  if (pending > 0) text += along_the_way(pending);
  text += "\n\nStart a new chat to continue, or ask for fewer populations at a time.";
  return text;
}

std::string gate_stop_message(const GateStopReason& reason, std::uint64_t pending) {
  if (const auto* placements = std::get_if<RefusedPlacements>(&reason)) {
    const auto& texts = kPlacementTexts[static_cast<std::size_t>(placements->kind)];
    std::string text = fmt::format("I stopped after {} attempts to place a gate. {}", placements->attempts,
                                   texts.explanation);
    if (pending > 0) text += earlier_in_conversation(pending);
    return text + "\n\n" + std::string(texts.advice);
  }
  if (const auto* repeated = std::get_if<RepeatedPendingGates>(&reason)) {
    return fmt::format("I stopped after proposing gates that were already awaiting your approval {} times in a row.",
                       repeated->times) +
           along_the_way(pending) + "\n\nReview them below, then ask me for the next population.";
  }
  const auto& names = std::get<MarkersWithoutChannel>(reason).names;
  std::string joined;
  if (names.size() == 1) {
    joined = names.front();
  } else if (names.size() >= 2) {
    for (std::size_t i = 0; i + 1 < names.size(); ++i) joined += (i ? ", " : "") + names[i];
    joined += " or " + names.back();
  }
  std::string text =
      names.size() == 1
          ? fmt::format(
                "This file has no separate {} channel, so I can't gate a population defined by {}. I stopped "
                "rather than use another channel in its place.",
                joined, joined)
          : fmt::format(
                "This file has no separate {} channels, so I can't gate populations defined by them. I stopped "
                "rather than use other channels in their place.",
                joined);
  if (pending > 0) text += earlier_in_conversation(pending);
  text += fmt::format(
      "\n\nIf a channel does carry {}, name it with Edit Parameter Names; otherwise ask for a gate this panel can "
      "support.",
      joined);
  return text;
}

// ---- the active provider ----

const ProviderConfig* active_configuration(const AiSettings& settings) {
  if (!settings.active_provider) return nullptr;
  const ProviderConfig* config = settings.first_of(*settings.active_provider);
  if (!config || !config->enabled) return nullptr;
  const CredentialFields needed = provider_record(config->provider_type).needed;
  for (CredentialField field : kCredentialFields) {
    if (needed.contains(field) && !config->has(field)) return nullptr;
  }
  return config;
}

std::expected<ActiveProvider, std::string> select_active_provider_config() {
  auto copied = with_ai_settings([](AiSettings& settings) -> std::expected<ActiveProvider, std::string> {
    if (!settings.active_provider) return std::unexpected(std::string(kNoProviderText));
    const ProviderConfig* config = active_configuration(settings);
    if (!config) return std::unexpected(std::string(kNotConfiguredText));
    return ActiveProvider{*settings.active_provider, *config};
  });
  if (!copied) return std::unexpected(std::move(copied.error()));
  return std::move(*copied);
}

// ---- the turn ----

namespace {

constexpr std::string_view kChatText =
    "\n\n## This turn\nThe user's message is conversational. Reply briefly and naturally. No tools are available "
    "this turn; do not propose gates.";
constexpr std::string_view kQuestionText =
    "\n\n## This turn\nThe user asked a general question. Answer it from your expertise; look at their data only if "
    "that makes the answer specific (at most 2 read-only calls). Tools that change the workspace are not available; "
    "do not propose gates.";
constexpr std::string_view kDataQuestionText =
    "\n\n## This turn\nThe user asked about their data. Call only the read-only tools you need (at most 4 calls), "
    "then answer. Tools that change the workspace are not available this turn; if a change would help, offer it in "
    "one sentence.";

constexpr std::string_view kNotAvailableText =
    "Not run: this tool is not available for this message. Answer the user from what you know, or offer the change "
    "in one sentence.";
constexpr std::string_view kBudgetSpentText =
    "Not run: this question's tool budget is spent. Answer the user now from the results above; do not call more "
    "tools.";
constexpr std::string_view kNotMeasuredLine = "Not measured on its own in this file: ";

constexpr std::uint32_t kDefaultMaxTokens = 4096;
constexpr std::uint32_t kDefaultMaxIterations = 10;
constexpr std::size_t kDataBlockChars = 1500;

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

void add_usage(TokenUsage& total, const std::optional<TokenUsage>& usage) {
  if (usage) add_token_usage(total, *usage);
}

// The not-measured marker names of a create_gate refusal, when its result has that line.
std::optional<std::vector<std::string>> not_measured_names(std::string_view result) {
  std::size_t start = 0;
  while (start <= result.size()) {
    const auto end = result.find('\n', start);
    std::string_view line = result.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (line.starts_with(kNotMeasuredLine)) {
      line.remove_prefix(kNotMeasuredLine.size());
      while (!line.empty() && line.back() == '.') line.remove_suffix(1);
      std::vector<std::string> names;
      std::size_t from = 0;
      for (;;) {
        const auto comma = line.find(", ", from);
        names.emplace_back(line.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
        if (comma == std::string_view::npos) break;
        from = comma + 2;
      }
      return names;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

PlacementRefusalKind placement_kind(std::string_view result) {
  if (result.starts_with(
          "The gate was NOT created: its coordinates were not computed by a tool in this conversation.")) {
    return PlacementRefusalKind::TypedBoundaries;
  }
  if (result.starts_with("The gate was NOT created: its name or channels do not match this panel.")) {
    return PlacementRefusalKind::PanelMismatch;
  }
  if (result.starts_with("The gate was NOT created. Its arguments could not describe a usable gate:")) {
    return PlacementRefusalKind::EmptyRegion;
  }
  return PlacementRefusalKind::MixedReasons;
}

struct CopilotTurn {
  ActiveProvider provider;
  IntentResult intent;
  std::vector<ToolDefinition> tools;
  bool budget_limited = false;
  std::uint64_t budget = 0;
  std::uint64_t calls_counted = 0;
  std::uint64_t refused_iterations = 0;
  std::uint32_t max_iterations = kDefaultMaxIterations;
  std::uint32_t max_tokens = kDefaultMaxTokens;
  std::vector<PlacementRefusalKind> placement_refusals;
  std::vector<std::string> unmeasured_markers;
  std::uint64_t repeated_pending = 0;
  std::uint64_t unmeasured_refusals = 0;
  pending_proposals::RequestProposalState proposals;
  std::vector<ToolExecution> executions;
  std::vector<AssistantAction> actions;
  TokenUsage usage;
  std::string turn_prompt;
  std::vector<ChatMessage> history;
  std::uint32_t iterations_started = 0;
  std::uint32_t iteration_index = 0;
};

ChatTurnRequest provider_request(const CopilotTurn& turn, std::vector<ChatMessage> messages,
                                 std::vector<ToolDefinition> tools) {
  ChatTurnRequest request;
  request.messages = std::move(messages);
  request.tools = std::move(tools);
  request.system_prompt = turn.turn_prompt;
  request.max_tokens = turn.max_tokens;
  return request;
}

// One tool call of the model, recorded in the turn; true when the turn refused it.
bool run_tool_call(CopilotTurn& turn, const ToolCall& call, const WorkspaceContext& workspace,
                   const std::vector<ToolDefinition>& catalogue, const TurnHooks& hooks) {
  const auto start = std::chrono::steady_clock::now();
  const auto offered = [&](const std::vector<ToolDefinition>& list) {
    return std::ranges::any_of(list, [&](const ToolDefinition& tool) { return tool.name == call.name; });
  };
  std::string result;
  bool is_error = false;
  bool refused = false;
  bool repeated = false;
  std::vector<AssistantAction> actions;
  const ToolRecord* record = find_tool(call.name);
  if (offered(catalogue) && !offered(turn.tools)) {
    result = std::string(kNotAvailableText);
    refused = true;
  } else if (turn.budget_limited && turn.calls_counted >= turn.budget) {
    result = std::string(kBudgetSpentText);
    refused = true;
  } else {
    ++turn.calls_counted;
    if (record && record->route == ToolRoute::Figure) {
      auto figure = figures::run_figure_tool(call, workspace, hooks.figures);
      result = std::move(figure.content);
      is_error = figure.is_error;
    } else {
      auto outcome = hooks.tools ? hooks.tools(turn.proposals, call, workspace)
                                 : pending_proposals::execute_tool_with_proposals(turn.proposals, call, workspace);
      result = std::move(outcome.content);
      is_error = outcome.is_error;
      actions = std::move(outcome.actions);
      repeated = outcome.repeated_proposal;
    }
  }
  if (turn.intent.intent != Intent::Action) actions.clear();
  // The refusals of one proposed gate tell the turn what the model keeps getting wrong.
  if (record && record->proposal == ProposalKind::Gate) {
    if (repeated) {
      ++turn.repeated_pending;
    } else if (is_error) {
      if (auto names = not_measured_names(result)) {
        for (auto& name : *names) {
          if (std::ranges::find(turn.unmeasured_markers, name) == turn.unmeasured_markers.end()) {
            turn.unmeasured_markers.push_back(std::move(name));
          }
        }
        ++turn.unmeasured_refusals;
      } else {
        turn.placement_refusals.push_back(placement_kind(result));
      }
    } else {
      turn.placement_refusals.clear();
      turn.repeated_pending = 0;
    }
  }
  ChatMessage tool_message{ChatRole::Tool, result, call.id, std::nullopt, std::nullopt};
  // A repeat of a gate already awaiting approval proposes nothing: the call was refused, though
  // the model is not told it erred.
  const ToolStatus status = repeated ? ToolStatus::Refused : tool_status(call.name, is_error, refused);
  turn.executions.push_back({call.name, call.arguments, std::move(result), is_error, status, elapsed_ms(start)});
  turn.history.push_back(std::move(tool_message));
  for (auto& action : actions) turn.actions.push_back(std::move(action));
  return refused;
}

std::optional<GateStopReason> stop_rule(const CopilotTurn& turn) {
  if (turn.unmeasured_refusals >= 2) return MarkersWithoutChannel{turn.unmeasured_markers};
  if (turn.placement_refusals.size() >= 3) {
    const auto first = turn.placement_refusals.front();
    const bool same = std::ranges::all_of(turn.placement_refusals, [&](auto kind) { return kind == first; });
    return RefusedPlacements{turn.placement_refusals.size(), same ? first : PlacementRefusalKind::MixedReasons};
  }
  if (turn.repeated_pending >= 3) return RepeatedPendingGates{turn.repeated_pending};
  return std::nullopt;
}

// The last call of a turn whose model kept calling tools it may not call: the request's messages
// with the data looked up so far, and no tools.
std::string no_tools_answer(CopilotTurn& turn, const ChatWithToolsRequest& request) {
  std::string block;
  for (const auto& execution : turn.executions) {
    if (execution.result.starts_with("Not run:")) continue;
    block += fmt::format("\n\n[{}]\n{}", execution.tool_name,
                         reply_guard::truncate_chars(execution.result, kDataBlockChars));
  }
  std::vector<ChatMessage> messages = request.messages;
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->role != ChatRole::User) continue;
    it->content += fmt::format(
        "\n\n(Data already looked up for this message:{}\n\nAnswer now from this data, briefly. No tools are "
        "available.)",
        block);
    break;
  }
  auto reply = send_provider_turn(turn.provider.type, turn.provider.config,
                                  provider_request(turn, std::move(messages), {}));
  if (reply && !unicode::trim(reply->content).empty()) {
    add_usage(turn.usage, reply->usage);
    return std::move(reply->content);
  }
  return agent_stop_message(turn.iteration_index + 1, turn.actions.size());
}

}  // namespace

TurnMode turn_mode(Intent intent, std::vector<ToolDefinition> starting_tools, const WorkspaceContext& workspace) {
  TurnMode mode;
  switch (intent) {
    case Intent::Chat:
      mode.budget_limited = true;
      mode.prompt_text = kChatText;
      break;
    case Intent::Question:
      if (workspace.active_file_path) {
        filter_tool_definitions(starting_tools, {});
        mode.tools = std::move(starting_tools);
      }
      mode.budget_limited = true;
      mode.budget = 2;
      mode.prompt_text = kQuestionText;
      break;
    case Intent::DataQuestion: {
      static constexpr std::string_view kExtra[] = {"predict_populations"};
      filter_tool_definitions(starting_tools, kExtra);
      mode.tools = std::move(starting_tools);
      mode.budget_limited = true;
      mode.budget = 4;
      mode.prompt_text = kDataQuestionText;
      break;
    }
    case Intent::Action: mode.tools = std::move(starting_tools); break;
  }
  return mode;
}

std::expected<ChatWithToolsResponse, std::string> run_copilot_turn(ChatWithToolsRequest request,
                                                                   const TurnHooks& hooks) {
  CopilotTurn turn;
  auto provider = select_active_provider_config();
  if (!provider) return std::unexpected(std::move(provider.error()));
  turn.provider = std::move(*provider);
  const bool read_only = request.read_only.value_or(false);
  std::vector<ToolDefinition> starting = read_only ? read_only_tool_definitions() : build_tool_definitions();
  const std::string base_prompt = build_system_prompt(request.system_prompt, request.workspace_context);

  // Set-up: intent, mode and limits, the request context, the gating plan, the prompt.
  auto config = intent::intent_classifier_config(turn.provider.type, read_only);
  if (hooks.classifier_time_limit) config.time_limit = *hooks.classifier_time_limit;
  intent::ClassifierCall classifier = hooks.classifier;
  if (!classifier) {
    classifier = [type = turn.provider.type, provider_config = turn.provider.config](
                     const ChatTurnRequest& call, std::shared_ptr<std::atomic<bool>> cancel) {
      platform::HttpOptions options;
      options.cancel = std::move(cancel);
      return send_provider_turn(type, provider_config, call, options);
    };
  }
  const auto classified = intent::classify_intent(request.messages, request.intent_hint, config, classifier);
  turn.intent = classified.result;
  add_usage(turn.usage, classified.usage);
  TurnMode mode = turn_mode(turn.intent.intent, std::move(starting), request.workspace_context);
  turn.tools = std::move(mode.tools);
  turn.budget_limited = mode.budget_limited;
  turn.budget = mode.budget;
  turn.max_iterations = request.max_iterations.value_or(kDefaultMaxIterations);
  turn.max_tokens = request.max_tokens.value_or(kDefaultMaxTokens);
  pending_proposals::read_request_context(turn.proposals, request.messages);
  std::string plan_text;
  const std::optional<std::string> request_id = request.request_id;
  gating_plan::PlanRun plan_run{request.messages,
                                turn.tools,
                                [&request_id](bool running) { gating_plan::emit_plan_progress(running, request_id); },
                                request.workspace_context,
                                turn.proposals,
                                turn.intent.intent,
                                turn.intent.source,
                                hooks.tools};
  if (auto plan = gating_plan::run_gating_plan(plan_run)) {
    for (auto& run : plan->executions) {
      const ToolStatus status = tool_status(run.tool_name, run.is_error, false);
      turn.executions.push_back({std::move(run.tool_name), std::move(run.arguments), std::move(run.result),
                                 run.is_error, status, std::nullopt});
    }
    for (auto& action : plan->actions) turn.actions.push_back(std::move(action));
    plan_text = std::move(plan->plan_text);
  }
  turn.turn_prompt = base_prompt + std::string(mode.prompt_text) + plan_text;
  turn.history = request.messages;

  enum class Ending { FinalAnswer, StepLimit, StopRule, ContextFull, NoTools };
  Ending ending = Ending::StepLimit;
  std::string answer;
  std::optional<GateStopReason> stop;
  const std::vector<ToolDefinition> catalogue = build_tool_definitions();
  for (;;) {
    if (platform::current_call_cancelled()) return std::unexpected(std::string(kTurnCallerGoneText));
    if (turn.iterations_started >= turn.max_iterations) {
      ending = Ending::StepLimit;
      break;
    }
    turn.iteration_index = turn.iterations_started++;
    auto reply = send_provider_turn(turn.provider.type, turn.provider.config,
                                    provider_request(turn, turn.history, turn.tools));
    // A turn whose caller has gone runs no further tool and counts nothing more.
    if (platform::current_call_cancelled()) return std::unexpected(std::string(kTurnCallerGoneText));
    if (!reply) {
      if (turn.iteration_index > 0 && context_window_full(reply.error())) {
        ending = Ending::ContextFull;
        break;
      }
      if (turn.iteration_index == 0 || (turn.executions.empty() && turn.actions.empty())) {
        return std::unexpected(std::move(reply.error().text));
      }
      return std::unexpected(fmt::format("{} ({} tool run(s) and {} proposed action(s) of this turn were lost.)",
                                         reply.error().text, turn.executions.size(), turn.actions.size()));
    }
    add_usage(turn.usage, reply->usage);
    if (reply->finish_reason != FinishReason::ToolUse || reply->tool_calls.empty()) {
      ending = Ending::FinalAnswer;
      answer = std::move(reply->content);
      break;
    }
    turn.history.push_back({ChatRole::Assistant, reply->content, std::nullopt, reply->tool_calls, reply->raw_content});
    bool refused = false;
    for (const auto& call : reply->tool_calls) {
      if (platform::current_call_cancelled()) return std::unexpected(std::string(kTurnCallerGoneText));
      refused = run_tool_call(turn, call, request.workspace_context, catalogue, hooks) || refused;
    }
    if (refused && ++turn.refused_iterations >= 2) {
      ending = Ending::NoTools;
      break;
    }
    if ((stop = stop_rule(turn))) {
      ending = Ending::StopRule;
      break;
    }
  }

  if (ending == Ending::NoTools) answer = no_tools_answer(turn, request);
  if (platform::current_call_cancelled()) return std::unexpected(std::string(kTurnCallerGoneText));
  if (auto recorded = record_token_usage(turn.usage); !recorded) return std::unexpected(std::move(recorded.error()));

  ChatWithToolsResponse response;
  response.moved_gates = pending_proposals::finalize_reply_actions(turn.proposals, turn.actions);
  const std::uint64_t pending = turn.actions.size();
  switch (ending) {
    case Ending::FinalAnswer:
    case Ending::NoTools: {
      const auto references = reply_guard::collect_reply_reference_texts(turn.turn_prompt, turn.executions,
                                                                         request.messages);
      auto checked = reply_guard::check_reply_numbers(answer, references);
      response.content = std::move(checked.content);
      response.unmatched_numbers = std::move(checked.unmatched_numbers);
      break;
    }
    case Ending::StepLimit: response.content = agent_stop_message(turn.max_iterations, pending); break;
    case Ending::StopRule: response.content = gate_stop_message(*stop, pending); break;
    case Ending::ContextFull: response.content = context_full_reply(pending); break;
  }
  response.usage = turn.usage;
  response.tool_executions = std::move(turn.executions);
  response.actions = std::move(turn.actions);
  response.intent = turn.intent;
  return response;
}

}  // namespace morvantix::ai
