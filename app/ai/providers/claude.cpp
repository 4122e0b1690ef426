/*
 * Carries one chat turn to the Messages API and back. messages_request builds the body and
 * headers, chat_with_tools sends them and parses the answer, and read_reply turns the parsed JSON
 * into the neutral reply, with read_value sorting each content block by its type. The helpers
 * report failures as plain strings, and chat_with_tools attaches the error kind: Refused before
 * anything is sent, Format once a body has arrived but cannot be understood. No state is kept
 * between calls, so the whole conversation travels in each request.
 */
#include "app/ai/providers/claude.hpp"

#include <fmt/format.h>

#include "app/platform/http_client.hpp"

namespace morvantix::ai::claude {

namespace {

using json::Json;

// Maps one neutral message to the API's form. The API knows only the user and assistant roles
// here, so a tool's result goes back as a user message whose tool_result block names the call it
// answers.
Json message_json(const ChatMessage& message) {
  switch (message.role) {
    case ChatRole::System: break;
    case ChatRole::User: return {{"role", "user"}, {"content", message.content}};
    case ChatRole::Tool:
      return {{"role", "user"},
              {"content", Json::array({Json{{"type", "tool_result"},
                                            {"tool_use_id", message.tool_call_id.value_or(std::string())},
                                            {"content", message.content}}})}};
    case ChatRole::Assistant:
      // The kept native content wins over content and tool_calls, because it can hold block types
      // that the neutral fields cannot express. An empty array or a non-array value falls through
      // to rebuilding the message from those fields.
      if (message.raw_content && message.raw_content->is_array() && !message.raw_content->empty()) {
        return {{"role", "assistant"}, {"content", *message.raw_content}};
      }
      if (message.tool_calls) {
        Json blocks = Json::array();
        // Text comes before the calls, and an empty text gets no block, since the API refuses
        // empty text blocks. Content "" with one call therefore gives a single tool_use block.
        if (!message.content.empty()) blocks.push_back({{"type", "text"}, {"text", message.content}});
        for (const auto& call : *message.tool_calls) {
          blocks.push_back({{"type", "tool_use"}, {"id", call.id}, {"name", call.name}, {"input", call.arguments}});
        }
        return {{"role", "assistant"}, {"content", std::move(blocks)}};
      }
      return {{"role", "assistant"}, {"content", message.content}};
  }
  // Reached for a system message, which build_request_body filters out before calling, so this
  // null must not end up in the messages array.
  return nullptr;
}

// One element of the reply's "content": a text block, a tool_use block, or any other type
// (read, then left to the kept native content).
struct ContentBlock {
  enum class Kind { Text, ToolUse, Other } kind = Kind::Other;
  std::string text;
  ToolCall call;
};

// Reads one content element in two steps: the "type" tag picks the kind, then only that kind's
// fields are read. A missing or non-text tag is an error, while an unknown tag is not.
json::ReadStatus read_value(const Json& value, ContentBlock& out) {
  if (!value.is_object())
    return std::unexpected(json::invalid_type(value, "internally tagged enum ClaudeContentBlock"));
  const auto tag = value.find("type");
  if (tag == value.end()) return std::unexpected(json::missing_field("type"));
  if (!tag->is_string()) return std::unexpected(json::invalid_type(*tag, "a string"));
  const auto& type = tag->get_ref<const std::string&>();
  if (type == "text") {
    out.kind = ContentBlock::Kind::Text;
    return json::read_record(value, "ClaudeContentBlock::Text", json::field("text", out.text));
  }
  if (type == "tool_use") {
    out.kind = ContentBlock::Kind::ToolUse;
    return json::read_record(value, "ClaudeContentBlock::ToolUse", json::field("id", out.call.id),
                             json::field("name", out.call.name), json::field("input", out.call.arguments));
  }
  // An unfamiliar block type succeeds with no fields read, so one such block does not fail the
  // whole reply. read_reply then skips it when gathering text and calls.
  out.kind = ContentBlock::Kind::Other;
  return {};
}

struct ApiResponse {
  std::vector<ContentBlock> content;
  std::optional<std::string> stop_reason;
  std::optional<TokenUsage> usage;
};

// An absent stop_reason compares unequal to both literals and so gives Stop, as does a value like
// "end_turn".
FinishReason finish_reason_of(const std::optional<std::string>& stop_reason) {
  if (stop_reason == "tool_use") return FinishReason::ToolUse;
  if (stop_reason == "max_tokens") return FinishReason::MaxTokens;
  return FinishReason::Stop;
}

// The "type" of every block of the reply's content that has a text one, for a parse failure.
std::string block_types(const Json& reply) {
  // Runs after read_reply has failed, so it assumes nothing about the reply's shape and skips
  // whatever does not fit. Content of a text block, an untyped object and a tool_use block gives
  // "text, tool_use"; a reply without a content array gives an empty string.
  std::string types;
  if (!reply.is_object()) return types;
  const auto content = reply.find("content");
  if (content == reply.end() || !content->is_array()) return types;
  for (const auto& block : *content) {
    if (!block.is_object()) continue;
    const auto type = block.find("type");
    if (type == block.end() || !type->is_string()) continue;
    if (!types.empty()) types += ", ";
    types += type->get<std::string>();
  }
  return types;
}

}  // namespace

std::expected<std::string, std::string> api_origin() {
  return platform::service_origin("MORVANTIX_ANTHROPIC_URL", "https://api.anthropic.com");
}

Json build_request_body(std::string_view model, const ChatTurnRequest& request) {
  Json messages = Json::array();
  for (const auto& message : request.messages) {
    // Keeps the null that message_json returns for a system message out of the array; the system
    // prompt travels in the separate "system" key below.
    if (message.role != ChatRole::System) messages.push_back(message_json(message));
  }
  Json body{{"model", model}, {"max_tokens", request.max_tokens}, {"messages", std::move(messages)}};
  if (request.system_prompt) body["system"] = *request.system_prompt;
  if (!request.tools.empty()) {
    Json tools = Json::array();
    for (const auto& tool : request.tools) {
      tools.push_back({{"name", tool.name}, {"description", tool.description}, {"input_schema", tool.parameters}});
    }
    body["tools"] = std::move(tools);
  }
  return body;
}

std::expected<ChatResponse, std::string> read_reply(const Json& reply) {
  ApiResponse record;
  if (auto read = json::read_record(reply, "ClaudeApiResponse", json::field("content", record.content),
                                    json::field("stop_reason", record.stop_reason), json::field("usage", record.usage));
      !read) {
    return std::unexpected(std::move(read.error()));
  }
  ChatResponse response;
  // Text pieces are joined with no separator, so blocks "Hel" and "lo" give "Hello". Calls keep
  // their order in the reply and are moved out of the record, which is not used for them again.
  for (auto& block : record.content) {
    if (block.kind == ContentBlock::Kind::Text) response.content += block.text;
    if (block.kind == ContentBlock::Kind::ToolUse) response.tool_calls.push_back(std::move(block.call));
  }
  response.finish_reason = finish_reason_of(record.stop_reason);
  response.usage = record.usage;
  // The content exactly as it came, blocks of every type included.
  response.raw_content = reply.is_object() ? reply.at("content") : reply.at(0);  // (or the record's array form)
  return response;
}

std::expected<platform::HttpRequest, std::string> messages_request(const ClaudeClient& client,
                                                                   const ChatTurnRequest& request, bool stream) {
  const auto origin = api_origin();
  if (!origin) return std::unexpected(fmt::format("Claude API request failed: {}", origin.error()));
  Json body = build_request_body(client.model, request);
  // Must be set before body_text serialises the body below. A plain turn leaves the key out
  // instead of sending false.
  if (stream) body["stream"] = true;
  platform::HttpRequest http_request;
  http_request.method = "POST";
  http_request.url = *origin + "/v1/messages";
  http_request.add_header("x-api-key", client.api_key);
  http_request.add_header("anthropic-version", kApiVersion);
  http_request.add_header("content-type", "application/json");
  http_request.body = body_text(body);
  return http_request;
}

// Each stage returns its own failure: building the request, the exchange, JSON parsing, then
// reading the record. The later stages run only when the earlier ones succeeded.
ChatResult chat_with_tools(const ClaudeClient& client, const ChatTurnRequest& request) {
  auto built = messages_request(client, request, false);
  if (!built) return provider_failure(ProviderErrorKind::Refused, std::move(built.error()));
  const platform::HttpRequest& http_request = *built;

  // The texts used by send_exchange for its failures; the callback words an error status from the
  // code and the body.
  const ExchangeTexts texts{
      "Claude API request failed: {}", "Failed to read Claude response: {}",
      [](int status, std::string_view body) { return status_failure("Claude API error", status, body); }};
  auto response = send_exchange(client.http, http_request, texts);
  if (!response) return std::unexpected(std::move(response.error()));
  auto parsed = platform::parse_reply(response->body);
  if (!parsed) {
    return provider_failure(ProviderErrorKind::Format,
                            fmt::format("Claude response was not JSON: {} — body: {}", parsed.error(),
                                        platform::quote_body(response->body)));
  }
  auto reply = read_reply(*parsed);
  if (!reply) {
    // The block types are taken from the parsed JSON, not the failed record, so the message can
    // show which block the reader stumbled over.
    return provider_failure(ProviderErrorKind::Format,
                            fmt::format("Failed to parse Claude response: {} — model {}, content block types: [{}]",
                                        reply.error(), client.model, block_types(*parsed)));
  }
  return std::move(*reply);
}

}  // namespace morvantix::ai::claude
