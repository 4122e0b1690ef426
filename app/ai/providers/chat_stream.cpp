/*
 * Turns a chat provider's streamed reply into StreamChunks, written as JSON to a ChunkChannel
 * while the body is still arriving. A body piece goes through StreamSink, which decodes UTF-8
 * across piece borders and appends the text to a buffer; a BufferReader then cuts finished events
 * or lines from the front and hands them to a provider's parser. The parser answers Continue, Stop
 * or an error, and the sink remembers the last two so that the outcome can be judged after the
 * send. Parser state such as `finished` lives in the turn function and is captured by reference,
 * so it has to outlive the send.
 */
#include "app/ai/providers/chat_stream.hpp"

#include <unordered_map>

#include <fmt/format.h>

#include "app/ai/engine/llama_server.hpp"
#include "app/ai/providers/claude.hpp"
#include "app/ai/providers/engine_chat.hpp"
#include "app/ai/providers/local.hpp"
#include "app/ai/providers/openai.hpp"
#include "app/platform/http_client.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai {

// ---- chunks ----

json::OrderedJson stream_chunk_json(const StreamChunk& chunk) {
  // The ordered type keeps keys in the order they are set, so "type" comes first in the object.
  json::OrderedJson out = json::OrderedJson::object();
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        // T is decayed because the visitor receives a const reference, which would match none of
        // the chunk types. The final else takes whatever is not named above it: a new chunk type
        // needs its own branch, or it is written as an error or fails to compile for want of
        // `message`.
        if constexpr (std::is_same_v<T, TextChunk>) {
          out["type"] = "text";
          out["text"] = c.text;
        } else if constexpr (std::is_same_v<T, ToolCallStartChunk>) {
          out["type"] = "tool_call_start";
          out["id"] = c.id;
          out["name"] = c.name;
        } else if constexpr (std::is_same_v<T, ToolCallDeltaChunk>) {
          out["type"] = "tool_call_delta";
          out["id"] = c.id;
          out["arguments_delta"] = c.arguments_delta;
        } else if constexpr (std::is_same_v<T, DoneChunk>) {
          out["type"] = "done";
          // Unknown usage is written as an explicit null, so the "usage" key is present in a done
          // chunk either way.
          out["usage"] = c.usage ? token_usage_json(*c.usage) : json::OrderedJson(nullptr);
        } else {
          out["type"] = "error";
          out["message"] = c.message;
        }
      },
      chunk);
  return out;
}

// Passes the channel's own error text back unchanged; send_stream_chunk is the variant that puts a
// prefix before it.
std::expected<void, std::string> write_stream_chunk(const ChunkChannel& channel, const StreamChunk& chunk) {
  return channel(stream_chunk_json(chunk));
}

std::expected<void, std::string> send_stream_chunk(const ChunkChannel& channel, const StreamChunk& chunk) {
  auto sent = write_stream_chunk(channel, chunk);
  if (!sent) return std::unexpected(fmt::format("Channel send error: {}", sent.error()));
  return {};
}

// ---- UTF-8 across pieces ----

namespace {

// The length a lead byte announces, 0 for a byte that cannot start a sequence of two or more.
std::size_t sequence_length(unsigned char lead) {
  // C0 and C1 could only begin overlong forms and F5 upwards would pass U+10FFFF, so these get 0,
  // as do ASCII and continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

// Returns the text that is complete so far and keeps an unfinished last character for the next
// call. With "é" (C3 A9) split in two, the first call sees C3, which announces 2 bytes with 1
// present, holds it back and returns an empty string; the second sees C3 A9 and returns "é". An
// empty string is therefore a normal result, and only nullopt means bad input.
std::optional<std::string> Utf8StreamDecoder::decode(std::string_view piece) {
  // Invalid input is final: once seen, later calls fail too, even if their own bytes are valid.
  if (invalid_) return std::nullopt;
  pending_.append(piece);
  // Hold back a sequence that the piece ends inside of: a lead byte among the last three bytes
  // whose announced length runs past the end, followed only by continuation bytes.
  std::size_t keep = 0;
  // Three bytes back is enough, since the longest sequence is four bytes and an unfinished one has
  // at most three of them.
  for (std::size_t back = 1; back <= 3 && back <= pending_.size(); ++back) {
    const auto byte = static_cast<unsigned char>(pending_[pending_.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    const std::size_t length = sequence_length(byte);
    // For a tail of E2 82, the lead is found at back = 2 and announces 3, so both bytes are kept.
    // For E2 82 AC it is found at back = 3, nothing is missing, and keep stays 0.
    if (length > back) keep = back;
    // Only the nearest byte that is not a continuation byte can own the tail, so the search ends
    // here whether or not something is held back.
    break;
  }
  std::string complete = pending_.substr(0, pending_.size() - keep);
  pending_.erase(0, pending_.size() - keep);
  // The held-back bytes are not part of this check; they are validated once later bytes complete
  // them or show them to be wrong.
  if (!unicode::is_valid_utf8(complete)) {
    invalid_ = true;
    pending_.clear();
    return std::nullopt;
  }
  return complete;
}

// Called once the body is over: bytes still pending mean that it ended inside a character. The
// pending bytes are dropped, but an earlier invalid state stays.
bool Utf8StreamDecoder::finish() {
  const bool whole = !invalid_ && pending_.empty();
  pending_.clear();
  return whole;
}

namespace {

// ---- one streamed exchange ----

// What a reader does after an event or line: go on, stop reading (a terminal event), or fail.
enum class Step { Continue, Stop };
using StepResult = std::expected<Step, ProviderError>;
// Cuts what it can from the front of the buffer and handles it.
using BufferReader = std::function<StepResult(std::string& buffer)>;

// How one exchange ended. BodyEnded and Stopped are the ends without a failure, the second because
// the reader saw a terminal event. Failed comes from the sink or its reader, NoReply means that no
// status arrived, Status is a reply outside 2xx, and ReadFailed is a 2xx reply whose body broke
// off.
struct StreamRun {
  enum class End { BodyEnded, Stopped, Failed, NoReply, Status, ReadFailed } end = End::BodyEnded;
  int status = 0;
  std::string text;  // the failure, the HTTP client's description, or a refused reply's body
  ProviderErrorKind kind = ProviderErrorKind::Network;  // of a failure, of no reply or of a failed read
};

// A chunk the page could not be given ends the stream: a network failure.
std::unexpected<ProviderError> undelivered(std::string text) {
  return provider_failure(ProviderErrorKind::Network, std::move(text));
}

// The sink that feeds a reader: the decoded body of a 2xx reply goes to the buffer, another
// reply's body is kept for its failure text. A reply over kMaxStreamBytes in all, or an event
// (or line) still unfinished past kMaxStreamEventBytes, fails the stream.
struct StreamSink {
  // Held by reference: the reader has to outlive the sink.
  const BufferReader& reader;
  Utf8StreamDecoder decoder;
  std::string buffer;
  std::string refusal;
  // Empty as long as the sink itself has not ended the reading. The refusal limit in operator()
  // does not set it, so such a reply is still judged by its status.
  std::optional<StreamRun::End> stopped;
  ProviderError failure;
  // Counts the body bytes of the whole 2xx reply, including those whose events have already been
  // cut from the buffer.
  std::size_t received = 0;

  // Records the failure and returns false, the value with which operator() ends the reading, so a
  // caller can fail in a single return.
  bool fail(ProviderErrorKind kind, std::string text) {
    stopped = StreamRun::End::Failed;
    failure = ProviderError{kind, std::move(text)};
    return false;
  }

  bool operator()(const platform::HttpResponse& head, std::string_view piece) {
    if (!head.success()) {
      refusal.append(piece);
      // The piece is appended before the test, so the kept text may pass 1,048,576 bytes by up to
      // one piece; reading ends at that point.
      return refusal.size() <= (std::size_t{1} << 20);
    }
    // Counted before decoding, so a piece that takes the reply over the limit is neither decoded
    // nor shown to the reader.
    received += piece.size();
    if (received > kMaxStreamBytes) {
      return fail(ProviderErrorKind::Limit,
                  fmt::format("The streamed reply is larger than {} bytes; it was refused.", kMaxStreamBytes));
    }
    auto text = decoder.decode(piece);
    if (!text) return fail(ProviderErrorKind::Format, std::string(kStreamNotUtf8));
    buffer += *text;
    // The reader gets the whole buffer, not just the new text, because an event may have begun in
    // an earlier piece.
    auto step = reader(buffer);
    // Measured after the reader has cut its finished events, so many short events arriving in one
    // piece do not count together as a long one.
    if (step && buffer.size() > kMaxStreamEventBytes) {
      return fail(ProviderErrorKind::Limit,
                  fmt::format("An event of the streamed reply is longer than {} bytes; the reply was refused.",
                              kMaxStreamEventBytes));
    }
    if (!step) return fail(step.error().kind, std::move(step.error().text));
    if (*step == Step::Stop) {
      stopped = StreamRun::End::Stopped;
      return false;
    }
    return true;
  }
};

// Reduces the sink's state and the HTTP client's answer to one StreamRun. The order of the tests
// matters, since more than one of them can hold for the same exchange.
StreamRun finish_run(StreamSink& sink, const std::expected<platform::HttpResponse, platform::HttpError>& response) {
  using enum ProviderErrorKind;
  // The sink comes first: when it ended the reading on purpose, whatever the client then reports
  // about the cut exchange must not replace that verdict.
  if (sink.stopped) return {*sink.stopped, 0, std::move(sink.failure.text), sink.failure.kind};
  if (!response) {
    const auto& error = response.error();
    const ProviderErrorKind kind = failure_kind(error.kind);
    // Status 0 means that the exchange failed before a reply's status was known.
    if (error.status == 0) return {StreamRun::End::NoReply, 0, exchange_failure_text(error), kind};
    // The body of a refused reply may itself break off; the status and the text gathered so far
    // are still reported, rather than a read error.
    if (error.status < 200 || error.status > 299)
      return {StreamRun::End::Status, error.status, std::move(sink.refusal), status_kind(error.status)};
    return {StreamRun::End::ReadFailed, error.status, exchange_failure_text(error), kind};
  }
  if (!response->success()) {
    return {StreamRun::End::Status, response->status, std::move(sink.refusal), status_kind(response->status)};
  }
  // A body that ends inside a character is no UTF-8 either.
  if (!sink.decoder.finish()) return {StreamRun::End::Failed, 0, std::string(kStreamNotUtf8), Format};
  return {StreamRun::End::BodyEnded, response->status, {}, Network};
}

StreamRun run_stream(const platform::HttpClient& http, const platform::HttpRequest& request,
                     const BufferReader& reader) {
  // Fields in order: the reader, a fresh decoder, an empty buffer and refusal, no stop, and an
  // empty failure; `received` keeps its default of 0.
  StreamSink sink{reader, {}, {}, {}, std::nullopt, {}};
  // The sink is captured by reference, so its state can be read by finish_run after the send.
  const platform::HttpBodySink body = [&](const platform::HttpResponse& head, std::string_view piece) {
    return sink(head, piece);
  };
  auto response = http.send_streamed(request, body);
  return finish_run(sink, response);
}

// The end of a stream that had no terminal event.
StreamResult ended_early(const ChunkChannel& channel) {
  // The page learns of the early end through the error chunk, so the turn itself then counts as a
  // success. Only a chunk that cannot be delivered makes it a failure.
  if (auto sent = send_stream_chunk(channel, ErrorChunk{std::string(kReplyEndedEarly)}); !sent) {
    return undelivered(std::move(sent.error()));
  }
  return {};
}

// Cuts every piece ended by `separator` from the front of the buffer and hands it to `handle`,
// until a piece stops or fails the stream.
StepResult for_each_cut(std::string& buffer, std::string_view separator,
                        const std::function<StepResult(std::string_view)>& handle) {
  // With "\n\n" as separator and "a\n\nb\n\nc" in the buffer, `handle` gets "a" (start becomes 3)
  // and "b" (start becomes 6); the erase then leaves "c" to be completed by a later piece. A
  // separator split between two pieces is found the same way, since its first half stays in the
  // buffer.
  std::size_t start = 0;
  StepResult result = Step::Continue;
  for (;;) {
    const auto end = buffer.find(separator, start);
    if (end == std::string::npos) break;
    // The view points into the buffer, so the handler must not change the buffer or keep the view
    // after it returns.
    result = handle(std::string_view(buffer).substr(start, end - start));
    // Advanced before the result is tested, so a piece that stopped or failed the stream is
    // removed as well.
    start = end + separator.size();
    if (!result || *result == Step::Stop) break;
  }
  // One erase after the loop keeps the views valid while handlers run and avoids moving the
  // remaining text once per piece.
  buffer.erase(0, start);
  return result;
}

// An empty line ends an event. A block handed on has lost its closing line feeds, and an event
// without them waits in the buffer.
StepResult for_each_block(std::string& buffer, const std::function<StepResult(std::string_view)>& handle) {
  return for_each_cut(buffer, "\n\n", handle);
}

// The lines of a block, split at line feeds, a carriage return before a line feed removed.
std::vector<std::string_view> block_lines(std::string_view block) {
  // The result has at least one entry: an empty block gives one empty line. The views point into
  // the block and live no longer than its text.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const auto end = block.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(block.substr(start));
      break;
    }
    std::string_view line = block.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Null for a missing key and also for a value that is no object, so lookups can be made on JSON of
// unknown shape. The pointer leads into `value` and is valid only as long as that is.
const json::Json* member(const json::Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// A missing field and one of another type both read as an empty string; callers that must tell
// them apart use member().
std::string json_text_field(const json::Json& value, std::string_view key) {
  const json::Json* found = member(value, key);
  return found && found->is_string() ? found->get<std::string>() : std::string();
}

// Missing, negative, fractional and non-numeric counts read as 0, so an odd usage report does not
// fail the reply.
std::uint64_t count_field(const json::Json& value, std::string_view key) {
  const json::Json* found = member(value, key);
  return found && found->is_number_unsigned() ? found->get<std::uint64_t>() : 0;
}

// The JSON of one event's data; a payload that is not a JSON object fails the stream, naming the
// provider (a damaged event may have carried text or a tool call: the reply is not complete).
std::expected<json::Json, ProviderError> parse_payload(std::string_view payload, std::string_view provider) {
  using enum ProviderErrorKind;
  // Requiring an object here gives the parsers one shape to start from; what is inside it they
  // check field by field.
  auto parsed = platform::parse_reply(payload);
  if (!parsed)
    return provider_failure(Format, fmt::format("{} stream event is not valid JSON: {}", provider, parsed.error()));
  if (!parsed->is_object())
    return provider_failure(Format, fmt::format("{} stream event is not a JSON object", provider));
  return std::move(*parsed);
}

// ---- Anthropic ----

// The Anthropic stream's end: its message_stop event, with the usage its message_delta reported.
struct ClaudeStreamEnd {
  // Kept outside claude_block because the usage arrives in an earlier event than the message_stop
  // that sends it on, and the two may come in different body pieces.
  bool finished = false;
  std::optional<TokenUsage> usage;
};

// Handles one event block: gathers its type and data, then sends at most one chunk. Event types
// without a branch are parsed but send nothing, so they do not end the stream.
StepResult claude_block(std::string_view block, const ChunkChannel& channel, ClaudeStreamEnd& end) {
  std::string type;
  std::string data;
  const auto lines = block_lines(block);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    // A carriage return stays only at the end of the block's last line.
    if (line.starts_with("event: ")) {
      // 7 and 6 are the lengths of "event: " and "data: ", blank included.
      type = std::string(line.substr(7));
    } else if (line.starts_with("data: ")) {
      data = std::string(line.substr(6));
    }
  }
  // A block without data, such as a comment or a bare event name, has nothing to parse and is
  // skipped.
  if (data.empty()) return Step::Continue;
  // Tested before the JSON is parsed, so an error's data reaches the page as it stands even if it
  // is not valid JSON. The stream then counts as stopped, not failed: the error chunk is the
  // report.
  if (type == "error") {
    if (auto sent = send_stream_chunk(channel, ErrorChunk{data}); !sent) return undelivered(std::move(sent.error()));
    end.finished = true;
    return Step::Stop;
  }
  auto event = parse_payload(data, "Claude");
  if (!event) return std::unexpected(std::move(event.error()));
  if (type == "message_stop") {
    // Done only now: a stream cut before this event ends with an error, never after a done.
    end.finished = true;
    if (auto sent = send_stream_chunk(channel, DoneChunk{end.usage}); !sent)
      return undelivered(std::move(sent.error()));
    return Step::Stop;
  }
  std::optional<StreamChunk> chunk;
  if (type == "content_block_start") {
    const json::Json* block_value = member(*event, "content_block");
    // Only the start of a tool_use block is announced; the start of a text block sends nothing, as
    // its text comes in deltas.
    if (block_value && block_value->is_object() && json_text_field(*block_value, "type") == "tool_use") {
      chunk = ToolCallStartChunk{json_text_field(*block_value, "id"), json_text_field(*block_value, "name")};
    }
  } else if (type == "content_block_delta") {
    const json::Json* delta = member(*event, "delta");
    if (delta && delta->is_object()) {
      const std::string delta_type = json_text_field(*delta, "type");
      const json::Json* text = member(*delta, "text");
      const json::Json* partial = member(*delta, "partial_json");
      if (delta_type == "text_delta" && text && text->is_string()) {
        chunk = TextChunk{text->get<std::string>()};
      } else if (delta_type == "input_json_delta" && partial && partial->is_string()) {
        const json::Json* index = member(*event, "index");
        std::string id;
        if (index && index->is_number_unsigned()) id = fmt::format("tool_{}", index->get<std::uint64_t>());
        chunk = ToolCallDeltaChunk{std::move(id), partial->get<std::string>()};
      }
    }
  } else if (type == "message_delta") {
    if (const json::Json* usage = member(*event, "usage")) {
      // Held back until message_stop sends it in the done chunk. A later report replaces an
      // earlier one whole, with 0 for a count it leaves out.
      end.usage = TokenUsage{count_field(*usage, "input_tokens"), count_field(*usage, "output_tokens")};
    }
  }
  if (chunk) {
    if (auto sent = send_stream_chunk(channel, *chunk); !sent) return undelivered(std::move(sent.error()));
  }
  return Step::Continue;
}

// ---- OpenAI ----

std::string_view trim(std::string_view text) { return unicode::trim(text); }

// The payload of a "data: " line (the blank required), trimmed; none for any other line.
std::optional<std::string_view> data_payload(std::string_view line) {
  if (line.size() < 6 || !line.starts_with("data: ")) return std::nullopt;
  return trim(line.substr(6));
}

// The "[DONE]" marker of a chat-completions stream: a done chunk without usage, and the end.
StepResult end_of_stream(const ChunkChannel& channel, bool& finished) {
  finished = true;
  if (auto sent = send_stream_chunk(channel, DoneChunk{std::nullopt}); !sent)
    return undelivered(std::move(sent.error()));
  return Step::Stop;
}

// Reads one line of a chat-completions stream. Lines without a data payload, among them the empty
// ones, are passed over.
StepResult completions_line(std::string_view line, const ChunkChannel& channel, bool& finished) {
  const auto payload = data_payload(line);
  if (!payload) return Step::Continue;
  if (*payload == "[DONE]") return end_of_stream(channel, finished);
  auto value = parse_payload(*payload, "OpenAI");
  if (!value) return std::unexpected(std::move(value.error()));
  // The chunks of one event are gathered first and sent afterwards in a fixed order: by choice,
  // text before tool calls, a call's start before its arguments, and usage last.
  std::vector<StreamChunk> chunks;
  if (const json::Json* choices = member(*value, "choices"); choices && choices->is_array()) {
    for (const auto& choice : *choices) {
      const json::Json* delta = member(choice, "delta");
      // A choice without a delta is skipped without failing the event, so its neighbours are still
      // read.
      if (!delta || !delta->is_object()) continue;
      if (const json::Json* content = member(*delta, "content");
          content && content->is_string() && !content->get_ref<const std::string&>().empty()) {
        chunks.emplace_back(TextChunk{content->get<std::string>()});
      }
      const json::Json* calls = member(*delta, "tool_calls");
      if (!calls || !calls->is_array()) continue;
      for (const auto& call : *calls) {
        const json::Json* function = member(call, "function");
        if (!function || !function->is_object()) continue;
        const std::string id = json_text_field(call, "id");
        // A named function marks a call's start. A fragment with arguments alone gives only a
        // delta, and one with both gives the start and then the delta.
        if (const json::Json* name = member(*function, "name"); name && name->is_string()) {
          chunks.emplace_back(ToolCallStartChunk{id, name->get<std::string>()});
        }
        if (const json::Json* arguments = member(*function, "arguments");
            arguments && arguments->is_string() && !arguments->get_ref<const std::string&>().empty()) {
          chunks.emplace_back(ToolCallDeltaChunk{id, arguments->get<std::string>()});
        }
      }
    }
  }
  // A usage report does not set `finished`: reading goes on, and only "[DONE]" ends the stream
  // properly. A null usage is treated as absent.
  if (const json::Json* usage = member(*value, "usage"); usage && !usage->is_null()) {
    chunks.emplace_back(
        DoneChunk{TokenUsage{count_field(*usage, "prompt_tokens"), count_field(*usage, "completion_tokens")}});
  }
  for (const auto& chunk : chunks) {
    if (auto sent = send_stream_chunk(channel, chunk); !sent) return undelivered(std::move(sent.error()));
  }
  return Step::Continue;
}

StepResult responses_line(std::string_view line, const ChunkChannel& channel,
                          std::unordered_map<std::string, std::string>& call_ids, bool& finished) {
  // Unlike data_payload, this does not require a blank after the colon; trimming removes one if it
  // is there.
  if (!line.starts_with("data:")) return Step::Continue;
  auto value = parse_payload(trim(line.substr(5)), "OpenAI");
  if (!value) return std::unexpected(std::move(value.error()));
  const json::Json* type_value = member(*value, "type");
  if (!type_value || !type_value->is_string()) return Step::Continue;
  // A reference into `value`, which stays alive until the function returns.
  const std::string& type = type_value->get_ref<const std::string&>();
  const auto send = [&](const StreamChunk& chunk) -> StepResult {
    if (auto sent = send_stream_chunk(channel, chunk); !sent) return undelivered(std::move(sent.error()));
    return Step::Continue;
  };
  if (type == "response.output_text.delta" || type == "response.refusal.delta") {
    const std::string delta = json_text_field(*value, "delta");
    if (!delta.empty()) return send(TextChunk{delta});
  } else if (type == "response.output_item.added") {
    const json::Json* item = member(*value, "item");
    if (item && item->is_object() && json_text_field(*item, "type") == "function_call") {
      const std::string call_id = json_text_field(*item, "call_id");
      // Argument deltas name only the item, so its call id is remembered here. An item "fc_1" with
      // call_id "call_9" is announced as "call_9", and a later delta for "fc_1" is sent under
      // "call_9" too. The map belongs to the turn, since the events may come in different pieces.
      call_ids[json_text_field(*item, "id")] = call_id;
      return send(ToolCallStartChunk{call_id, json_text_field(*item, "name")});
    }
  } else if (type == "response.function_call_arguments.delta") {
    const std::string item_id = json_text_field(*value, "item_id");
    const auto known = call_ids.find(item_id);
    const std::string delta = json_text_field(*value, "delta");
    // An item that was not announced before is sent under its own item id, so that its arguments
    // are not lost.
    if (!delta.empty()) return send(ToolCallDeltaChunk{known == call_ids.end() ? item_id : known->second, delta});
  } else if (type == "response.completed" || type == "response.incomplete") {
    // An incomplete response ends the stream just as a completed one does: with a done chunk and
    // whatever usage it carries.
    finished = true;
    std::optional<TokenUsage> usage;
    const json::Json* response = member(*value, "response");
    if (const json::Json* found = response ? member(*response, "usage") : nullptr) {
      usage = TokenUsage{count_field(*found, "input_tokens"), count_field(*found, "output_tokens")};
    }
    // `send` answers Continue on success, so only its failure is passed on; the Stop has to be
    // returned separately.
    if (auto sent = send(DoneChunk{usage}); !sent) return sent;
    return Step::Stop;
  } else if (type == "error" || type == "response.failed") {
    const json::Json* message = nullptr;
    // The message is looked for under response.error first and at the top level second, which
    // covers both event types. The result is a failed turn and not an error chunk, unlike the
    // error event in claude_block.
    if (const json::Json* response = member(*value, "response")) {
      if (const json::Json* error = member(*response, "error")) message = member(*error, "message");
    }
    if (!message) message = member(*value, "message");
    return provider_failure(
        ProviderErrorKind::Refused,
        fmt::format("OpenAI stream failed: {}",
                    message && message->is_string() ? message->get<std::string>() : std::string("unknown error")));
  }
  return Step::Continue;
}

// ---- the local engines ----

StepResult local_line(std::string_view line, const ChunkChannel& channel, bool& finished) {
  // Reads one line of a local engine's chat stream. Only text content is passed on; tool calls and
  // usage in an event send no chunk.
  const auto payload = data_payload(line);
  if (!payload) return Step::Continue;
  if (*payload == "[DONE]") return end_of_stream(channel, finished);
  auto value = parse_payload(*payload, "Local model");
  if (!value) return std::unexpected(std::move(value.error()));
  const json::Json* choices = member(*value, "choices");
  if (!choices || !choices->is_array()) return Step::Continue;
  for (const auto& choice : *choices) {
    const json::Json* delta = member(choice, "delta");
    const json::Json* content = delta ? member(*delta, "content") : nullptr;
    if (!content || !content->is_string() || content->get_ref<const std::string&>().empty()) continue;
    if (auto sent = send_stream_chunk(channel, TextChunk{content->get<std::string>()}); !sent) {
      return undelivered(std::move(sent.error()));
    }
  }
  return Step::Continue;
}

// Lines end at a line feed; carriage returns before it are dropped.
StepResult for_each_line(std::string& buffer, const std::function<StepResult(std::string_view)>& handle) {
  return for_each_cut(buffer, "\n", [&](std::string_view line) {
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // `line` is a copy of the view, so dropping its carriage returns does not touch the buffer.
    return handle(line);
  });
}

// The result of a local stream's body once the exchange is over.
StreamResult local_outcome(const StreamRun& run, bool finished, const ChunkChannel& channel,
                           const std::function<std::string(const StreamRun&)>& failure_text) {
  // The default covers NoReply, Status and ReadFailed, the ends whose wording depends on the
  // engine. `failure_text` is called for those only; a Failed run already carries its finished
  // text.
  switch (run.end) {
    case StreamRun::End::Stopped: return {};
    case StreamRun::End::BodyEnded: return finished ? StreamResult{} : ended_early(channel);
    case StreamRun::End::Failed: return provider_failure(run.kind, run.text);
    default: return provider_failure(run.kind, failure_text(run));
  }
}

}  // namespace

StreamResult stream_claude_turn(const ClaudeClient& client, const ChatTurnRequest& request,
                                const ChunkChannel& channel) {
  auto built = claude::messages_request(client, request, true);
  if (!built) return provider_failure(ProviderErrorKind::Refused, std::move(built.error()));
  const platform::HttpRequest& http_request = *built;
  // Captured by the reader below and filled while run_stream is working, so it has to be declared
  // before the reader and live past the send.
  ClaudeStreamEnd end;
  const BufferReader reader = [&](std::string& buffer) {
    return for_each_block(buffer, [&](std::string_view block) { return claude_block(block, channel, end); });
  };
  const StreamRun run = run_stream(client.http, http_request, reader);
  switch (run.end) {
    // The done or error chunk has already been delivered by claude_block, so nothing is left to
    // send.
    case StreamRun::End::Stopped: return {};
    case StreamRun::End::BodyEnded: return end.finished ? StreamResult{} : ended_early(channel);
    case StreamRun::End::Failed: return provider_failure(run.kind, run.text);
    case StreamRun::End::NoReply:
      return provider_failure(run.kind, fmt::format("Claude API request failed: {}", run.text));
    case StreamRun::End::Status:
      return provider_failure(run.kind, status_failure("Claude API error", run.status, run.text));
    // Leaves the switch for the return below it; the other cases have returned by then.
    case StreamRun::End::ReadFailed: break;
  }
  return provider_failure(run.kind, fmt::format("Stream read error: {}", run.text));
}

StreamResult stream_openai_turn(const OpenAIClient& client, const ChatTurnRequest& request,
                                const ChunkChannel& channel) {
  bool finished = false;
  // Chooses the line parser. The send below gets its address, and the reader looks at it again for
  // each line, so it must be settled before the first body piece is read.
  bool responses = false;
  std::unordered_map<std::string, std::string> call_ids;
  const BufferReader reader = [&](std::string& buffer) {
    return for_each_block(buffer, [&](std::string_view block) -> StepResult {
      for (auto line : block_lines(block)) {
        auto step = responses ? responses_line(line, channel, call_ids, finished)
                              : completions_line(line, channel, finished);
        // The rest of the block is left unread after a terminal event or a failure, and the step
        // is handed up so that the cutting loop ends too.
        if (!step || *step == Step::Stop) return step;
      }
      return Step::Continue;
    });
  };
  // The sink is set up here and not through run_stream, because the request is sent by the
  // fallback routine. The checks after the send therefore repeat the order of finish_run.
  StreamSink sink{reader, {}, {}, {}, std::nullopt, {}};
  const platform::HttpBodySink body = [&](const platform::HttpResponse& head, std::string_view piece) {
    return sink(head, piece);
  };
  auto sent = openai::send_with_parameter_fallback(client, request, true, &body, &responses);
  if (!sent) return std::unexpected(std::move(sent.error()));
  // The sink's own verdict is read before the response and body error, since a reading it ended on
  // purpose may look like a broken one there.
  if (sink.stopped == StreamRun::End::Stopped) return {};
  if (sink.stopped == StreamRun::End::Failed) return std::unexpected(std::move(sink.failure));
  if (!sent->response.success()) {
    return provider_failure(status_kind(sent->response.status),
                            status_failure("OpenAI API error", sent->response.status, sink.refusal));
  }
  // Reached only with a 2xx reply whose body the sink did not end, so an error here means that the
  // text already sent is incomplete.
  if (sent->body_error) {
    return provider_failure(sent->body_error_kind, fmt::format("Stream read error: {}", *sent->body_error));
  }
  if (!sink.decoder.finish()) return provider_failure(ProviderErrorKind::Format, std::string(kStreamNotUtf8));
  return finished ? StreamResult{} : ended_early(channel);
}

StreamResult stream_local_turn(const ProviderConfig& config, const ChatTurnRequest& request,
                               const ChunkChannel& channel) {
  // The endpoint check comes before anything else, so a configuration it refuses starts no engine
  // and sends no request.
  if (auto permitted = local::check_local_endpoint_privacy(config); !permitted) {
    return std::unexpected(std::move(permitted.error()));
  }
  using enum ProviderErrorKind;
  const std::string model = config.model.value_or(std::string());
  if (auto present = local::check_builtin_model_file(config); !present)
    return provider_failure(Refused, std::move(present.error()));
  if (unicode::trim(model).empty()) {
    return provider_failure(
        Refused, "No local model selected. Download one or choose one in AI Settings (Local LLM), then try again.");
  }
  bool finished = false;
  // Both conditions are needed for the built-in engine: a model name that is no GGUF path, or a
  // path that does not exist, goes on to the Ollama branch below.
  if (is_gguf_path(model) && path_exists(model)) {
    if (auto ready = local::prepare_builtin_engine(model); !ready)
      return provider_failure(Refused, std::move(ready.error()));
    auto engine = llama_server::current_engine();
    if (!engine) return provider_failure(Refused, std::move(engine.error()));
    // Holding a share of the engine keeps the object alive through the stream, even if the current
    // engine is replaced meanwhile.
    const std::shared_ptr<llama_server::RunningEngine> running = *engine;
    const auto control = llama_server::engine_control();
    // The start function may be unset, in which case the engine is used as it is.
    if (control.ensure_started) {
      if (auto started = control.ensure_started(*running); !started)
        return provider_failure(Refused, std::move(started.error()));
    }
    const BufferReader reader = [&](std::string& buffer) {
      return for_each_line(buffer, [&](std::string_view line) { return local_line(line, channel, finished); });
    };
    // One address for the send; a server started again under it (no reply, or its key refused,
    // so nothing was streamed) is asked once more after its start.
    auto address = running->address();
    // Reads `address` when called, so the second send goes to whatever address has been stored by
    // then.
    const auto send = [&] {
      platform::HttpRequest http_request = llama_server::engine_request(*address, "POST", "/v1/chat/completions");
      http_request.body = body_text(llama_server::build_chat_body(*running, request, true, false));
      return run_stream(running->http, http_request, reader);
    };
    StreamRun run = send();
    // Folds the run into one number: 0 for no reply, the HTTP status for a refused one, and -1 for
    // a reply that began as 2xx. A 401 gives 401, while a stream that broke off halfway gives -1.
    const int status = run.end == StreamRun::End::NoReply ? 0 : run.end == StreamRun::End::Status ? run.status : -1;
    if (llama_server::started_again_since(*running, address, status)) {
      if (control.ensure_started) {
        if (auto started = control.ensure_started(*running); !started)
          return provider_failure(Refused, std::move(started.error()));
      }
      // Read again because the restarted server may be reached under another address than the one
      // the first send used.
      address = running->address();
      run = send();
    }
    const std::string stop_text = llama_server::engine_unreachable_text(*running);
    return local_outcome(run, finished, channel, [&](const StreamRun& failed) {
      // An engine that is being stopped explains any of these failures, so this text goes before
      // the one for the particular end.
      if (running->stopping.load()) return stop_text;
      if (failed.end == StreamRun::End::NoReply) return fmt::format("llama-server request failed: {}", failed.text);
      if (failed.end == StreamRun::End::Status) {
        return fmt::format("llama-server error ({}): {}", platform::status_line(failed.status),
                           platform::quote_body(failed.text));
      }
      return fmt::format("Stream read error: {}", failed.text);
    });
  }

  // The default applies only when no endpoint is set; an endpoint set to an empty string is passed
  // on as it is.
  const std::string endpoint = config.endpoint.value_or(std::string(kDefaultLocalEndpoint));
  // This failure is passed on whole, with its own kind, while the client's failure below has only
  // a text and is given the kind Refused.
  if (auto running = local::ollama_ready_for_turn(endpoint); !running)
    return std::unexpected(std::move(running.error()));
  auto client = local::ollama_client_from_config(config);
  if (!client) return provider_failure(Refused, std::move(client.error()));
  const platform::HttpRequest http_request = local::ollama_chat_request(*client, request, true);
  const BufferReader reader = [&](std::string& buffer) {
    return for_each_block(buffer, [&](std::string_view block) -> StepResult {
      // Splits the block into lines in place. The block comes without its closing line feeds, so
      // the last line has none and must be handled before the loop returns.
      std::size_t start = 0;
      for (;;) {
        const auto end = block.find('\n', start);
        auto step = local_line(
            block.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start), channel,
            finished);
        if (!step || *step == Step::Stop) return step;
        if (end == std::string_view::npos) return Step::Continue;
        start = end + 1;
      }
    });
  };
  const StreamRun run = run_stream(client->http, http_request, reader);
  // The run ended with the client still alive in this function, so the failure text can name its
  // model.
  return local_outcome(run, finished, channel, [&](const StreamRun& failed) {
    if (failed.end == StreamRun::End::NoReply) return fmt::format(fmt::runtime(local::kOllamaUnreachable), failed.text);
    if (failed.end == StreamRun::End::Status)
      return local::ollama_status_failure(client->model, failed.status, failed.text);
    return fmt::format("Stream read error: {}", failed.text);
  });
}

}  // namespace morvantix::ai
