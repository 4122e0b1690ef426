/*
 * Runs one chat turn against the hosted service: the neutral request is written as JSON, posted to
 * the client's endpoint, and the JSON answer is read back into a neutral reply. chat_with_tools
 * drives the exchange, with build_request_body supplying the body and read_reply converting the
 * answer. Transport and status failures are worded with the texts handed to send_exchange, while
 * an answer that cannot be parsed or read ends in one Format failure. No state is kept between
 * calls.
 */
#include "app/ai/providers/managed.hpp"

#include <fmt/format.h>

#include "app/platform/http_client.hpp"

namespace morvantix::ai::managed {

namespace {

using json::Json;
using json::OrderedJson;

// The two optional members depend on whether the optional holds a value, not on what it holds: a
// call list that is present but empty still goes out as [].
OrderedJson message_json(const ChatMessage& message) {
  OrderedJson out = OrderedJson::object();
  out["role"] = json_name(message.role);
  out["content"] = message.content;
  if (message.tool_call_id) out["tool_call_id"] = *message.tool_call_id;
  if (message.tool_calls) {
    OrderedJson calls = OrderedJson::array();
    for (const auto& call : *message.tool_calls) calls.push_back(tool_call_json(call));
    out["tool_calls"] = std::move(calls);
  }
  return out;
}

// Matching is exact and case-sensitive, so "Stop" or an empty text gives Error instead of failing
// the whole reply.
FinishReason finish_reason_of(std::string_view text) {
  if (text == "stop") return FinishReason::Stop;
  if (text == "tool_use") return FinishReason::ToolUse;
  if (text == "max_tokens") return FinishReason::MaxTokens;
  return FinishReason::Error;
}

}  // namespace

OrderedJson build_request_body(std::string_view model, const ChatTurnRequest& request) {
  OrderedJson body = OrderedJson::object();
  body["model"] = model;
  // Both branches are wrapped in OrderedJson because the conditional operator needs one common
  // type for the text and the null.
  body["system_prompt"] = request.system_prompt ? OrderedJson(*request.system_prompt) : OrderedJson(nullptr);
  OrderedJson messages = OrderedJson::array();
  for (const auto& message : request.messages) messages.push_back(message_json(message));
  body["messages"] = std::move(messages);
  OrderedJson tools = OrderedJson::array();
  for (const auto& tool : request.tools) {
    OrderedJson entry = OrderedJson::object();
    entry["name"] = tool.name;
    entry["description"] = tool.description;
    entry["parameters"] = OrderedJson(tool.parameters);
    tools.push_back(std::move(entry));
  }
  // Written as [] when the request offers no tools, so the key is present in every body.
  body["tools"] = std::move(tools);
  body["max_tokens"] = request.max_tokens;
  return body;
}

std::expected<ChatResponse, std::string> read_reply(const Json& reply) {
  ChatResponse response;
  std::string finish_reason;
  if (auto read = json::read_record(reply, "ManagedResponse", json::field("content", response.content),
                                    json::field("tool_calls", response.tool_calls),
                                    json::field("finish_reason", finish_reason), json::field("usage", response.usage));
      !read) {
    return std::unexpected(std::move(read.error()));
  }
  // Mapped only after the whole record has been read; on a read failure the half-filled response
  // is dropped with the function's return.
  response.finish_reason = finish_reason_of(finish_reason);
  return response;
}

ChatResult chat_with_tools(const ManagedClient& client, const ChatTurnRequest& request) {
  platform::HttpRequest http_request;
  http_request.method = "POST";
  http_request.url = client.endpoint + "/chat";
  http_request.add_header("Content-Type", "application/json");
  // A missing key and an empty key are treated alike: the request goes out without the header
  // rather than with a bare "Bearer ".
  if (client.api_key && !client.api_key->empty()) {
    SecretString bearer("Bearer ");
    bearer.append(client.api_key->view());
    http_request.add_header("Authorization", std::move(bearer));
  }
  // Indent -1 gives one compact line. The replace handler turns invalid UTF-8 into U+FFFD; with
  // the default strict handler a single bad byte in a message would make dump throw.
  http_request.body =
      build_request_body(client.model, request).dump(-1, ' ', false, OrderedJson::error_handler_t::replace);

  const ExchangeTexts texts{"Failed to reach Morvantix AI service: {}", "Invalid response from Morvantix AI: {}",
                            [](int status, std::string_view body) {
                              if (status == 429)
                                return std::string("Rate limited. Please wait a moment and try again.");
                              return fmt::format("Morvantix AI error (HTTP {}): {}", platform::status_line(status),
                                                 platform::quote_body(body));
                            }};
  auto response = send_exchange(client.http, http_request, texts);
  if (!response) return std::unexpected(std::move(response.error()));
  auto parsed = platform::parse_reply(response->body);
  // A parse error is moved into the same expected type as a reader error, so the one check below
  // covers both.
  auto reply = parsed ? read_reply(*parsed) : std::unexpected(std::move(parsed.error()));
  if (!reply) {
    // The reader's own description (which member, which type) is not shown.
    return provider_failure(
        ProviderErrorKind::Format,
        fmt::format("Invalid response from Morvantix AI: error decoding response body for url ({})", http_request.url));
  }
  return std::move(*reply);
}

}  // namespace morvantix::ai::managed
