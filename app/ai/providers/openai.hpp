#pragma once
// The OpenAI client: chat completions ("/v1/chat/completions") by default, the Responses API
// ("/v1/responses") for models that need it. The client keeps no table of model families; it
// learns while the program runs. A request that OpenAI refuses with 400 for a parameter is
// changed and sent again (at most four changes), and what had to change is remembered for the
// model (`model_quirks_for`); a reasoning model that spent its whole output budget thinking is
// remembered too, and its later requests ask for at least kReasoningBudget tokens. Both memories
// start empty at every start and are never saved.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/ai/providers/provider.hpp"

namespace morvantix::ai::openai {

inline constexpr std::uint64_t kReasoningBudget = 25000;

// The OpenAI API's origin: MORVANTIX_OPENAI_URL, else https://api.openai.com.
std::expected<std::string, std::string> api_origin();

// ---- what the process has learned about models (ids compared exactly) ----

bool reasoning_budget_model_known(std::string_view model);
void remember_reasoning_budget_model(std::string_view model);

struct ModelQuirks {
  // none: not learned (the Responses body asks for "low"); a learned none: no reasoning setting;
  // a learned text: that effort.
  std::optional<std::optional<std::string>> reasoning_effort;
  bool use_responses_api = false;
  bool swap_token_limit = false;  // chat completions: "max_tokens" instead of "max_completion_tokens"
};
ModelQuirks model_quirks_for(std::string_view model);
// Changes the model's entry (made with the defaults when there is none) under the table's lock.
void record_model_quirks(std::string_view model, const std::function<void(ModelQuirks&)>& change);

// Moves "max_completion_tokens" to "max_tokens", or back; false (and no change) when the body is
// not an object holding either.
bool swap_token_limit_key(json::Json& body);

// ---- request bodies ----

// The chat-completions body with the output limit `limit`.
json::Json build_chat_completions_body(std::string_view model, const ChatTurnRequest& request, std::uint64_t limit);

// The body for the model as learned so far: the limit raised to kReasoningBudget for a
// remembered reasoning model, the learned effort and token-limit key; "stream": true when asked.
json::Json build_request_body(std::string_view model, bool use_responses_api, const ChatTurnRequest& request,
                              bool stream);

namespace responses {

// The Responses body: "model", "input", "instructions" (with a system prompt), "max_output_tokens",
// "store": false, "include": ["reasoning.encrypted_content"], "reasoning" (unless `effort` is
// none) and "tools".
json::Json build_body(std::string_view model, const ChatTurnRequest& request, std::uint64_t limit,
                      const std::optional<std::string>& effort);

// A Responses reply as a neutral reply; never fails (what does not fit is skipped). Its output
// items are kept as raw_content {"openai_responses_output": [...]} for the next request.
ChatResponse read_reply(const json::Json& body);

}  // namespace responses

// A chat-completions reply as a neutral reply; the failure is the reader's description.
std::expected<ChatResponse, std::string> read_chat_completions_reply(const json::Json& body);

// ---- sending ----

struct SentRequest {
  platform::HttpResponse response;  // any status but 400; its body is empty when it was streamed
  bool used_responses_api = false;
  std::optional<std::string> body_error;  // the client's description when the body could not be read
  ProviderErrorKind body_error_kind = ProviderErrorKind::Network;  // what ended the body then
};

// Sends the turn, changing and resending a body refused with 400 for a parameter, and remembers
// for the model what had to change once a request succeeds. With `sink`, each reply body but a
// refusal's goes to it as it arrives. Failures: "OpenAI API request failed: {}" and "OpenAI API
// error (400 Bad Request): {body}". `responses_form`, when given, is set before each request is
// sent to whether it is the Responses form (so a streamed body can be read in its form).
std::expected<SentRequest, ProviderError> send_with_parameter_fallback(const OpenAIClient& client,
                                                                       const ChatTurnRequest& request, bool stream,
                                                                       const platform::HttpBodySink* sink = nullptr,
                                                                       bool* responses_form = nullptr);

// One exchange: the sending above, then the reply read in the format that came.
ChatResult run_turn(const OpenAIClient& client, const ChatTurnRequest& request);

// One turn: an exchange, and once more with the larger budget when a model not yet remembered
// answers nothing because its output limit ran out.
ChatResult chat_with_tools(const OpenAIClient& client, const ChatTurnRequest& request);

}  // namespace morvantix::ai::openai
