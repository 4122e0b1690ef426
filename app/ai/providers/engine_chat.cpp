/*
 * Runs one chat turn on the built-in engine and turns its answer, good or bad, into the neutral
 * chat records. `engine_chat` drives the rest: it makes sure the engine is started, posts the body
 * from `build_chat_body`, reads the reply with `read_local_reply`, then lets
 * `recover_text_tool_call` look for a call written as plain text. A status outside 200-299 goes to
 * `engine_failure`, which picks the error kind and the user's text. At most three sends happen in
 * one turn: the first, one after an unreadable tool call, and one after a server restart.
 */
#include "app/ai/providers/engine_chat.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/ai/engine/system.hpp"
#include "app/platform/http_client.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::llama_server {

namespace {

using json::Json;

// ---- the reply records of a local engine ----

struct LocalFunction {
  std::string name;
  // Kept as raw JSON because a model may send an object or a string holding one;
  // `normalize_tool_arguments` sorts that out later, under a value budget.
  Json arguments;
};
json::ReadStatus read_value(const Json& value, LocalFunction& out) {
  return json::read_record(value, "OaiFunction", json::field("name", out.name),
                           json::field("arguments", out.arguments));
}

struct LocalToolCall {
  // Optional, so that a call without an id still reads; `read_local_reply` then fills in its
  // `missing_id`.
  std::optional<std::string> id;
  LocalFunction function;
};
json::ReadStatus read_value(const Json& value, LocalToolCall& out) {
  return json::read_record(value, "OaiToolCall", json::field("id", out.id), json::field("function", out.function));
}

struct LocalUsage {
  std::uint64_t prompt_tokens = 0;
  std::uint64_t completion_tokens = 0;
};
json::ReadStatus read_value(const Json& value, LocalUsage& out) {
  return json::read_record(value, "OaiUsage", json::field("prompt_tokens", out.prompt_tokens),
                           json::field("completion_tokens", out.completion_tokens));
}

// True for integers of zero or more, whether the JSON value is stored as signed or unsigned. -1,
// 2.5 and "7" all fail, so the caller can read the value as `std::uint64_t` without a wrapped or
// truncated number.
bool whole_count(const Json& value) {
  return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

constexpr std::string_view kContextWindowText =
    "This conversation has grown longer than the local model's context window{}. Nothing is wrong with your settings. "
    "Start a new chat to clear the history, or ask for fewer populations at a time — a model building a large gating "
    "tree fills its window quickly.";

}  // namespace

bool is_tool_parse_error(std::string_view text) {
  const std::string lower = unicode::ascii_to_lower(text);
  const auto has = [&](std::string_view piece) { return lower.find(piece) != std::string::npos; };
  // The last test is deliberately loose: the two words may stand anywhere and in either order, so
  // "Parser error in tool call" matches although neither phrase occurs.
  return has("failed to parse input") || has("failed to parse tool") || (has("tool") && has("parse"));
}

Json build_chat_body(const RunningEngine& engine, const ChatTurnRequest& request, bool streaming,
                     bool require_tool_choice) {
  Json body{{"model", "local"},
            {"messages", provider::to_openai_messages(request, engine.profile.allow_system_role)},
            {"stream", streaming}};
  if (engine.profile.low_temperature) body["temperature"] = 0.05;
  if (!request.tools.empty()) {
    body["tools"] = provider::openai_tools(request.tools);
    // Set only inside the tools branch: without offered tools the flag has no effect, as there
    // would be nothing the model could be required to call.
    if (require_tool_choice) body["tool_choice"] = "required";
  }
  return body;
}

std::expected<ChatResponse, std::string> read_local_reply(const Json& body, std::string_view missing_id,
                                                          bool read_usage, std::string_view record_name) {
  std::vector<provider::CompletionChoice<LocalToolCall>> choices;
  std::optional<LocalUsage> usage;
  json::ReadStatus read = read_usage ? json::read_record(body, record_name, json::field("choices", choices),
                                                         json::field("usage", usage))
                                     : json::read_record(body, record_name, json::field("choices", choices));
  if (!read) return std::unexpected(std::move(read.error()));
  // One budget is captured by reference and drawn on by each call, so a reply with many calls
  // cannot multiply the limit.
  json::ValueBudget arguments(platform::kMaxReplyValues);  // of all the reply's calls together
  ChatResponse response = provider::first_choice_reply(
      choices,
      [&](LocalToolCall& call) {
        return ToolCall{call.id.value_or(std::string(missing_id)), std::move(call.function.name),
                        normalize_tool_arguments(call.function.arguments, arguments)};
      },
      [](const std::optional<std::string>& reason) {
        // A missing reason compares unequal to the literal and so becomes Stop, as do "length" and
        // any other value.
        return reason == "tool_calls" ? FinishReason::ToolUse : FinishReason::Stop;
      });
  if (usage) response.usage = TokenUsage{usage->prompt_tokens, usage->completion_tokens};
  return response;
}

// Changes the response only after each check has passed; an early return leaves the text as the
// model wrote it. For example, a fenced {"name": "x", "arguments": {}} loses its fence and "json"
// tag, is parsed, and becomes a call of "x" if that tool was offered.
void recover_text_tool_call(ChatResponse& response, const std::vector<ToolDefinition>& tools) {
  if (response.finish_reason != FinishReason::Stop || !response.tool_calls.empty() || tools.empty()) return;
  constexpr std::string_view kFence = "```";
  std::string_view text = unicode::trim(response.content);
  if (text.size() >= 3 && text.starts_with(kFence)) {
    text.remove_prefix(3);
    if (text.size() >= 4 && text.starts_with("json")) text.remove_prefix(4);
    // The size is tested after the opening fence is gone, so the same backticks cannot serve as
    // both fences: a text of only "```" leaves nothing here and is given up.
    if (text.size() < 3 || !text.ends_with(kFence)) return;
    text.remove_suffix(3);
    text = unicode::trim(text);
  }
  auto parsed = platform::parse_reply(text);
  // Exactly two keys are required, so an object that merely resembles a call, say with a third key
  // "note", stays an answer to the user.
  if (!parsed || !parsed->is_object() || parsed->size() != 2) return;
  const auto name = parsed->find("name");
  const auto arguments = parsed->find("arguments");
  if (name == parsed->end() || !name->is_string() || arguments == parsed->end()) return;
  const auto& tool_name = name->get_ref<const std::string&>();
  // An exact, case-sensitive match against the offered tools; a JSON example naming something else
  // must not turn into a call.
  if (std::none_of(tools.begin(), tools.end(), [&](const ToolDefinition& tool) { return tool.name == tool_name; })) {
    return;
  }
  json::ValueBudget budget(platform::kMaxReplyValues);
  Json normalized = normalize_tool_arguments(*arguments, budget);
  if (!normalized.is_object()) return;
  // `text` is a view into this string, so clearing has to come after parsing. `tool_name` refers
  // into `parsed` and stays valid.
  response.content.clear();
  response.tool_calls = {ToolCall{"local_recovered_0", tool_name, std::move(normalized)}};
  response.finish_reason = FinishReason::ToolUse;
}

ProviderError engine_failure(std::uint16_t status, std::string_view body) {
  using enum ProviderErrorKind;
  // Tested before the body is parsed, so a tool-call failure wins over the other kinds.
  // `engine_chat` gets here with such a body only on its second attempt, which is why the text can
  // say "twice".
  if (is_tool_parse_error(body)) {
    return {Format,
            "The local model produced a tool call this engine could not read, twice. Some models can only request one "
            "action at a time. Try asking for one population at a time, or switch to the recommended model in AI "
            "Settings, which is the one measured against this application."};
  }
  auto parsed = platform::parse_reply(body);
  if (parsed && parsed->is_object()) {
    const auto error = parsed->find("error");
    if (error != parsed->end() && error->is_object()) {
      const auto type = error->find("type");
      // A "type" that is not a string simply compares unequal, so no type check is needed first.
      if (type != error->end() && *type == "exceed_context_size_error") {
        std::string counts;
        const auto prompt = error->find("n_prompt_tokens");
        const auto window = error->find("n_ctx");
        // Both counts or none: with 9000 and 8192 the text gains " (9000 tokens against a
        // 8192-token window)"; if either is missing or not a whole count, the placeholder is
        // filled with an empty string.
        if (prompt != error->end() && window != error->end() && whole_count(*prompt) && whole_count(*window)) {
          counts = fmt::format(" ({} tokens against a {}-token window)", prompt->get<std::uint64_t>(),
                               window->get<std::uint64_t>());
        }
        return {Limit, fmt::format(fmt::runtime(kContextWindowText), counts)};
      }
    }
  }
  // Catches the same condition when the body is not JSON or has another shape; no counts are
  // available then.
  if (unicode::ascii_to_lower(body).find("exceeds the available context size") != std::string::npos) {
    return {Limit, fmt::format(fmt::runtime(kContextWindowText), "")};
  }
  return {Refused, fmt::format("The local AI engine returned an error ({}). Check that a model is selected in AI "
                               "Settings, and try again.",
                               status)};
}

std::string engine_error_text(std::uint16_t status, std::string_view body) { return engine_failure(status, body).text; }

std::string engine_unreachable_text(const RunningEngine& engine) {
  if (engine.stopping.load()) {
    return "The local AI engine was stopped before this request finished — it is being replaced, or the app is "
           "closing. Try again.";
  }
  return "Could not reach the local AI engine. It may still be starting up — wait a moment and try again.";
}

ChatResult engine_chat(const ChatTurnRequest& request, std::shared_ptr<const std::atomic<bool>> cancel) {
  using enum ProviderErrorKind;
  auto engine = current_engine();
  if (!engine) return provider_failure(Refused, std::move(engine.error()));
  RunningEngine& running = **engine;
  const EngineControl control = engine_control();
  if (control.ensure_started) {
    if (auto started = control.ensure_started(running); !started) {
      return provider_failure(Refused, std::move(started.error()));
    }
  }
  // One address for each send; a server started again under the request is asked once more.
  auto address = running.address();
  bool resent = false;
  // `attempt` counts tool-call tries, not sends: 0 is the plain request and 1 the retry that
  // requires a tool call. The loop ends because attempt 1 never continues for a parse error and a
  // resend happens once.
  for (int attempt = 0;; ++attempt) {
    platform::HttpRequest http_request = engine_request(*address, "POST", "/v1/chat/completions");
    http_request.cancel = cancel;
    http_request.body = body_text(build_chat_body(running, request, false, attempt == 1));
    auto response = running.http.send(http_request);
    const int status = response ? response->status : response.error().status;
    if (!resent && started_again_since(running, address, status)) {
      // Must be set before continuing, or an engine that keeps restarting would be asked without
      // end.
      resent = true;
      if (control.ensure_started) {
        if (auto started = control.ensure_started(running); !started)
          return provider_failure(Refused, std::move(started.error()));
      }
      address = running.address();
      // Cancels the loop's increment, so the resend repeats the same try: at attempt 1 it drops to
      // 0, rises to 1 again, and the tool call is still required.
      --attempt;
      continue;
    }
    // Status 0 means the exchange failed before any status arrived, so there is no engine answer
    // to explain.
    if (!response && response.error().status == 0) {
      return provider_failure(failure_kind(response.error().kind), engine_unreachable_text(running));
    }
    if (status < 200 || status > 299) {
      const std::string body = response ? response->body : std::string();
      // Only the first try may repeat; the same error on the second falls through to
      // `engine_failure`.
      if (attempt == 0 && is_tool_parse_error(body)) continue;
      return std::unexpected(engine_failure(static_cast<std::uint16_t>(status), body));
    }
    // Here the status was in 200-299 but the exchange still failed, so there is no complete body
    // to parse.
    if (!response) return provider_failure(failure_kind(response.error().kind), engine_unreachable_text(running));
    auto parsed = platform::parse_reply(response->body);
    auto reply = parsed ? read_local_reply(*parsed, "local_0", true, "OpenAIResponse")
                        : std::expected<ChatResponse, std::string>(std::unexpected(std::move(parsed.error())));
    if (!reply) return provider_failure(Format, engine_unreachable_text(running));
    recover_text_tool_call(*reply, request.tools);
    return std::move(*reply);
  }
}

// ---- the records ----

}  // namespace morvantix::ai::llama_server
