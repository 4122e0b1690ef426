#pragma once
// The client of the hosted Morvantix AI service, which speaks the program's own chat vocabulary:
// the request is a near copy of the neutral turn and the reply of the neutral reply. The stored
// API key, when there is one, goes as "Authorization: Bearer" to the configured endpoint, which
// is https unless it is on this machine (the builder sees to that).

#include "app/ai/providers/provider.hpp"

namespace morvantix::ai::managed {

// The request body: "model", "system_prompt" (null without one), "messages" (every message, in
// order: "role", "content", then "tool_call_id" and "tool_calls" only when present), "tools"
// and "max_tokens", in this order.
json::OrderedJson build_request_body(std::string_view model, const ChatTurnRequest& request);

// The reply read into a neutral reply: "content", "tool_calls" (a list, never null) and
// "finish_reason" are required; "stop", "tool_use" and "max_tokens" map to their reasons and any
// other text to error.
std::expected<ChatResponse, std::string> read_reply(const json::Json& reply);

// One exchange with "{endpoint}/chat". Failures: "Failed to reach Morvantix AI service: {}",
// "Rate limited. Please wait a moment and try again." (429), "Morvantix AI error (HTTP {status}):
// {body}", "Invalid response from Morvantix AI: {}".
ChatResult chat_with_tools(const ManagedClient& client, const ChatTurnRequest& request);

}  // namespace morvantix::ai::managed
