#pragma once
// Chat turns on the built-in engine: the OpenAI-style chat body the engine takes, its replies read
// into the neutral chat records, the texts of a failed turn, and one turn with its retry. The engine
// itself (install, start, status) knows nothing of chat records; the local provider speaks to it here.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/ai/engine/llama_server.hpp"
#include "app/ai/providers/provider.hpp"

namespace morvantix::ai::llama_server {

// Whether the text (ASCII letters lower-cased) holds "failed to parse input", "failed to parse
// tool", or both "tool" and "parse".
bool is_tool_parse_error(std::string_view text);

// The chat-completions body for the engine: "model": "local", the history converted with the
// engine's system-role choice, "stream", "temperature" 0.05 when the profile asks for it, the
// tools, and "tool_choice": "required" when asked and tools are offered. No output limit.
json::Json build_chat_body(const RunningEngine& engine, const ChatTurnRequest& request, bool streaming,
                           bool require_tool_choice);

// An OpenAI-style reply of a local engine (Ollama's too) read into a neutral reply: the first
// choice only (none: finish reason error), arguments normalised, ids missing given `missing_id`,
// "tool_calls" as the only tool_use reason; with usage when `read_usage` and the reply has one.
// The failure is the reader's description.
std::expected<ChatResponse, std::string> read_local_reply(const json::Json& body, std::string_view missing_id,
                                                          bool read_usage, std::string_view record_name);

// For models that write their tool call into the text: a stop reply without tool calls, to a
// request that offered tools, whose whole content (optionally in a ```json fence) is an object of
// exactly "name" (an offered tool) and "arguments" (an object, or a string holding one) becomes
// that one call, id "local_recovered_0".
void recover_text_tool_call(ChatResponse& response, const std::vector<ToolDefinition>& tools);

// The texts of a failed turn.
std::string engine_error_text(std::uint16_t status, std::string_view body);
std::string engine_unreachable_text(const RunningEngine& engine);
// The failure of an engine reply outside 200-299: `engine_error_text`, a format failure when the
// engine could not read its model's tool call, a limit past the context window, else refused.
ProviderError engine_failure(std::uint16_t status, std::string_view body);

// One turn on the running engine, asked once more (with tool_choice required) when the engine
// could not read the tool call its model wrote. `cancel`, when set, ends the exchange.
ChatResult engine_chat(const ChatTurnRequest& request, std::shared_ptr<const std::atomic<bool>> cancel = nullptr);

}  // namespace morvantix::ai::llama_server
