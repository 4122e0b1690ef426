#pragma once
// The Anthropic Messages client: one neutral turn becomes one Messages request
// ("{origin}/v1/messages"), and its reply one neutral reply that keeps the reply's content list as
// raw_content, so that a later turn sends it back unchanged.

#include <expected>
#include <string>

#include "app/ai/providers/provider.hpp"

namespace morvantix::ai::claude {

inline constexpr std::string_view kApiVersion = "2023-06-01";

// The Anthropic API's origin: MORVANTIX_ANTHROPIC_URL, else https://api.anthropic.com.
std::expected<std::string, std::string> api_origin();

// The request body: "model", "max_tokens", "messages" (system messages left out, each tool
// result a user message of its own, an assistant message with a non-empty raw_content array sent
// as that array), "system" when the turn has a prompt (an empty one too) and "tools" when it
// offers any. Keys in ascending order.
json::Json build_request_body(std::string_view model, const ChatTurnRequest& request);

// The Messages request of one turn, for the plain and the streamed exchange alike: the address,
// the key and version headers and the body, which for a streamed turn also carries "stream": true.
// The failure is "Claude API request failed: {}" when the origin is not usable.
std::expected<platform::HttpRequest, std::string> messages_request(const ClaudeClient& client,
                                                                   const ChatTurnRequest& request, bool stream);

// The reply body read into a neutral reply: the text blocks joined, the tool_use blocks as tool
// calls, the stop reason mapped (anything but "tool_use" and "max_tokens" is stop), the usage,
// and the whole content list as raw_content. The failure is the reader's description.
std::expected<ChatResponse, std::string> read_reply(const json::Json& reply);

// One Messages exchange. Failures: "Claude API request failed: {}", "Claude API error ({status}):
// {body}", "Failed to read Claude response: {}", "Claude response was not JSON: {} — body: {}",
// "Failed to parse Claude response: {} — model {}, content block types: [{}]"; a body is quoted
// up to 2 KB.
ChatResult chat_with_tools(const ClaudeClient& client, const ChatTurnRequest& request);

}  // namespace morvantix::ai::claude
