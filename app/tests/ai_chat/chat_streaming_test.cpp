// ai_chat_streaming against scripted event streams of every provider: the chunks in order, a
// character split between two network writes, a stream cut before its end, failures as results.
#include "app/tests/ai_chat/chat_fixture.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/ai/copilot/copilot_turn.hpp"
#include "app/ai/engine/llama_server.hpp"
#include "app/ai/providers/chat_stream.hpp"
#include "app/ai/providers/openai.hpp"

namespace morvantix::app::testing {
namespace {

using namespace std::chrono_literals;

// A body written piece by piece, a little apart, so that each piece arrives on its own.
ScriptedReply pieces(std::vector<std::string> parts) { return ScriptedReply::events(std::move(parts), 40ms); }

using Chunks = std::vector<std::string>;

// Compared as text, so the key order counts. The tests put it where the provider's end marker
// would have closed the chunk list, because a body that stops short is told to the page by a chunk
// and not by a failed answer.
const std::string kEndedEarly = R"({"type":"error","message":"the reply ended early"})";

// Two replies are queued on one route: the whole body, then the same body without its last piece.
// Replies are handed out in the order they were registered, so the two stream calls must keep that
// order too.
TEST_F(ChatCommandTest, AnthropicEventsBecomeChunksInOrder) {
  activate(ai::ProviderType::Claude, server.origin());
  const std::string text_event = sse(
      "content_block_delta",
      {{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", "Café au lait"}}}});
  // find gives the offset of the first of the two UTF-8 bytes of é, and one more lands between
  // them. This needs é to stand in the event as raw bytes and not as a JSON escape.
  const auto split = text_event.find("é") + 1;  // between the two bytes of é
  // The pieces mix line endings and packing on purpose: a CRLF inside an event, two deltas in one
  // piece, a data line with no space after its colon, and two data lines under one event name. The
  // usage counts differ so that the done chunk shows which one was kept: the second data line's 8,
  // which the later message_delta without usage does not reset.
  std::vector<std::string> body = {
      sse("message_start", {{"type", "message_start"}}),
      "event: content_block_start\r\ndata: {\"content_block\": {\"type\": \"text\"}}\n\n",
      text_event.substr(0, split),
      text_event.substr(split),
      sse("content_block_start", {{"content_block", {{"type", "tool_use"}, {"id", "tu1"}, {"name", "list_gates"}}}}),
      sse("content_block_delta",
          {{"index", 1}, {"delta", {{"type", "input_json_delta"}, {"partial_json", "{\"a\""}}}}) +
          sse("content_block_delta", {{"index", 2}, {"delta", {{"type", "input_json_delta"}, {"partial_json", ""}}}}),
      "event: message_delta\ndata:{\"usage\": {\"output_tokens\": 99}}\n\n",
      "event: message_delta\ndata: {\"usage\": {\"output_tokens\": 7}}\ndata: {\"usage\": {\"output_tokens\": 8}}\n\n",
      sse("message_delta", {{"delta", Json::object()}}),
      sse("message_stop", {{"type", "message_stop"}}),
  };
  server.reply("POST", "/v1/messages", pieces(body));
  // Dropping the last piece leaves a body that has reported its usage but has no message_stop.
  body.pop_back();
  server.reply("POST", "/v1/messages", pieces(body));
  // The totals are taken before either stream and compared after both, since streamed turns add
  // nothing to them, whether they end whole or cut.
  const auto before = token_totals();
  const auto whole = stream("Describe");
  ASSERT_TRUE(whole.answer) << whole.answer.error();
  // The command's own answer is null on success, as the reply has already gone out through the
  // chunks.
  EXPECT_TRUE(whole.answer->is_null());
  // The start chunk carries the provider's id, tu1, while the argument deltas name only a block
  // index, so their ids are built from it: index 1 gives tool_1 and index 2 gives tool_2. An empty
  // partial_json still makes a chunk, whereas the start of a text block makes none. No event
  // reported input tokens, so that count is 0.
  const Chunks expected = {R"({"type":"text","text":"Café au lait"})",
                           R"({"type":"tool_call_start","id":"tu1","name":"list_gates"})",
                           R"({"type":"tool_call_delta","id":"tool_1","arguments_delta":"{\"a\""})",
                           R"({"type":"tool_call_delta","id":"tool_2","arguments_delta":""})",
                           R"({"type":"done","usage":{"input_tokens":0,"output_tokens":8}})"};
  EXPECT_EQ(whole.chunks, expected) << "one done, at message_stop, with the last usage reported";
  const auto sent = server.request_bodies().front();
  EXPECT_EQ(sent.at("stream"), true);
  EXPECT_EQ(sent.at("max_tokens"), 4096);
  // The key is absent altogether, not present with an empty list.
  EXPECT_FALSE(sent.contains("tools"));

  // The same stream cut before message_stop ends with the early-end chunk, never as a whole reply
  // (and no done before it).
  const auto cut = stream("Describe");
  // A cut stream still counts as a successful command. Only the last chunk tells the page that the
  // text is incomplete.
  ASSERT_TRUE(cut.answer);
  Chunks cut_expected = expected;
  cut_expected.back() = kEndedEarly;
  EXPECT_EQ(cut.chunks, cut_expected);
  EXPECT_EQ(token_totals(), before);
}

// Both counts lie above the limit, one by a single token and one at the top of the 64-bit range,
// and both come out as 9007199254740991, which is 2^53 - 1. A double holds whole numbers exactly
// up to there, so a page that reads JSON numbers as doubles gets the exact value.
TEST_F(ChatCommandTest, AStreamsUsageAboveTheLargestCountIsHeldThere) {
  activate(ai::ProviderType::Claude, server.origin());
  server.reply("POST", "/v1/messages",
               pieces({sse("message_start", {{"type", "message_start"}}),
                       sse("message_delta",
                           {{"usage", {{"input_tokens", UINT64_MAX}, {"output_tokens", ai::kMaxTokenCount + 1}}}}),
                       sse("message_stop", {{"type", "message_stop"}})}));
  const auto whole = stream("Describe");
  ASSERT_TRUE(whole.answer) << whole.answer.error();
  EXPECT_EQ(whole.chunks, (Chunks{R"({"type":"done","usage":{"input_tokens":9007199254740991,)"
                                  R"("output_tokens":9007199254740991}})"}));
}

// The two kinds of failure end differently. An error event inside a stream that has begun becomes
// the last chunk of a successful answer, and the text after it is dropped. An HTTP status other
// than success fails the command itself before a chunk is sent.
TEST_F(ChatCommandTest, AnthropicErrorsAndRefusals) {
  activate(ai::ProviderType::Claude, server.origin());
  server.reply("POST", "/v1/messages",
               pieces({sse("content_block_delta", {{"delta", {{"type", "text_delta"}, {"text", "Hi"}}}}),
                       "event: error\ndata: {\"type\": \"error\", \"error\": {\"type\": \"overloaded_error\"}}\n\n",
                       sse("content_block_delta", {{"delta", {{"type", "text_delta"}, {"text", "lost"}}}})}));
  server.reply("POST", "/v1/messages", ScriptedReply::text("{\"error\": \"slow down\"}", 429));
  const auto errored = stream("hi");
  ASSERT_TRUE(errored.answer);
  // The message is the data line as the provider wrote it. The spaces after its colons survive,
  // which they would not if the JSON were parsed and written again.
  EXPECT_EQ(
      errored.chunks,
      (Chunks{R"({"type":"text","text":"Hi"})",
              R"({"type":"error","message":"{\"type\": \"error\", \"error\": {\"type\": \"overloaded_error\"}}"})"}));
  const auto refused = stream("hi");
  ASSERT_FALSE(refused.answer);
  EXPECT_EQ(refused.answer.error(), "Claude API error (429 Too Many Requests): {\"error\": \"slow down\"}");
  EXPECT_TRUE(refused.chunks.empty());
}

// Covers the chat completions format, where a tool call's id comes only with its first fragment
// and the end is a [DONE] line. The first body runs past that line, and the second stops before
// it.
TEST_F(ChatCommandTest, OpenAIChatCompletionsStream) {
  activate(ai::ProviderType::OpenAI, server.origin(), "gpt-test");
  const auto delta = [](Json d) { return "data: " + Json{{"choices", Json::array({{{"delta", d}}})}}.dump() + "\n\n"; };
  // Empty and null contents make no chunk, and the line without a space after "data:" is skipped,
  // so "ignored" must not appear. The cut at 40 bytes falls inside a JSON line: 38 bytes of
  // wrapper and one quote come first, so the first piece ends just after the l of "lo". The text
  // must still arrive once and joined.
  std::vector<std::string> body = {
      delta({{"role", "assistant"}, {"content", ""}}),
      delta({{"content", "Hel"}}) + delta({{"content", nullptr}}),
      "data:{\"choices\": [{\"delta\": {\"content\": \"ignored\"}}]}\n\n",
      delta(
          {{"tool_calls", Json::array({{{"id", "c1"}, {"function", {{"name", "list_gates"}, {"arguments", "{"}}}}})}}),
      delta({{"tool_calls", Json::array({{{"index", 0}, {"function", {{"arguments", "}"}}}}})}}),
      delta({{"content", "lo 日本"}}).substr(0, 40),
      delta({{"content", "lo 日本"}}).substr(40),
      "data: {\"choices\": [], \"usage\": {\"prompt_tokens\": 11, \"completion_tokens\": 4}}\n\n",
      "data: [DONE]\n\n",
      delta({{"content", "after"}}),
  };
  server.reply("POST", "/v1/chat/completions", pieces(body));
  // Removes the [DONE] line and the text after it, so that the body now ends with the usage event.
  body.resize(body.size() - 2);
  server.reply("POST", "/v1/chat/completions", pieces(body));
  const auto whole = stream("hi");
  ASSERT_TRUE(whole.answer) << whole.answer.error();
  // Two done chunks are expected: the usage event sends one with the counts, and [DONE] sends
  // another with null. The second fragment of the tool call has an index but no id, and its chunk
  // carries an empty id instead of c1.
  const Chunks expected = {R"({"type":"text","text":"Hel"})",
                           R"({"type":"tool_call_start","id":"c1","name":"list_gates"})",
                           R"({"type":"tool_call_delta","id":"c1","arguments_delta":"{"})",
                           R"({"type":"tool_call_delta","id":"","arguments_delta":"}"})",
                           R"({"type":"text","text":"lo 日本"})",
                           R"({"type":"done","usage":{"input_tokens":11,"output_tokens":4}})",
                           R"({"type":"done","usage":null})"};
  EXPECT_EQ(whole.chunks, expected);
  const auto cut = stream("hi");
  // The done chunk that carries the usage stays in the list, and the early-end chunk follows it.
  // Usage alone does not close this stream; only [DONE] does.
  Chunks cut_expected(expected.begin(), expected.end() - 1);
  cut_expected.push_back(kEndedEarly);
  EXPECT_EQ(cut.chunks, cut_expected);
}

TEST_F(ChatCommandTest, OpenAIResponsesStream) {
  // The quirk is recorded under the model's name and must be there before the stream starts, since
  // it moves the request from /v1/chat/completions to /v1/responses.
  ai::openai::record_model_quirks("resp-model",
                                  [](ai::openai::ModelQuirks& quirks) { quirks.use_responses_api = true; });
  activate(ai::ProviderType::OpenAI, server.origin(), "resp-model");
  // Writes no space after "data:". This format is read all the same, unlike the chat completions
  // lines above.
  const auto event = [](Json data) { return "event: x\ndata:" + data.dump() + "\n\n"; };
  // The function call has two ids. Its deltas refer to the item, it1, and the chunks must carry
  // the call's id, call_9, so the reader has to remember the pair from the added event. The delta
  // for it2 had no such event and keeps the id it came with. response.completed ends the stream,
  // and the text after it is not delivered.
  server.reply(
      "POST", "/v1/responses",
      pieces(
          {event({{"type", "response.output_item.added"}, {"item", {{"type", "message"}, {"id", "m"}}}}),
           event({{"type", "response.output_text.delta"}, {"delta", "Yes"}}),
           event({{"type", "response.output_item.added"},
                  {"item", {{"type", "function_call"}, {"id", "it1"}, {"call_id", "call_9"}, {"name", "list_gates"}}}}),
           event({{"type", "response.function_call_arguments.delta"}, {"item_id", "it1"}, {"delta", "{}"}}),
           event({{"type", "response.function_call_arguments.delta"}, {"item_id", "it2"}, {"delta", "[]"}}),
           event({{"type", "response.completed"}, {"response", {{"usage", {{"input_tokens", 3}}}}}}),
           event({{"type", "response.output_text.delta"}, {"delta", "after"}})}));
  server.reply(
      "POST", "/v1/responses",
      pieces({event({{"type", "response.output_text.delta"}, {"delta", "A"}}), event({{"type", "response.failed"}})}));
  const auto whole = stream("hi");
  ASSERT_TRUE(whole.answer) << whole.answer.error();
  EXPECT_EQ(whole.chunks, (Chunks{R"({"type":"text","text":"Yes"})",
                                  R"({"type":"tool_call_start","id":"call_9","name":"list_gates"})",
                                  R"({"type":"tool_call_delta","id":"call_9","arguments_delta":"{}"})",
                                  R"({"type":"tool_call_delta","id":"it2","arguments_delta":"[]"})",
                                  R"({"type":"done","usage":{"input_tokens":3,"output_tokens":0}})"}));
  const auto failed = stream("hi");
  // A failed response fails the command, where an Anthropic error event becomes a chunk. The text
  // sent before the failure has already reached the page and stays there. The event gave no
  // reason, hence "unknown error".
  ASSERT_FALSE(failed.answer);
  EXPECT_EQ(failed.answer.error(), "OpenAI stream failed: unknown error");
  EXPECT_EQ(failed.chunks, Chunks{R"({"type":"text","text":"A"})"});
}

TEST_F(ChatCommandTest, OllamaStreamAndTheOneShotProviders) {
  activate(ai::ProviderType::Local, server.origin(), "qwen2.5:14b");
  server.reply_json("GET", "/api/tags", {{"models", Json::array()}});
  // Leaves the line without an end so that each body can choose one: a single newline, a blank
  // line, or none at all. Its two choices show that each choice with content gives a chunk of its
  // own, "Hel" and then "!".
  const auto line = [](const char* content) {
    return "data: " +
           Json{{"choices", Json::array({{{"delta", {{"content", content}}}}, {{"delta", {{"content", "!"}}}}})}}
               .dump();
  };
  server.reply("POST", "/v1/chat/completions",
               pieces({line("Hel") + "\n", ": comment\n\n", line("lo") + "\n\n", "data: [DONE]\n\n"}));
  // The last line has no newline, so it is never complete and its text is not delivered, although
  // the JSON in it is whole.
  server.reply("POST", "/v1/chat/completions", pieces({line("Hel") + "\n\n", line("lo")}));
  server.reply("POST", "/v1/chat/completions",
               ScriptedReply::text("{\"error\": \"model does not support tools\"}", 400));
  const auto whole = stream("hi");
  ASSERT_TRUE(whole.answer) << whole.answer.error();
  EXPECT_EQ(whole.chunks, (Chunks{R"({"type":"text","text":"Hel"})", R"({"type":"text","text":"!"})",
                                  R"({"type":"text","text":"lo"})", R"({"type":"text","text":"!"})",
                                  R"({"type":"done","usage":null})"}));
  EXPECT_EQ(server.request_bodies().back().at("stream"), true);
  const auto cut = stream("hi");
  EXPECT_EQ(cut.chunks, (Chunks{R"({"type":"text","text":"Hel"})", R"({"type":"text","text":"!"})", kEndedEarly}));
  // The provider's refusal of tools is replaced by a message that names the model. Only its
  // beginning is compared.
  const auto refused = stream("hi", true);
  ASSERT_FALSE(refused.answer);
  EXPECT_TRUE(starts(refused.answer.error(), "qwen2.5:14b cannot call tools, so the assistant can talk"));

  // This provider answers with one JSON body instead of events. The reply is still delivered as
  // chunks: its whole content as a single text chunk, even when that is empty, and then done with
  // the usage. The tool call in the reply makes no chunk.
  activate(ai::ProviderType::Managed, server.origin());
  server.reply_json(
      "POST", "/chat",
      {{"content", ""},
       {"tool_calls", Json::array({{{"id", "x"}, {"name", "list_gates"}, {"arguments", Json::object()}}})},
       {"finish_reason", "tool_use"},
       {"usage", {{"input_tokens", 2}, {"output_tokens", 1}}}});
  const auto managed = stream("hi");
  ASSERT_TRUE(managed.answer) << managed.answer.error();
  EXPECT_EQ(managed.chunks, (Chunks{R"({"type":"text","text":""})",
                                    R"({"type":"done","usage":{"input_tokens":2,"output_tokens":1}})"}));
}

// Walks through the checks in the order they run: a provider exists, it is configured, the privacy
// mode permits it. Each step mends only what the one before complained about, so a change of that
// order changes the messages.
TEST_F(ChatCommandTest, StreamingChecksComeFirst) {
  const auto none = stream("hi");
  ASSERT_FALSE(none.answer);
  EXPECT_EQ(none.answer.error(), "No AI provider configured. Open AI Settings to set up a provider.");
  activate(ai::ProviderType::Bedrock, server.origin());
  // Strict mode already forbids this provider here, but the lack of credentials is reported first.
  ASSERT_TRUE(ai::with_ai_settings([](ai::AiSettings& s) { s.privacy_mode = ai::PrivacyMode::Strict; }));
  const auto refused = stream("hi");
  EXPECT_EQ(refused.answer.error(), "Active provider is not properly configured");
  // With the keys set, the privacy check is reached. The model is cleared to show that its absence
  // does not count as an incomplete configuration at this point.
  ASSERT_TRUE(ai::with_ai_settings([](ai::AiSettings& s) {
    auto* entry = s.first_of(ai::ProviderType::Bedrock);
    entry->access_key_id = ai::SecretString("AKID");
    entry->secret_access_key = ai::SecretString("secret");
    entry->model.reset();
  }));
  EXPECT_EQ(stream("hi").answer.error(),
            "Privacy mode is set to Strict / Air-Gapped, which does not permit AWS Bedrock. Choose a local model, or "
            "change the privacy mode in AI settings.");
  // None of the refusals may have sent a request, since the checks are there to stop the
  // conversation before it leaves the machine.
  EXPECT_TRUE(server.requests().empty());
}

// Calls the streaming functions directly, without the command, so that the channel can be one that
// refuses. The counter shows how often delivery was tried.
TEST(StreamChunks, FailedDeliveryStopsTheStream) {
  int calls = 0;
  const ai::ChunkChannel refusing = [&](const OrderedJson&) -> std::expected<void, std::string> {
    ++calls;
    return std::unexpected(std::string("page gone"));
  };
  EXPECT_EQ(ai::send_stream_chunk(refusing, ai::TextChunk{"a\"b\\c\n"}).error(), "Channel send error: page gone");
  EXPECT_EQ(ai::stream_chunk_json(ai::TextChunk{"a\"b\\c\n"}).dump(), R"({"type":"text","text":"a\"b\\c\n"})");
  EXPECT_EQ(ai::stream_chunk_json(ai::DoneChunk{}).dump(), R"({"type":"done","usage":null})");
  {
    // A character split between pieces waits for its remaining bytes.
    ai::Utf8StreamDecoder decoder;
    // The four characters take 1, 2, 3 and 4 bytes, so ten calls of one byte each go through the
    // possible lengths of a UTF-8 sequence. Calls that complete no character return an empty
    // string.
    const std::string text = "aé日😀";
    std::string out;
    for (char byte : text) out += decoder.decode(std::string_view(&byte, 1)).value();
    EXPECT_EQ(out, text);
    // finish succeeds only when no partial character is pending.
    EXPECT_TRUE(decoder.finish());
  }
  {
    // A byte that is no UTF-8 refuses the stream from there on, as it refuses a reply read at once.
    ai::Utf8StreamDecoder decoder;
    // The two bytes after the a begin a three-byte character. They are held back, and only "a"
    // comes out.
    EXPECT_EQ(decoder.decode("a\xe6\x97").value(), "a");
    // 0xff occurs nowhere in UTF-8. The refusal then lasts: a plain "b" is refused afterwards, and
    // so is finish.
    EXPECT_FALSE(decoder.decode("\xff"));
    EXPECT_FALSE(decoder.decode("b"));
    EXPECT_FALSE(decoder.finish());
  }
  {
    // A stream that ends inside a character is no UTF-8 either.
    ai::Utf8StreamDecoder decoder;
    EXPECT_EQ(decoder.decode("a\xe6\x97").value(), "a");
    EXPECT_FALSE(decoder.finish());
  }

  ProviderServer server;
  // Set before the client is made, so that its requests go to the test server.
  ScopedEnv anthropic{"MORVANTIX_ANTHROPIC_URL", server.origin()};
  server.reply(
      "POST", "/v1/messages",
      ScriptedReply::events({sse("content_block_delta", {{"delta", {{"type", "text_delta"}, {"text", "a"}}}}),
                             sse("content_block_delta", {{"delta", {{"type", "text_delta"}, {"text", "b"}}}})}));
  ai::ClaudeClient client{ai::SecretString("k"), "m", platform::HttpClient()};
  ai::ChatTurnRequest request;
  request.max_tokens = 4096;
  // The direct call to send_stream_chunk above has already counted one delivery.
  calls = 0;
  EXPECT_EQ(ai::stream_claude_turn(client, request, refusing).error().text, "Channel send error: page gone");
  // The body holds two text events, but the first refusal ends the turn. The second is not
  // offered, and neither is an error or done chunk.
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace morvantix::app::testing

namespace morvantix::app::testing {
namespace {

// The built-in engine, played by the test server: the control publishes an engine on its port.
class BuiltinEngineStream : public ChatCommandTest {
 protected:
  void SetUp() override {
    ChatCommandTest::SetUp();
    std::ofstream(model_file) << "GGUF";
    ai::llama_server::EngineControl control;
    control.find_engine_binary = [] { return std::optional<std::filesystem::path>("/bin/true"); };
    control.probe_gpu_memory_mb = [] { return std::vector<std::uint64_t>{}; };
    control.suggest_gpu_layers = [](std::uint64_t, std::uint64_t) { return 0; };
    // Publishes the address and key before the engine becomes the running one, so that nobody who
    // takes it from the shared state finds it without an address. The state is written under its
    // lock. The function captures the fixture, which is why TearDown has to uninstall it.
    control.ensure_engine_for_model = [this](const std::filesystem::path&,
                                             std::int32_t) -> std::expected<void, std::string> {
      auto engine = std::make_shared<ai::llama_server::RunningEngine>();
      engine->publish_address(static_cast<std::uint16_t>(server.port()), ai::SecretString("engine-key"));
      auto guard = ai::llama_server::engine_state_lock();
      ai::llama_server::engine_state().running = engine;
      return {};
    };
    control.ensure_started = [](ai::llama_server::RunningEngine&) -> std::expected<void, std::string> { return {}; };
    ai::llama_server::install_engine_control(control);
    // A model given as a path to a file selects the built-in engine, whereas a name such as
    // qwen2.5:14b goes to the Ollama server.
    activate(ai::ProviderType::Local, server.origin(), model_file.string());
  }
  // The engine state and the control outlive a single test, so both are emptied here. The inner
  // braces release the state lock before the control is replaced.
  void TearDown() override {
    {
      auto guard = ai::llama_server::engine_state_lock();
      ai::llama_server::engine_state().running.reset();
    }
    ai::llama_server::install_engine_control({});
  }
  // Initialised after the base class, whose data directory it uses. The extension is in capitals
  // to show that the choice of the built-in engine does not depend on its case.
  std::filesystem::path model_file = data.path() / "tiny.GGUF";
};

// The engine's stream is read line by line, with no blank line between events. Lines without the
// space after "data:" and deltas without content give nothing, and what follows [DONE] is not
// read.
TEST_F(BuiltinEngineStream, LinesOfTheEngineBecomeTextThenDone) {
  const auto line = [](const char* content) {
    return "data: " + Json{{"choices", Json::array({{{"delta", {{"content", content}}}}})}}.dump() + "\r\n";
  };
  server.reply("POST", "/v1/chat/completions",
               pieces({line("Hel"), "data:{\"choices\": [{\"delta\": {\"content\": \"skipped\"}}]}\n",
                       "data: {\"choices\": [{\"delta\": {\"tool_calls\": []}}]}\n", line("lo"), "data: [DONE]\n",
                       line("after")}));
  // The end marker itself is cut off, and half of it must not count as the end.
  server.reply("POST", "/v1/chat/completions", pieces({line("Hel"), "data: [DO"}));
  server.reply("POST", "/v1/chat/completions", ScriptedReply::text("busy", 503));
  const auto whole = stream("hi");
  ASSERT_TRUE(whole.answer) << whole.answer.error();
  EXPECT_EQ(whole.chunks, (Chunks{R"({"type":"text","text":"Hel"})", R"({"type":"text","text":"lo"})",
                                  R"({"type":"done","usage":null})"}));
  // The request carries the key the engine was published with. It also leaves out max_tokens,
  // which the Claude request above sets to 4096.
  const auto sent = server.requests().front();
  EXPECT_EQ(sent.header("authorization"), "Bearer engine-key");
  EXPECT_EQ(Json::parse(sent.body).at("stream"), true);
  EXPECT_FALSE(Json::parse(sent.body).contains("max_tokens"));
  const auto cut = stream("hi");
  EXPECT_EQ(cut.chunks, (Chunks{R"({"type":"text","text":"Hel"})", kEndedEarly}));
  const auto failed = stream("hi");
  ASSERT_FALSE(failed.answer);
  EXPECT_EQ(failed.answer.error(), "llama-server error (503 Service Unavailable): busy");
  // The engine is still published at this point, yet the stream fails because the file is looked
  // for on each request.
  std::filesystem::remove(model_file);
  EXPECT_TRUE(starts(stream("hi").answer.error(), "The selected built-in model file is missing: "));
}

// The engine ended, and another request started it again on a new port with a new key after this
// stream had taken the old address: the old port's server refuses the old key, and the stream goes
// once more, whole, to the new server with the new key, after waiting for its start.
TEST_F(BuiltinEngineStream, AStreamThatMeetsTheEngineStartedAgainGoesOnceMoreToTheNewServer) {
  // Declared before the server because the route's handler holds a reference to it. It is empty
  // until ensure_engine_for_model fills it, which happens before the first request arrives.
  std::shared_ptr<ai::llama_server::RunningEngine> engine;
  morvantix::testing::LocalHttpServer old_server([&](httplib::Server& routes) {
    routes.Post("/v1/chat/completions", [&](const httplib::Request&, httplib::Response& response) {
      // Moves the same engine object to the new address before the refusal is sent, so the stream
      // finds the new port and key as soon as it sees the 401.
      engine->publish_address(static_cast<std::uint16_t>(server.port()), ai::SecretString("engine-key"));
      response.status = 401;
      response.set_content(R"({"error": {"code": 401, "message": "Invalid API Key"}})", "application/json");
    });
  });
  // Counts the waits for a started engine. Inside this test the name hides the starts helper that
  // the other tests use to compare beginnings.
  int starts = 0;
  // A copy of the control from SetUp, so that only the two functions replaced below differ.
  auto control = ai::llama_server::engine_control();
  control.ensure_engine_for_model = [&](const std::filesystem::path&,
                                        std::int32_t) -> std::expected<void, std::string> {
    engine = std::make_shared<ai::llama_server::RunningEngine>();
    engine->publish_address(static_cast<std::uint16_t>(old_server.port()), ai::SecretString("old-key"));
    auto guard = ai::llama_server::engine_state_lock();
    ai::llama_server::engine_state().running = engine;
    return {};
  };
  control.ensure_started = [&](ai::llama_server::RunningEngine&) -> std::expected<void, std::string> {
    ++starts;
    return {};
  };
  ai::llama_server::install_engine_control(control);
  const auto line = [](const char* content) {
    return "data: " + Json{{"choices", Json::array({{{"delta", {{"content", content}}}}})}}.dump() + "\n";
  };
  server.reply("POST", "/v1/chat/completions", pieces({line("Hel"), line("lo"), "data: [DONE]\n"}));
  const auto whole = stream("hi");
  ASSERT_TRUE(whole.answer) << whole.answer.error();
  EXPECT_EQ(whole.chunks, (Chunks{R"({"type":"text","text":"Hel"})", R"({"type":"text","text":"lo"})",
                                  R"({"type":"done","usage":null})"}));
  ASSERT_EQ(old_server.requests().size(), 1u);
  EXPECT_EQ(old_server.requests()[0].header("authorization"), "Bearer old-key");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("authorization"), "Bearer engine-key");
  // The second attempt sends the same body, and only the key differs. No text had been delivered
  // before the refusal, so the page sees one whole reply.
  EXPECT_EQ(server.requests()[0].body, old_server.requests()[0].body);
  // One wait before the request to the old server and one before the request to the new one.
  EXPECT_EQ(starts, 2);
}

// A full context window after a completed step ends the turn with a normal answer that keeps the
// action already prepared. In the first step there is nothing to keep, and the command fails.
TEST_F(BuiltinEngineStream, ContextWindowFullAfterTheFirstStepEndsTheTurn) {
  const Json calls{
      {"choices",
       Json::array({{{"message",
                      {{"content", ""},
                       {"tool_calls",
                        Json::array({{{"id", "c1"},
                                      {"type", "function"},
                                      {"function",
                                       {{"name", "set_transform"},
                                        {"arguments", "{\"axis\": \"x\", \"transform_type\": \"logicle\"}"}}}}})}}},
                     {"finish_reason", "tool_calls"}}})}};
  const auto full = ScriptedReply::text("{\"error\": {\"message\": \"request exceeds the available context size\"}}",
                                        400);
  server.reply_json("POST", "/v1/chat/completions", calls);
  // The last reply of a route is served again when the queue has run out. The first command uses
  // the tool call and then this error, and the second command meets the error at once.
  server.reply("POST", "/v1/chat/completions", full);
  const Json request{{"request",
                      {{"messages", Json::array({{{"role", "user"}, {"content", "Set x to logicle"}}})},
                       {"workspace_context", {{"gates", Json::array()}}},
                       {"intent_hint", "action"}}}};
  const auto reply = answer_of("ai_chat_with_tools", request);
  EXPECT_EQ(reply.at("content"), ai::context_full_reply(1));
  EXPECT_EQ(reply.at("actions").size(), 1u);
  EXPECT_EQ(reply.at("unmatched_numbers"), Json::array());
  // The same failure in the first step fails the command with the engine's text.
  const auto failed = failure_of("ai_chat_with_tools", request);
  EXPECT_TRUE(starts(failed, "This conversation has grown longer than the local model's context window")) << failed;
}

// The same rule for the suggestion command. The file path names no file, which does not matter
// here because the turn ends without a gate list to check.
TEST_F(BuiltinEngineStream, ContextWindowFullEndsAGateSuggestionRequest) {
  const Json calls{
      {"choices",
       Json::array({{{"message",
                      {{"content", ""},
                       {"tool_calls", Json::array({{{"id", "c1"},
                                                    {"type", "function"},
                                                    {"function", {{"name", "list_gates"}, {"arguments", "{}"}}}}})}}},
                     {"finish_reason", "tool_calls"}}})},
      {"usage", {{"prompt_tokens", 50}, {"completion_tokens", 5}}}};
  const auto full = ScriptedReply::text("{\"error\": {\"message\": \"request exceeds the available context size\"}}",
                                        400);
  server.reply_json("POST", "/v1/chat/completions", calls);
  server.reply("POST", "/v1/chat/completions", full);
  const Json request{{"request",
                      {{"instruction", "Gate the T cells"},
                       {"file_path", "/nonexistent.fcs"},
                       {"workspace_context", {{"gates", Json::array()}}}}}};
  const auto before = token_totals();
  const auto reply = answer_of("ai_suggest_gates", request);
  EXPECT_EQ(reply.at("explanation"),
            "I stopped because this conversation filled the local model's context window.\n\nStart a new chat to "
            "continue, or ask for fewer populations at a time.");
  EXPECT_EQ(reply.at("tool_executions").size(), 1u);
  EXPECT_EQ(reply.at("suggestions"), Json::array());
  // A turn stopped in this way is still counted: the input total grows by what the answer reports,
  // unlike the streams above, which leave the totals alone.
  EXPECT_EQ(token_totals().first - before.first, reply.at("usage").at("input_tokens").get<std::uint64_t>());
  // On the first call the same failure fails the request with the engine's text.
  const auto failed = failure_of("ai_suggest_gates", request);
  EXPECT_TRUE(starts(failed, "This conversation has grown longer than the local model's context window")) << failed;
}

}  // namespace
}  // namespace morvantix::app::testing
