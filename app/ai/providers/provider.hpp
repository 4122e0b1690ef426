#pragma once
// The provider-neutral vocabulary of a chat with a language model, and the contract every
// provider client keeps: one call takes the provider's client record (the local provider: its
// ProviderConfig) and a ChatTurnRequest, and gives back one ChatResponse or one ProviderError. It
// never changes the request or the client, never touches the token totals (the caller adds the
// usage), and retries nothing unless its module says so.
//
//   provider type  client record   call
//   claude         ClaudeClient    claude::chat_with_tools   (app/ai/providers/claude.hpp)
//   openai         OpenAIClient    openai::chat_with_tools   (app/ai/providers/openai.hpp)
//   bedrock        BedrockClient   bedrock::converse         (app/ai/providers/bedrock.hpp)
//   local          ProviderConfig  local::chat_with_tools    (app/ai/providers/local.hpp)
//   managed        ManagedClient   managed::chat_with_tools  (app/ai/providers/managed.hpp)
//
// Before any turn leaves the program the caller runs `enforce_privacy_mode` for the provider type,
// then the type's builder below (its failure ends the turn unsent), then the call; the type's entry
// in provider_clients.hpp puts the builder and the calls together.

#include <cstdint>
#include <expected>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/ai/settings/settings.hpp"
#include "app/platform/http_client.hpp"
#include "core/common/json_reader.hpp"

namespace morvantix::ai {

enum class ChatRole : std::uint8_t { System, User, Assistant, Tool };

struct ToolCall {
  std::string id;
  std::string name;
  json::Json arguments;  // a JSON value, never JSON held as text
};

struct ChatMessage {
  ChatRole role = ChatRole::User;
  std::string content;
  std::optional<std::string> tool_call_id;          // on a tool message: the call it answers
  std::optional<std::vector<ToolCall>> tool_calls;  // on an assistant message; empty differs from none
  std::optional<json::Json> raw_content;            // provider-native content of an assistant reply
};

struct ToolDefinition {
  std::string name;
  std::string description;
  json::Json parameters;  // the JSON Schema of the arguments
};

struct ChatTurnRequest {
  std::vector<ChatMessage> messages;  // oldest first
  std::vector<ToolDefinition> tools;  // empty: no tools offered
  std::optional<std::string> system_prompt;
  std::uint64_t max_tokens = 0;
};

enum class FinishReason : std::uint8_t { Stop, ToolUse, MaxTokens, Error };

struct TokenUsage {
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
};

// a + b, held at kMaxTokenCount.
inline std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) {
  return bounded_token_count(bounded_token_count(a) + bounded_token_count(b));
}
// Adds `more` to `total` count by count, saturating.
inline void add_token_usage(TokenUsage& total, const TokenUsage& more) {
  total.input_tokens = saturating_sum(total.input_tokens, more.input_tokens);
  total.output_tokens = saturating_sum(total.output_tokens, more.output_tokens);
}

struct ChatResponse {
  std::string content;
  std::vector<ToolCall> tool_calls;
  FinishReason finish_reason = FinishReason::Stop;
  std::optional<TokenUsage> usage;
  std::optional<json::Json> raw_content;
};

// ---- failures ----

// What ended a provider call, beside its words (as the HTTP client's HttpFailure beside its text):
//   Network  no reply came, or not all of it: the service or the page could not be reached, the
//            connection broke, the exchange was cancelled;
//   Refused  the request was refused: by the service (a status outside 200-299 that is not one of
//            its limits), or by this program before sending (a credential, model, address or
//            local engine missing or unusable);
//   Limit    a limit was reached: a time limit, the service's rate limit (429) or size limit (413),
//            a reply too large, the model's context window;
//   Format   a reply came and could not be read: not JSON, not the shape expected, not UTF-8;
//   Privacy  the privacy mode does not let the turn go there.
enum class ProviderErrorKind : std::uint8_t { Network, Refused, Limit, Format, Privacy };
std::string_view json_name(ProviderErrorKind kind);  // "network", "refused", "limit", "format", "privacy"

// A provider call's failure: its kind, and the text the user reads, worded where the failure was
// met (a client's own texts around the HTTP client's description), so that everything above
// decides by the kind and hands the text on unchanged.
struct ProviderError {
  ProviderErrorKind kind = ProviderErrorKind::Refused;
  std::string text;
};

inline std::unexpected<ProviderError> provider_failure(ProviderErrorKind kind, std::string text) {
  return std::unexpected(ProviderError{kind, std::move(text)});
}
// Writes the text (as a log line or a test's message shows a failure).
std::ostream& operator<<(std::ostream& out, const ProviderError& error);

// The kind of a failed exchange: Connect, Cancelled and Truncated are network, Timeout, Stalled
// and TooLarge a limit, Builder (the request cannot be made) refused.
ProviderErrorKind failure_kind(platform::HttpFailure failure);
// The kind of a reply's status outside 200-299: 429 and 413 are limits, any other refused.
ProviderErrorKind status_kind(int status);

using ChatResult = std::expected<ChatResponse, ProviderError>;

// ---- JSON forms ----
// A history from the page: each message an object with "role" (one of the four role names,
// exactly), "content" (a string, possibly empty), and the optional "tool_calls", "tool_call_id"
// and "raw_content" (absent or null: none); other keys are ignored. A tool call needs "id",
// "name" and "arguments" (any value, null included).
json::ReadStatus read_value(const json::Json& value, ChatRole& out);
json::ReadStatus read_value(const json::Json& value, ToolCall& out);
json::ReadStatus read_value(const json::Json& value, ChatMessage& out);
// {"input_tokens", "output_tokens"}, both unsigned counts, both required.
json::ReadStatus read_value(const json::Json& value, TokenUsage& out);

std::string_view json_name(ChatRole role);                    // "system", "user", "assistant", "tool"
std::string_view json_name(FinishReason reason);              // "stop", "tool_use", "max_tokens", "error"
json::OrderedJson tool_call_json(const ToolCall& call);       // {"id", "name", "arguments"}
json::OrderedJson token_usage_json(const TokenUsage& usage);  // {"input_tokens", "output_tokens"}
// {"content", "tool_calls", "finish_reason", "usage" (null when none), "raw_content" (left out when none)}.
json::OrderedJson chat_response_json(const ChatResponse& response);

// A request body as the providers get it: compact, object keys in ascending order; a text that
// is not valid UTF-8 has its bad bytes replaced.
std::string body_text(const json::Json& body);

// Tool-call arguments as a JSON value: a JSON string is read as JSON text, its values taken from
// `budget` (null when it is no JSON, or holds more values than the budget has left), any other
// value is taken as it is. The calls of one reply share one budget.
json::Json normalize_tool_arguments(const json::Json& arguments, json::ValueBudget& budget);

namespace provider {

// One message in the chat-completions shape: {"role", "content"}; an assistant message with a
// tool-call list (an empty one too) {"role", "tool_calls": [{"id", "type": "function",
// "function": {"name", "arguments": compact JSON text}}], "content" only when not empty}; a tool
// result {"role", "tool_call_id" ("" without one), "content"}.
json::Json openai_chat_message(const ChatMessage& message);

// The tools in the chat-completions shape: {"type": "function", "function": {"name",
// "description", "parameters"}}, in catalogue order.
json::Json openai_tools(const std::vector<ToolDefinition>& tools);

// The records of a chat-completions reply that OpenAI and the local engines share; `Call` is each
// one's own tool-call record.
template <class Call>
struct CompletionMessage {
  std::optional<std::string> content;
  std::optional<std::vector<Call>> tool_calls;
};
template <class Call>
json::ReadStatus read_value(const json::Json& value, CompletionMessage<Call>& out) {
  return json::read_record(value, "ChatCompletionMessage", json::field("content", out.content),
                           json::field("tool_calls", out.tool_calls));
}
template <class Call>
struct CompletionChoice {
  CompletionMessage<Call> message;
  std::optional<std::string> finish_reason;
};
template <class Call>
json::ReadStatus read_value(const json::Json& value, CompletionChoice<Call>& out) {
  return json::read_record(value, "ChatCompletionChoice", json::field("message", out.message),
                           json::field("finish_reason", out.finish_reason));
}

// The first choice of a reply as a neutral reply (no choice: empty, finish reason error): its
// text, its tool calls made by `to_call` from each `Call`, its reason mapped by `finish` (from the
// reason text, or none).
template <class Call, class ToCall, class Finish>
ChatResponse first_choice_reply(std::vector<CompletionChoice<Call>>& choices, ToCall to_call, Finish finish) {
  ChatResponse response;
  if (choices.empty()) {
    response.finish_reason = FinishReason::Error;
    return response;
  }
  auto& first = choices.front();
  response.content = first.message.content.value_or(std::string());
  if (first.message.tool_calls) {
    for (auto& call : *first.message.tool_calls) response.tool_calls.push_back(to_call(call));
  }
  response.finish_reason = finish(first.finish_reason);
  return response;
}

// The history and system prompt of a turn as the "messages" of an OpenAI-style chat-completions
// request: all system text gathered (the prompt, then the system messages, joined by blank
// lines) into a first system message when `allow_system_role`, else into the first user message
// (or a user message of its own when there is none); assistant tool calls and tool results in
// the chat-completions shape; neighbouring plain messages of one role merged.
std::vector<json::Json> to_openai_messages(const ChatTurnRequest& turn, bool allow_system_role);

}  // namespace provider

// ---- privacy ----

// Whether the privacy mode in force lets a turn go to `type`, as the provider's record says
// (standard permits every provider, enhanced refuses claude and openai, strict permits only
// local). The refusal: "Privacy mode is set
// to {mode}, which does not permit {provider}. Choose a local model, or change the privacy mode in
// AI settings." Reads the mode afresh under the settings lock.
// The refusal is a privacy failure; a settings lock that cannot be taken refuses with its text.
std::expected<void, ProviderError> enforce_privacy_mode(ProviderType type);
// The same rule for a given mode (no lock).
std::expected<void, ProviderError> privacy_permits(PrivacyMode mode, ProviderType type);

// Whether an endpoint address is on this machine: its host is localhost (any letter case), an
// address of 127.0.0.0/8 or ::1, after the address rules have normalised it (127.1 is
// 127.0.0.1). A text that does not parse, or has no host, is not.
bool endpoint_is_loopback(std::string_view endpoint);

// ---- client records, one per call, each with its own HTTP client ----

struct ClaudeClient {
  SecretString api_key;
  std::string model;
  platform::HttpClient http;
};

struct OpenAIClient {
  SecretString api_key;
  std::string model;
  platform::HttpClient http;
};

struct BedrockClient {
  SecretString access_key_id;
  SecretString secret_access_key;
  std::string region;
  std::string model;  // a model id or an inference-profile ARN
  std::optional<SecretString> session_token;
  platform::HttpClient http;
};

struct ManagedClient {
  std::string endpoint;  // the hosted service's base address
  std::string model;
  std::optional<SecretString> api_key;
  platform::HttpClient http;
};

// Each builder's failure is a refusal, the turn unsent.
// "Claude API key not configured" without an api_key (an empty key is taken); the model is the
// entry's, or the default.
std::expected<ClaudeClient, ProviderError> claude_client_from_config(const ProviderConfig& config,
                                                                     platform::HttpOptions options = {});
// "OpenAI API key not configured"; as the Anthropic builder otherwise.
std::expected<OpenAIClient, ProviderError> openai_client_from_config(const ProviderConfig& config,
                                                                     platform::HttpOptions options = {});
// In this order: "AWS Access Key ID not configured", "AWS Secret Access Key not configured", "No
// Bedrock model configured — set a model id or inference profile ARN" (none or blank); the
// region is the entry's or us-east-1; a blank session token is none.
std::expected<BedrockClient, ProviderError> bedrock_client_from_config(const ProviderConfig& config,
                                                                       platform::HttpOptions options = {});
// The endpoint is the entry's or the default hosted address, and must be https unless it is on
// this machine; the model is the entry's or claude-sonnet-5-5.
std::expected<ManagedClient, ProviderError> managed_client_from_config(const ProviderConfig& config,
                                                                       platform::HttpOptions options = {});

// ---- one exchange ----

// Gives options without a whole-exchange limit the provider's call time limit.
void bound_call_time(platform::HttpOptions& options, ProviderType type);
// The HTTP client's failure text; a call that ran out of time also says which limit and how to
// raise it.
std::string exchange_failure_text(const platform::HttpError& error);

// A client's failure texts, each with one "{}": `request_failed` when no reply came (the HTTP
// client's description), `read_failed` when a 2xx body could not be read; `status_failed` gives
// the text for a status outside 200 to 299 from the status and the body ("" when unreadable).
struct ExchangeTexts {
  std::string_view request_failed;
  std::string_view read_failed;
  std::function<std::string(int status, std::string_view body)> status_failed;
};

// "{prefix} ({status line}): {body}" with at most 2 KB of the body, such as
// "Claude API error (401 Unauthorized): ...".
std::string status_failure(std::string_view prefix, int status, std::string_view body);

// Sends the request: the 2xx reply with its whole body, or the failure in the client's words, of
// the exchange's kind (`failure_kind` of what ended it, or `status_kind` of its status).
std::expected<platform::HttpResponse, ProviderError> send_exchange(const platform::HttpClient& http,
                                                                   const platform::HttpRequest& request,
                                                                   const ExchangeTexts& texts);

// ---- one turn ----

// The provider dispatch of a turn, for the active provider's configuration (a copy taken under
// the settings lock): the privacy check, then the type's client entry (its builder, then its
// call); the first failure met, unchanged. The local provider gets the configuration itself.
// Records no token usage.
ChatResult send_provider_turn(ProviderType type, const ProviderConfig& config, const ChatTurnRequest& request,
                              const platform::HttpOptions& options = {});

// Adds a reply's usage to the running totals of the settings in memory (no file is written);
// the poisoned-lock text when the settings lock is poisoned.
std::expected<void, std::string> record_token_usage(const TokenUsage& usage);

}  // namespace morvantix::ai
