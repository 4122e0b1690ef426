/*
 * Runs chat turns against OpenAI in one of two request forms, chat completions or Responses, and
 * adapts the body when the service refuses a parameter. chat_with_tools calls run_turn, which
 * sends through send_with_parameter_fallback and reads the answer with the reader of the form that
 * was used. The fallback derives one adjustment from a 400 answer, applies it and sends again;
 * after a success, learn updates the model's quirks. Those quirks and the set of models needing a
 * larger token budget are shared by the whole process, and build_request_body consults both, so
 * later requests start out adapted.
 */
#include "app/ai/providers/openai.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "app/platform/http_client.hpp"

namespace morvantix::ai::openai {

namespace {

using json::Json;

// ---- the two memories, each behind a lock of its own ----

struct BudgetModels {
  std::mutex mutex;
  // The transparent comparison std::less<> lets a string_view be looked up without building a
  // std::string.
  std::set<std::string, std::less<>> models;
};
BudgetModels& budget_models() {
  // Allocated once and not deleted, so no destructor runs at exit while another thread may still
  // be using the set. The language guarantees that a local static is initialised once even when
  // several threads arrive together.
  static BudgetModels* memory = new BudgetModels();
  return *memory;
}

struct QuirkTable {
  std::mutex mutex;
  std::map<std::string, ModelQuirks, std::less<>> models;
};
QuirkTable& quirk_table() {
  // Kept until the process ends for the same reason as the set in budget_models.
  static QuirkTable* memory = new QuirkTable();
  return *memory;
}

// ---- the chat-completions reply ----

struct Function {
  std::string name;
  // JSON held as text inside a JSON string, so it needs a parse of its own, which
  // read_chat_completions_reply does.
  std::string arguments;
};
json::ReadStatus read_value(const Json& value, Function& out) {
  return json::read_record(value, "OpenAIFunction", json::field("name", out.name),
                           json::field("arguments", out.arguments));
}

struct ReplyToolCall {
  std::string id;
  Function function;
};
json::ReadStatus read_value(const Json& value, ReplyToolCall& out) {
  return json::read_record(value, "OpenAIToolCall", json::field("id", out.id), json::field("function", out.function));
}

struct CompletionDetails {
  std::uint64_t reasoning_tokens = 0;
};
json::ReadStatus read_value(const Json& value, CompletionDetails& out) {
  return json::read_record(value, "OpenAICompletionDetails",
                           json::field_default("reasoning_tokens", out.reasoning_tokens));
}

struct Usage {
  std::uint64_t prompt_tokens = 0;
  std::uint64_t completion_tokens = 0;
  std::optional<CompletionDetails> details;
};
json::ReadStatus read_value(const Json& value, Usage& out) {
  return json::read_record(value, "OpenAIUsage", json::field("prompt_tokens", out.prompt_tokens),
                           json::field("completion_tokens", out.completion_tokens),
                           json::field("completion_tokens_details", out.details));
}

// ---- bodies ----

std::string arguments_text(const ToolCall& call) { return body_text(call.arguments); }

// The Responses items an assistant message replays: the output items of an earlier Responses
// reply, when its raw_content holds a non-empty list of them.
const Json* replayed_output(const ChatMessage& message) {
  // The result points into the message and holds only while the message lives unchanged. An empty
  // list counts as none, so that build_body falls back to the content and tool calls instead of
  // sending nothing for this message.
  if (!message.raw_content || !message.raw_content->is_object()) return nullptr;
  const auto found = message.raw_content->find("openai_responses_output");
  if (found == message.raw_content->end() || !found->is_array() || found->empty()) return nullptr;
  return &*found;
}

// ---- the parameter fallback ----

enum class AdjustmentKind { SwapTokenLimit, UseResponsesApi, SetReasoningEffort, RemoveParameter };

// SwapTokenLimit and UseResponsesApi need no detail and leave value empty.
struct Adjustment {
  AdjustmentKind kind;
  std::string value;  // the effort, or the parameter's name
};

// Apart from the token limit key, only these top-level keys may be changed or dropped to get a
// request through. A refusal about another one, such as "model", ends the turn with the service's
// error.
constexpr std::array<std::string_view, 7> kAdjustableParameters = {"top_p",
                                                                   "reasoning",
                                                                   "temperature",
                                                                   "reasoning_effort",
                                                                   "presence_penalty",
                                                                   "frequency_penalty",
                                                                   "parallel_tool_calls"};
// In order of choice: the first of these that the service names as supported wins, whatever order
// the service lists them in.
constexpr std::array<std::string_view, 5> kEffortPreference = {"low", "medium", "minimal", "high", "xhigh"};
constexpr std::string_view kUnrecognizedArgument = "Unrecognized request argument supplied:";

bool contains(std::string_view text, std::string_view piece) { return text.find(piece) != std::string_view::npos; }

// Changes only A to Z and leaves other bytes, UTF-8 sequences included, as they are; the locale
// plays no part.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The result is a view into the argument, so the text behind it must outlive it.
std::string_view trim_white(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// The member `key` of the member "error", when it is a string.
std::optional<std::string> error_member(const Json& refusal, std::string_view key) {
  // The type is checked at each level, so a null refusal, an "error" that is plain text or a
  // "param" of null gives nullopt instead of an exception.
  if (!refusal.is_object()) return std::nullopt;
  const auto error = refusal.find("error");
  if (error == refusal.end() || !error->is_object()) return std::nullopt;
  const auto member = error->find(key);
  if (member == error->end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

// Names at most one change for a 400 body, or nullopt when nothing here can help. The first match
// wins, in this order: the token limit key, the switch to Responses, a supported effort, removal.
// A request refused for several reasons is therefore worked off one round at a time.
std::optional<Adjustment> choose_adjustment(std::string_view body, bool use_responses_api) {
  // This searches the raw body, so it also works when the answer is not valid JSON. It has to come
  // before the general part, because the limit keys are not in kAdjustableParameters and would end
  // there as nullopt. A Responses body is left out, as its limit key is max_output_tokens and has
  // no counterpart to swap with.
  if (!use_responses_api && (contains(body, "max_completion_tokens") || contains(body, "max_tokens")) &&
      (contains(body, "unsupported_parameter") || contains(body, "is not supported with this model") ||
       contains(body, "Unrecognized request argument"))) {
    return Adjustment{AdjustmentKind::SwapTokenLimit, {}};
  }
  auto parsed = platform::parse_reply(body);
  // A body that does not parse becomes null; error_member then finds nothing and the whole text
  // serves as the message.
  const Json refusal = parsed ? std::move(*parsed) : Json(nullptr);
  const std::string message = error_member(refusal, "message").value_or(std::string(body));
  const auto param = error_member(refusal, "param");
  const auto code = error_member(refusal, "code");

  // The path must match exactly, while "function tools" is compared in lower case so that its
  // capitals do not matter.
  if (!use_responses_api && contains(message, "/v1/responses") && contains(ascii_lower(message), "function tools")) {
    return Adjustment{AdjustmentKind::UseResponsesApi, {}};
  }
  // An empty optional compares unequal to a text, so without a code the decision rests on how the
  // message begins.
  const bool value_refused = code == "unsupported_value" || message.starts_with("Unsupported value");
  const bool about_parameter = value_refused || code == "unsupported_parameter" ||
                               message.starts_with("Unsupported parameter") ||
                               message.starts_with("Unrecognized request argument");
  if (!about_parameter) return std::nullopt;

  std::string name;
  // The name comes from the first source available: the param member, the text after the colon, or
  // the first quoted word. With neither of the first two, "Unsupported parameter: 'top_p' is not
  // supported" gives top_p. If the closing quote is absent, the rest of the message is taken and
  // still has to pass the table check below.
  if (param) {
    name = *param;
  } else if (message.starts_with(kUnrecognizedArgument)) {
    name = std::string(trim_white(std::string_view(message).substr(kUnrecognizedArgument.size())));
  } else {
    const std::size_t first = message.find('\'');
    if (first == std::string::npos) return std::nullopt;
    const std::size_t second = message.find('\'', first + 1);
    name = message.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  }
  // A nested name is cut to its top-level key, the form that the table and the removal use:
  // "reasoning.effort" becomes "reasoning".
  if (const std::size_t dot = name.find('.'); dot != std::string::npos) name.resize(dot);
  if (std::find(kAdjustableParameters.begin(), kAdjustableParameters.end(), name) == kAdjustableParameters.end()) {
    return std::nullopt;
  }

  // Only a refused value can be exchanged for another. A refused parameter goes on to removal, and
  // so does a refused effort whose message offers nothing from kEffortPreference.
  if (value_refused && (name == "reasoning" || name == "reasoning_effort")) {
    const std::size_t at = message.find("Supported values are");
    if (at != std::string::npos) {
      std::vector<std::string_view> supported;
      std::string_view rest = std::string_view(message).substr(at);
      std::size_t index = 0;
      std::size_t start = 0;
      // Cuts the text at quotes and keeps the odd pieces, which lie between an opening and a
      // closing quote. In "Supported values are: 'medium' and 'high'." piece 0 is the lead text, 1
      // is medium, 2 is " and ", 3 is high and 4 is the full stop. As low is not among them,
      // medium is chosen. The pieces are views into message, so the chosen effort is copied before
      // returning.
      while (true) {
        const std::size_t quote = rest.find('\'', start);
        const std::string_view piece = rest.substr(
            start, quote == std::string_view::npos ? std::string_view::npos : quote - start);
        if (index % 2 == 1) supported.push_back(piece);
        if (quote == std::string_view::npos) break;
        start = quote + 1;
        ++index;
      }
      for (std::string_view effort : kEffortPreference) {
        if (std::find(supported.begin(), supported.end(), effort) != supported.end()) {
          return Adjustment{AdjustmentKind::SetReasoningEffort, std::string(effort)};
        }
      }
    }
  }
  return Adjustment{AdjustmentKind::RemoveParameter, name};
}

// Keeps the retries from going in circles: a second swap of the limit key would bring back the
// body already refused. A second change of effort counts as a repeat even with another value,
// whereas removals repeat only for the same name, so top_p and then temperature may both go.
bool repeats(const std::vector<Adjustment>& made, const Adjustment& next) {
  return std::any_of(made.begin(), made.end(), [&](const Adjustment& earlier) {
    if (earlier.kind != next.kind) return false;
    return next.kind != AdjustmentKind::RemoveParameter || earlier.value == next.value;
  });
}

// Changes the body as the adjustment says; false when it cannot be applied.
bool apply(const Adjustment& adjustment, Json& body, bool& use_responses_api, std::string_view model,
           const ChatTurnRequest& request, bool stream) {
  switch (adjustment.kind) {
    case AdjustmentKind::SwapTokenLimit: return swap_token_limit_key(body);
    case AdjustmentKind::UseResponsesApi:
      // The body is built afresh from the request because the Responses form is laid out
      // differently; edits made to the chat body do not carry over.
      use_responses_api = true;
      body = build_request_body(model, true, request, stream);
      return true;
    case AdjustmentKind::SetReasoningEffort: {
      // The effort sits at reasoning.effort in the Responses form and at reasoning_effort in chat
      // completions; slot points at the one this body has.
      Json* slot = nullptr;
      if (body.is_object()) {
        const auto reasoning = body.find("reasoning");
        if (reasoning != body.end() && reasoning->is_object() && reasoning->contains("effort")) {
          slot = &(*reasoning)["effort"];
        } else if (body.contains("reasoning_effort")) {
          slot = &body["reasoning_effort"];
        }
      }
      // Without a slot, or with the same effort already in it, the next request would equal the
      // refused one, so the caller is told to stop.
      if (!slot || (slot->is_string() && slot->get_ref<const std::string&>() == adjustment.value)) return false;
      *slot = adjustment.value;
      return true;
    }
    // erase returns how many keys it removed; 0 means the body did not hold the parameter, and
    // sending it again would change nothing.
    case AdjustmentKind::RemoveParameter: return body.is_object() && body.erase(adjustment.value) > 0;
  }
  return false;
}

// Turns the adjustments behind a successful request into lasting quirks, in one update under the
// table's lock.
void learn(std::string_view model, const std::vector<Adjustment>& made, bool used_responses_api) {
  record_model_quirks(model, [&](ModelQuirks& quirks) {
    for (const auto& adjustment : made) {
      switch (adjustment.kind) {
        // Toggled and not simply set, because the first body already had the stored swap applied.
        // If the flag was true and the service then refused max_tokens, the swap that worked leads
        // back to max_completion_tokens, so the flag must become false.
        case AdjustmentKind::SwapTokenLimit: quirks.swap_token_limit = !quirks.swap_token_limit; break;
        case AdjustmentKind::UseResponsesApi: quirks.use_responses_api = true; break;
        case AdjustmentKind::SetReasoningEffort:
          // Kept only for the Responses form, the one in which build_request_body writes an
          // effort.
          if (used_responses_api) quirks.reasoning_effort = std::optional<std::string>(adjustment.value);
          break;
        case AdjustmentKind::RemoveParameter:
          if (used_responses_api && adjustment.value == "reasoning") {
            // The outer optional is set and the inner one empty, which means that no effort is to
            // be sent. An unset outer one would bring back the default "low".
            quirks.reasoning_effort = std::optional<std::string>();
          }
          break;
      }
    }
  });
}

// "Failed to parse OpenAI response: error decoding response body: {why} for url ({url})"
std::string undecodable(std::string_view why, std::string_view url) {
  return fmt::format("Failed to parse OpenAI response: error decoding response body: {} for url ({})", why, url);
}

}  // namespace

std::expected<std::string, std::string> api_origin() {
  return platform::service_origin("MORVANTIX_OPENAI_URL", "https://api.openai.com");
}

// ---- memories ----

bool reasoning_budget_model_known(std::string_view model) {
  std::lock_guard lock(budget_models().mutex);
  return budget_models().models.contains(model);
}

void remember_reasoning_budget_model(std::string_view model) {
  std::lock_guard lock(budget_models().mutex);
  // emplace leaves an existing entry alone, so remembering a model twice changes nothing.
  budget_models().models.emplace(model);
}

ModelQuirks model_quirks_for(std::string_view model) {
  // The result is copied while the lock is held, so the caller has a stable snapshot even when
  // another thread records a change. An unknown model gets default quirks and is not added to the
  // table.
  std::lock_guard lock(quirk_table().mutex);
  const auto found = quirk_table().models.find(model);
  return found == quirk_table().models.end() ? ModelQuirks{} : found->second;
}

void record_model_quirks(std::string_view model, const std::function<void(ModelQuirks&)>& change) {
  std::lock_guard lock(quirk_table().mutex);
  auto found = quirk_table().models.find(model);
  if (found == quirk_table().models.end())
    found = quirk_table().models.emplace(std::string(model), ModelQuirks{}).first;
  // Runs with the mutex held, so the callback must not call model_quirks_for or
  // record_model_quirks: a std::mutex may not be locked again by the thread that owns it.
  change(found->second);
}

bool swap_token_limit_key(Json& body) {
  if (!body.is_object()) return false;
  // Returning after the first hit matters: otherwise the second pair would undo the first.
  // {"max_completion_tokens": 4096} becomes {"max_tokens": 4096}, and the reverse when only
  // max_tokens is there.
  for (const auto& [from, to] :
       {std::pair{"max_completion_tokens", "max_tokens"}, std::pair{"max_tokens", "max_completion_tokens"}}) {
    const auto found = body.find(from);
    if (found == body.end()) continue;
    // Moved out before the erase, which destroys the member and leaves found invalid.
    Json value = std::move(*found);
    body.erase(from);
    body[to] = std::move(value);
    return true;
  }
  return false;
}

// ---- bodies ----

Json build_chat_completions_body(std::string_view model, const ChatTurnRequest& request, std::uint64_t limit) {
  Json messages = Json::array();
  // The prompt becomes the first message here, whereas the Responses form carries it in
  // "instructions".
  if (request.system_prompt) messages.push_back({{"role", "system"}, {"content", *request.system_prompt}});
  for (const auto& message : request.messages) messages.push_back(provider::openai_chat_message(message));
  Json body{{"model", model}, {"messages", std::move(messages)}, {"max_completion_tokens", limit}};
  if (!request.tools.empty()) body["tools"] = provider::openai_tools(request.tools);
  return body;
}

namespace responses {

// Writes the conversation as a flat list of input items in message order. One assistant message
// can become several items: its text and one function_call for each tool call.
Json build_body(std::string_view model, const ChatTurnRequest& request, std::uint64_t limit,
                const std::optional<std::string>& effort) {
  Json input = Json::array();
  for (const auto& message : request.messages) {
    switch (message.role) {
      case ChatRole::System: input.push_back({{"role", "system"}, {"content", message.content}}); break;
      case ChatRole::User: input.push_back({{"role", "user"}, {"content", message.content}}); break;
      case ChatRole::Assistant:
        // The items of an earlier Responses reply go back as they came and replace the content and
        // tool calls, which were read from those same items; sending both would repeat the answer.
        // Encrypted reasoning, requested through "include" below, returns to the service this way.
        if (const Json* replay = replayed_output(message)) {
          for (const auto& item : *replay) input.push_back(item);
          break;
        }
        // A message that only called tools has no text, so no empty assistant item is sent for it.
        if (!message.content.empty()) input.push_back({{"role", "assistant"}, {"content", message.content}});
        if (message.tool_calls) {
          for (const auto& call : *message.tool_calls) {
            input.push_back({{"type", "function_call"},
                             {"call_id", call.id},
                             {"name", call.name},
                             {"arguments", arguments_text(call)}});
          }
        }
        break;
      case ChatRole::Tool:
        // call_id ties this output to the function_call item with the same id; a message without
        // one sends an empty text.
        input.push_back({{"type", "function_call_output"},
                         {"call_id", message.tool_call_id.value_or(std::string())},
                         {"output", message.content}});
        break;
    }
  }
  // With "store" false the service is asked not to keep the response, so each request carries the
  // whole conversation and no reference to an earlier reply.
  Json body{{"model", model},
            {"input", std::move(input)},
            {"max_output_tokens", limit},
            {"store", false},
            {"include", Json::array({"reasoning.encrypted_content"})}};
  if (request.system_prompt) body["instructions"] = *request.system_prompt;
  // Without an effort the whole "reasoning" key is left out, as needed for a model that refuses
  // it.
  if (effort) body["reasoning"] = {{"effort", *effort}};
  if (!request.tools.empty()) {
    Json tools = Json::array();
    for (const auto& tool : request.tools) {
      tools.push_back({{"type", "function"},
                       {"name", tool.name},
                       {"description", tool.description},
                       {"parameters", tool.parameters},
                       {"strict", false}});
    }
    body["tools"] = std::move(tools);
  }
  return body;
}

// Has no failure result: members that are missing or of the wrong type are skipped or replaced by
// empty values, so a reply without "output" still gives a response, with empty content and no
// calls.
ChatResponse read_reply(const Json& body) {
  json::ValueBudget arguments_budget(platform::kMaxReplyValues);  // of all the reply's calls together
  const auto string_member = [](const Json& object, std::string_view key) -> const std::string* {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
  };
  const auto count = [](const Json& usage, std::string_view key) -> std::uint64_t {
    if (!usage.is_object()) return 0;
    const auto found = usage.find(key);
    if (found == usage.end()) return 0;
    // Negative, fractional and non-numeric counts become 0. The sign is tested before the
    // conversion because -1 read as unsigned would be a huge count.
    if (found->is_number_unsigned()) return found->get<std::uint64_t>();
    if (found->is_number_integer() && found->get<std::int64_t>() >= 0) return found->get<std::uint64_t>();
    return 0;
  };

  ChatResponse response;
  const Json* items = nullptr;
  if (body.is_object()) {
    const auto output = body.find("output");
    if (output != body.end() && output->is_array()) items = &*output;
  }
  if (items) {
    for (const auto& item : *items) {
      const std::string* type = string_member(item, "type");
      if (!type) continue;
      if (*type == "message") {
        const auto content = item.find("content");
        if (content == item.end() || !content->is_array()) continue;
        for (const auto& part : *content) {
          const std::string* part_type = string_member(part, "type");
          if (!part_type) continue;
          const std::string* text = *part_type == "output_text" ? string_member(part, "text")
                                    : *part_type == "refusal"   ? string_member(part, "refusal")
                                                                : nullptr;
          // Parts are joined in order without a separator, so "Hel" and "lo" give "Hello"; a
          // refusal is shown as ordinary content.
          if (text) response.content += *text;
        }
      } else if (*type == "function_call") {
        const std::string* id = string_member(item, "call_id");
        const std::string* name = string_member(item, "name");
        const std::string* arguments = string_member(item, "arguments");
        // Missing or malformed arguments become null while the call itself is kept, so the reply
        // still counts as a tool use.
        auto parsed = arguments ? json::parse_strict(*arguments, arguments_budget)
                                : json::ReadResult<Json>(std::unexpected(std::string()));
        response.tool_calls.push_back(
            {id ? *id : std::string(), name ? *name : std::string(), parsed ? std::move(*parsed) : Json(nullptr)});
      }
    }
  }

  const std::string* status = string_member(body, "status");
  const std::string* reason = nullptr;
  if (body.is_object()) {
    const auto details = body.find("incomplete_details");
    if (details != body.end()) reason = string_member(*details, "reason");
  }
  // A reply that is incomplete for another reason reaches the last branch and is judged by its
  // tool calls alone. A failed status gives Error even when calls were read.
  if (status && *status == "incomplete" && reason && *reason == "max_output_tokens") {
    response.finish_reason = FinishReason::MaxTokens;
  } else if (status && *status == "failed") {
    response.finish_reason = FinishReason::Error;
  } else {
    response.finish_reason = response.tool_calls.empty() ? FinishReason::Stop : FinishReason::ToolUse;
  }

  if (body.is_object() && body.contains("usage")) {
    const Json& usage = body.at("usage");
    // A "usage" of null or of another wrong type still sets the counts, both to 0; only a missing
    // member leaves response.usage untouched.
    response.usage = TokenUsage{count(usage, "input_tokens"), count(usage, "output_tokens")};
  }
  // Stored under the key that replayed_output looks for on a later turn. The list is copied whole,
  // including item types skipped above, because those have to be replayed as well.
  if (items && !items->empty()) response.raw_content = Json{{"openai_responses_output", *items}};
  return response;
}

}  // namespace responses

Json build_request_body(std::string_view model, bool use_responses_api, const ChatTurnRequest& request, bool stream) {
  const ModelQuirks quirks = model_quirks_for(model);
  std::uint64_t limit = request.max_tokens;
  // Raises a smaller limit for a model that has already used one up without answering; a limit
  // above kReasoningBudget stays as requested.
  if (limit <= kReasoningBudget && reasoning_budget_model_known(model)) limit = kReasoningBudget;
  Json body;
  if (use_responses_api) {
    // The nested optional has three cases: outer unset sends "low", outer set with an empty inner
    // sends no effort, and both set sends the stored effort.
    const std::optional<std::string> effort = quirks.reasoning_effort ? *quirks.reasoning_effort
                                                                      : std::optional<std::string>("low");
    body = responses::build_body(model, request, limit, effort);
  } else {
    body = build_chat_completions_body(model, request, limit);
    // The body is built with max_completion_tokens and renamed afterwards, so
    // send_with_parameter_fallback starts with the key this model is known to accept.
    if (quirks.swap_token_limit) swap_token_limit_key(body);
  }
  if (stream) body["stream"] = true;
  return body;
}

// Stricter than responses::read_reply: a record that read_record rejects fails the whole reply,
// and only a call's malformed arguments are tolerated, as null.
std::expected<ChatResponse, std::string> read_chat_completions_reply(const Json& body) {
  std::vector<provider::CompletionChoice<ReplyToolCall>> choices;
  std::optional<Usage> usage;
  if (auto read = json::read_record(body, "OpenAIApiResponse", json::field("choices", choices),
                                    json::field("usage", usage));
      !read) {
    return std::unexpected(std::move(read.error()));
  }
  json::ValueBudget arguments_budget(platform::kMaxReplyValues);  // of all the reply's calls together
  ChatResponse response = provider::first_choice_reply(
      choices,
      [&](ReplyToolCall& call) {
        auto arguments = json::parse_strict(call.function.arguments, arguments_budget);
        return ToolCall{std::move(call.id), std::move(call.function.name),
                        arguments ? std::move(*arguments) : Json(nullptr)};
      },
      [](const std::optional<std::string>& reason) {
        if (reason == "length") return FinishReason::MaxTokens;
        if (reason == "tool_calls") return FinishReason::ToolUse;
        // Reasons other than the two above, a missing one included, count as a normal stop.
        return FinishReason::Stop;
      });
  if (usage) response.usage = TokenUsage{usage->prompt_tokens, usage->completion_tokens};
  return response;
}

// ---- sending ----

std::expected<SentRequest, ProviderError> send_with_parameter_fallback(const OpenAIClient& client,
                                                                       const ChatTurnRequest& request, bool stream,
                                                                       const platform::HttpBodySink* sink,
                                                                       bool* responses_form) {
  const auto origin = api_origin();
  if (!origin) {
    return provider_failure(ProviderErrorKind::Refused, fmt::format("OpenAI API request failed: {}", origin.error()));
  }
  // Starting in the form learned for this model avoids provoking the same refusal on each turn.
  bool use_responses_api = model_quirks_for(client.model).use_responses_api;
  Json body = build_request_body(client.model, use_responses_api, request, stream);
  // The adjustments applied so far, in order: they limit the retries, expose repeats and are what
  // learn records after a success.
  std::vector<Adjustment> made;

  SecretString bearer("Bearer ");
  bearer.append(client.api_key.view());
  // Each round sends the current body once, then returns or applies one adjustment. As no more
  // than four adjustments are made, at most five requests go out.
  while (true) {
    platform::HttpRequest http_request;
    http_request.method = "POST";
    http_request.url = *origin + (use_responses_api ? "/v1/responses" : "/v1/chat/completions");
    // Copied and not moved, since the next round needs the bearer text again.
    http_request.add_header("authorization", bearer);
    http_request.add_header("content-type", "application/json");
    http_request.body = body_text(body);

    // A refusal's body is kept here; any other reply's goes to the caller's sink.
    std::string refusal;
    // The caller's sink receives nothing of a 400 answer, so an attempt that is retried leaves no
    // trace in the streamed output. Collecting stops being accepted once the refusal exceeds the
    // client's body limit.
    const platform::HttpBodySink keep_refusal = [&](const platform::HttpResponse& head, std::string_view piece) {
      if (head.status == 400) {
        refusal.append(piece);
        return refusal.size() <= client.http.options().max_body_bytes;
      }
      // sink is not null here, because this callback is passed on only when the caller gave one.
      return (*sink)(head, piece);
    };
    // Set before sending, since the sink may receive bytes during the call and its owner must know
    // which form they have; a later round overwrites it.
    if (responses_form) *responses_form = use_responses_api;
    auto response = sink ? client.http.send_streamed(http_request, keep_refusal) : client.http.send(http_request);

    SentRequest sent;
    sent.used_responses_api = use_responses_api;
    if (!response) {
      const auto& error = response.error();
      // Without a status there is no answer to judge, so the turn ends here. With one, the answer
      // began but its body could not be read, and the status and the error are handed on together.
      if (error.status == 0) {
        return provider_failure(failure_kind(error.kind),
                                fmt::format("OpenAI API request failed: {}", exchange_failure_text(error)));
      }
      sent.response.status = error.status;
      sent.body_error = exchange_failure_text(error);
      sent.body_error_kind = failure_kind(error.kind);
      refusal.clear();  // an unreadable refusal counts as the empty text
    } else {
      sent.response = std::move(*response);
      // With a sink, keep_refusal has already filled the text piece by piece; a plain response
      // brings its body here.
      if (!sink) refusal = sent.response.body;
    }

    if (sent.response.status != 400) {
      // Nothing is recorded unless the adapted request succeeded: a 429 or 500 after a change says
      // nothing about whether the change was right.
      if (sent.response.success() && !made.empty()) learn(client.model, made, use_responses_api);
      return sent;
    }
    const auto refused = [&] {
      return provider_failure(ProviderErrorKind::Refused,
                              fmt::format("OpenAI API error (400 Bad Request): {}", platform::quote_body(refusal)));
    };
    const auto adjustment = choose_adjustment(refusal, use_responses_api);
    if (!adjustment || made.size() >= 4 || repeats(made, *adjustment)) return refused();
    if (!apply(*adjustment, body, use_responses_api, client.model, request, stream)) return refused();
    // Added only after apply succeeded, so the list holds no change that the body did not receive.
    made.push_back(*adjustment);
  }
}

ChatResult run_turn(const OpenAIClient& client, const ChatTurnRequest& request) {
  auto sent = send_with_parameter_fallback(client, request, false);
  if (!sent) return std::unexpected(std::move(sent.error()));
  const auto& response = sent->response;
  // The status is judged before the body error, so a failed status is reported as such even when
  // its body was unreadable; the body text is then empty.
  if (!response.success()) {
    return provider_failure(status_kind(response.status),
                            fmt::format("OpenAI API error ({}): {}", platform::status_line(response.status),
                                        sent->body_error ? std::string() : platform::quote_body(response.body)));
  }
  if (sent->body_error) {
    return provider_failure(sent->body_error_kind,
                            fmt::format("Failed to parse OpenAI response: {}", *sent->body_error));
  }
  // Used only in the failure texts below; it has to name the same path that
  // send_with_parameter_fallback used for this form.
  const std::string url = *api_origin() + (sent->used_responses_api ? "/v1/responses" : "/v1/chat/completions");
  auto parsed = platform::parse_reply(response.body);
  if (!parsed) return provider_failure(ProviderErrorKind::Format, undecodable(parsed.error(), url));
  // This reader cannot fail, so a Responses answer that parses as JSON counts as a success.
  if (sent->used_responses_api) return responses::read_reply(*parsed);
  auto reply = read_chat_completions_reply(*parsed);
  if (!reply) return provider_failure(ProviderErrorKind::Format, undecodable(reply.error(), url));
  return std::move(*reply);
}

// Runs the turn once, and a second time with a larger token budget when the model hit its limit
// without giving text or a tool call.
ChatResult chat_with_tools(const OpenAIClient& client, const ChatTurnRequest& request) {
  auto first = run_turn(client, request);
  if (!first) return first;
  const auto answered_nothing = [](const ChatResponse& reply) {
    return reply.content.empty() && reply.tool_calls.empty();
  };
  // Text cut off at the limit is still an answer and is returned as it is, with MaxTokens as its
  // reason.
  if (!answered_nothing(*first) || first->finish_reason != FinishReason::MaxTokens) return first;
  // A model already in the set was sent with at least kReasoningBudget, so a repeat would run with
  // the same limit.
  if (reasoning_budget_model_known(client.model)) return first;
  // Must come before the second turn: build_request_body raises the limit only for a model it
  // finds in the set. The entry stays, so later turns start with the larger budget.
  remember_reasoning_budget_model(client.model);
  auto second = run_turn(client, request);
  if (!second) return second;
  if (!answered_nothing(*second)) return second;
  return provider_failure(
      ProviderErrorKind::Limit,
      fmt::format(
          "{} produced no output: it used its entire {}-token budget on internal reasoning without answering. Raise the "
          "response-length limit in AI settings, or choose a non-reasoning model.",
          client.model, kReasoningBudget));
}

}  // namespace morvantix::ai::openai
