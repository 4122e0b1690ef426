#pragma once
// A chat reply streamed to the page while it arrives: the chunk messages of the onChunk channel,
// their delivery, and the stream readers of Anthropic (Messages events), OpenAI (chat-completions
// and Responses streams) and the local engines (the built-in engine's and Ollama's
// chat-completions streams).
//
// Every reader decodes the body as UTF-8 across piece boundaries (a character split between two
// network pieces waits for its remaining bytes) and cuts complete events or lines from the front
// of its buffer. A stream that ends without its terminal event ends with an error chunk "the reply
// ended early", never as a complete answer. Failures are returned, never sent as chunks; the one
// error chunk besides that is the Anthropic stream's own error event.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/ai/providers/provider.hpp"

namespace morvantix::ai {

struct TextChunk {
  std::string text;
};
struct ToolCallStartChunk {
  std::string id;
  std::string name;
};
struct ToolCallDeltaChunk {
  std::string id;
  std::string arguments_delta;
};
struct DoneChunk {
  std::optional<TokenUsage> usage;
};
struct ErrorChunk {
  std::string message;
};
using StreamChunk = std::variant<TextChunk, ToolCallStartChunk, ToolCallDeltaChunk, DoneChunk, ErrorChunk>;

// {"type": "text", "text"}, {"type": "tool_call_start", "id", "name"}, {"type": "tool_call_delta",
// "id", "arguments_delta"}, {"type": "done", "usage"}, {"type": "error", "message"}.
json::OrderedJson stream_chunk_json(const StreamChunk& chunk);

// Hands one message to the page; the failure is the channel's description.
using ChunkChannel = std::function<std::expected<void, std::string>(const json::OrderedJson& message)>;

// Delivers one chunk: the channel's own failure unchanged.
std::expected<void, std::string> write_stream_chunk(const ChunkChannel& channel, const StreamChunk& chunk);
// Delivers one chunk: "Channel send error: {}" on failure.
std::expected<void, std::string> send_stream_chunk(const ChunkChannel& channel, const StreamChunk& chunk);

inline constexpr std::string_view kReplyEndedEarly = "the reply ended early";
// The limits of a streamed reply: its whole body (as for a reply read at once), and one event or
// line of it still unfinished.
inline constexpr std::size_t kMaxStreamBytes = std::size_t{32} << 20;
inline constexpr std::size_t kMaxStreamEventBytes = std::size_t{4} << 20;

// Decodes a byte stream as UTF-8 piece by piece: an incomplete character at the end of a piece is
// kept for the next one. Bytes that are not UTF-8 refuse the reply, as they refuse a reply read at
// once (kStreamNotUtf8).
inline constexpr std::string_view kStreamNotUtf8 = "The streamed reply is not valid UTF-8 text; it was refused.";
class Utf8StreamDecoder {
 public:
  // The characters completed by `piece`; none once the stream has held a byte that is not UTF-8.
  std::optional<std::string> decode(std::string_view piece);
  // True when the stream ended on a whole character (nothing is left over).
  bool finish();

 private:
  std::string pending_;
  bool invalid_ = false;
};

// A stream's failure is a provider failure; a chunk the page could not be given is a network one.
using StreamResult = std::expected<void, ProviderError>;

// One Anthropic Messages turn with "stream": true, its events forwarded as chunks.
StreamResult stream_claude_turn(const ClaudeClient& client, const ChatTurnRequest& request,
                                const ChunkChannel& channel);
// One OpenAI turn streamed in the form the per-model memory chooses.
StreamResult stream_openai_turn(const OpenAIClient& client, const ChatTurnRequest& request,
                                const ChunkChannel& channel);
// One local turn streamed from the built-in engine or Ollama: text chunks, then done.
StreamResult stream_local_turn(const ProviderConfig& config, const ChatTurnRequest& request,
                               const ChunkChannel& channel);

}  // namespace morvantix::ai
