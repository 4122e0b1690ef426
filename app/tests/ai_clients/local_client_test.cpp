/*
 * Exercises the two local chat paths, the built-in engine and Ollama, against HTTP servers in the
 * test process, from message building and reply reading up to the routing between them. Helpers
 * make configurations and scripted replies, a call runs through the client code, and the test then
 * compares the neutral reply, the error text and the recorded requests. The running engine, the
 * engine control, the Ollama launcher and the privacy setting are shared state outside the tests.
 * A test that installs one of them must take it away or set it back before it ends, since later
 * tests start from the empty state.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "app/ai/engine/llama_server.hpp"
#include "app/ai/providers/engine_chat.hpp"
#include "app/ai/providers/local.hpp"
#include "app/tests/ai_clients/client_fixture.hpp"
#include "test_support/local_http_server.hpp"

namespace morvantix::ai::testing {
namespace {

using llama_server::ChatProfile;
using llama_server::EngineControl;
using llama_server::RunningEngine;

ProviderConfig local_config(std::optional<std::string> model, std::optional<std::string> endpoint = std::nullopt) {
  ProviderConfig config;
  config.provider_type = ProviderType::Local;
  config.enabled = true;
  config.model = std::move(model);
  config.endpoint = std::move(endpoint);
  return config;
}

// Builds a one-choice reply in the OpenAI form, which the engine tests use as well. The usage is
// fixed at one token each way, so tests that expect 1 and 1 depend on it.
Json ollama_reply(const Json& message, const Json& finish = "stop") {
  return Json{{"choices", Json::array({Json{{"index", 0}, {"message", message}, {"finish_reason", finish}}})},
              {"usage", {{"prompt_tokens", 1}, {"completion_tokens", 1}}}};
}

// A failed ASSERT_TRUE here leaves only this helper, and the calling test goes on. The setting
// outlasts the call, so a test that changes it must set Standard again.
void set_privacy(PrivacyMode mode) {
  ASSERT_TRUE(with_ai_settings([&](AiSettings& settings) { settings.privacy_mode = mode; }));
}

// A running engine on a test server, placed as the engine's own code would place it, with a
// control that reports an installed engine; both are taken away again at the end.
class EngineOnServer {
 public:
  // The control's callbacks capture this object, so it must stay where it was built until the
  // destructor removes them. The local shared_ptr hides the member of the same name, hence
  // this->engine. The engine is not yet placed in the shared state here: either place() does that
  // or the routing does it through ensure_engine_for_model.
  explicit EngineOnServer(ChatProfile profile = {}) {
    auto engine = std::make_shared<RunningEngine>();
    engine->port = static_cast<std::uint16_t>(server.port());
    engine->profile = profile;
    this->engine = engine;
    EngineControl control;
    control.find_engine_binary = [] { return std::filesystem::path("/opt/engine/llama-server"); };
    // The largest value stands in the middle, so code that took the first or the last GPU would
    // not yield the 24576 the routing test expects.
    control.probe_gpu_memory_mb = [] { return std::vector<std::uint64_t>{4096, 24576, 8192}; };
    // Records what the planner was given and returns a recognisable layer count. The same 999 must
    // come back in served, which shows that the planned value is handed on to the engine start.
    control.suggest_gpu_layers = [this](std::uint64_t vram, std::uint64_t bytes) {
      planned = {vram, bytes};
      return 999;
    };
    // Takes the place of a real start: it notes the model and layers, then puts the prepared
    // engine into the shared state under its lock, so the chat that follows finds an engine whose
    // port is the test server's.
    control.ensure_engine_for_model = [this, engine](const std::filesystem::path& model, std::int32_t layers) {
      served = {model.string(), layers};
      auto guard = llama_server::engine_state_lock();
      llama_server::engine_state().running = engine;
      return std::expected<void, std::string>();
    };
    llama_server::install_engine_control(control);
  }
  // Removes the control first, because its callbacks point into this object, then clears the
  // running engine under the lock. With two of these objects alive, the first destroyed clears
  // whatever is placed, and the second clears an already empty slot.
  ~EngineOnServer() {
    llama_server::install_engine_control({});
    auto guard = llama_server::engine_state_lock();
    llama_server::engine_state().running.reset();
  }
  // For tests that call engine_chat directly and so skip the routing that would start an engine.
  // It replaces any engine already placed, so the object placed last receives the requests.
  void place() {
    auto guard = llama_server::engine_state_lock();
    llama_server::engine_state().running = engine;
  }

  ProviderServer server;
  std::shared_ptr<RunningEngine> engine;
  // Memory and model bytes passed to suggest_gpu_layers; both stay 0 until the planner is called.
  std::pair<std::uint64_t, std::uint64_t> planned{};
  // Model path and layer count passed to ensure_engine_for_model.
  std::pair<std::string, std::int32_t> served{};
};
// Each case runs a turn written as JSON through to_openai_messages. The flag says whether the
// result may hold a system role; without it the system text has to travel in a user message.
TEST(LocalMessages, TheOpenAIStyleHistoryGathersSystemTextAndMergesPlainNeighbours) {
  const auto messages = [](const char* turn, bool allow_system_role) {
    return Json(provider::to_openai_messages(turn_of(turn), allow_system_role));
  };
  EXPECT_EQ(messages(R"({"messages": []})", false), Json::array());
  // With no user message to carry it, the system prompt becomes a user message of its own.
  EXPECT_EQ(messages(R"({"system_prompt": "P", "messages": []})", false),
            Json::parse(R"([{"role": "user", "content": "P"}])"));
  // System texts are collected from the prompt and from anywhere in the history, in order, joined
  // by a blank line and put first. The empty one is dropped, so B and C have a single blank line
  // between them.
  EXPECT_EQ(messages(R"({"system_prompt": "A", "messages": [{"role": "user", "content": "u"},
      {"role": "system", "content": "B"}, {"role": "system", "content": ""}, {"role": "assistant", "content": "a"},
      {"role": "system", "content": "C"}]})",
                     true),
            Json::parse(R"([{"role": "system", "content": "A\n\nB\n\nC"}, {"role": "user", "content": "u"},
                            {"role": "assistant", "content": "a"}])"));
  // Without the system role the text goes in front of the first user message, not the first
  // message: the assistant's H keeps its place, and S, U1 and U2 end up in one message.
  EXPECT_EQ(messages(R"({"system_prompt": "S", "messages": [{"role": "assistant", "content": "H"},
      {"role": "user", "content": "U1"}, {"role": "user", "content": "U2"}]})",
                     false),
            Json::parse(R"([{"role": "assistant", "content": "H"}, {"role": "user", "content": "S\n\nU1\n\nU2"}])"));
  EXPECT_EQ(messages(R"({"messages": [{"role": "user", "content": "q"}, {"role": "user", "content": "r"}]})", false),
            Json::parse(R"([{"role": "user", "content": "q\n\nr"}])"));
  // Only plain neighbours merge: x and y do, but a message that has a tool_calls list, even an
  // empty one, stays apart, and so do tool results. Empty content beside tool_calls is left out,
  // arguments are written as JSON text, and a tool result without an id gets an empty one.
  EXPECT_EQ(messages(R"({"messages": [
      {"role": "assistant", "content": "x"}, {"role": "assistant", "content": "y"},
      {"role": "assistant", "content": "", "tool_calls": []},
      {"role": "assistant", "content": "go", "tool_calls": [{"id": "1", "name": "t", "arguments": {"a": 1}}]},
      {"role": "tool", "content": "r1", "tool_call_id": "1"}, {"role": "tool", "content": "r2"}]})",
                     true),
            Json::parse(R"([{"role": "assistant", "content": "x\n\ny"},
      {"role": "assistant", "tool_calls": []},
      {"role": "assistant", "content": "go", "tool_calls": [{"id": "1", "type": "function",
                                                             "function": {"name": "t", "arguments": "{\"a\":1}"}}]},
      {"role": "tool", "tool_call_id": "1", "content": "r1"}, {"role": "tool", "tool_call_id": "", "content": "r2"}])"));
}

TEST(LocalEngineReply, RepliesMapOntoTheNeutralReplyAndToolCallsWrittenAsTextAreRecovered) {
  // Three calls cover the forms of arguments: JSON text is parsed, text that is not JSON becomes
  // null without failing the reply, and an object is taken as it is. Null content is accepted
  // beside them.
  auto reply = llama_server::read_local_reply(Json::parse(R"({"choices": [{"message": {"content": null, "tool_calls": [
      {"function": {"name": "t", "arguments": "{\"a\": 1}"}}, {"function": {"name": "u", "arguments": "not json"}},
      {"id": "given", "function": {"name": "v", "arguments": {"b": 2}}}]}, "finish_reason": "tool_calls"}],
      "usage": {"prompt_tokens": 3, "completion_tokens": 4}})"),
                                              "local_0", true, "OpenAIResponse");
  ASSERT_TRUE(reply) << reply.error();
  ASSERT_EQ(reply->tool_calls.size(), 3u);
  // A call without an id takes the fallback passed in. It is not numbered per call, so two such
  // calls in one reply share local_0.
  EXPECT_EQ(reply->tool_calls[0].id, "local_0");
  EXPECT_EQ(reply->tool_calls[1].id, "local_0");
  EXPECT_EQ(reply->tool_calls[0].arguments, Json({{"a", 1}}));
  EXPECT_TRUE(reply->tool_calls[1].arguments.is_null());
  EXPECT_EQ(reply->tool_calls[2].arguments, Json({{"b", 2}}));
  EXPECT_EQ(reply->finish_reason, FinishReason::ToolUse);
  EXPECT_EQ(reply->usage->output_tokens, 4u);
  // An empty choices list is still a readable reply: it succeeds with the finish reason Error and
  // keeps its usage, unlike the missing choices key in the list below.
  auto empty = llama_server::read_local_reply(Json::parse(R"({"choices": [], "usage": {"prompt_tokens": 3,
      "completion_tokens": 0}})"),
                                              "local_0", true, "OpenAIResponse");
  EXPECT_EQ(empty->finish_reason, FinishReason::Error);
  EXPECT_TRUE(empty->usage);
  // A reply cut off for length is reported as Stop, and the absent usage does not make it
  // unreadable.
  EXPECT_EQ(llama_server::read_local_reply(Json::parse(R"({"choices": [{"message": {"content": "c"},
      "finish_reason": "length"}]})"),
                                           "local_0", true, "OpenAIResponse")
                ->finish_reason,
            FinishReason::Stop);
  // Each of these fails the whole read: no choices key, a usage that lacks completion_tokens,
  // content that is a number, and a tool call without arguments.
  for (const char* bad :
       {R"({"usage": {"prompt_tokens": 1, "completion_tokens": 1}})",
        R"({"choices": [], "usage": {"prompt_tokens": 1}})", R"({"choices": [{"message": {"content": 3}}]})",
        R"({"choices": [{"message": {"tool_calls": [{"function": {"name": "t"}}]}}]})"}) {
    EXPECT_FALSE(llama_server::read_local_reply(Json::parse(bad), "local_0", true, "OpenAIResponse")) << bad;
  }

  const std::vector<ToolDefinition> tools{gate_tool()};
  // Content as the model wrote it, and whether it should be turned into a tool call.
  struct Case {
    std::string content;
    bool recovered;
  };
  // Recovery needs the whole content to be one call, bare or in a closed fence with or without the
  // json tag. It must name an offered tool, have an object (or the text of one) as arguments and
  // carry no further key. The six backticks are a fence with nothing inside, the shortest input
  // that both opens and closes.
  for (const auto& c : std::vector<Case>{
           {"```json\n{\"name\": \"create_gate\", \"arguments\": {\"name\": \"CD3\"}}\n```", true},
           {"  {\"name\": \"create_gate\", \"arguments\": \"{\\\"name\\\": \\\"CD3\\\"}\"}  ", true},
           {"```{\"name\": \"create_gate\", \"arguments\": {}}```", true},
           {"{\"name\": \"create_gate\", \"arguments\": {}, \"extra\": 1}", false},
           {"{\"name\": \"delete_everything\", \"arguments\": {}}", false},
           {"{\"name\": \"create_gate\", \"arguments\": [1]}", false},
           {"```json\n{\"name\": \"create_gate\", \"arguments\": {}}", false},
           {"``````", false},
           {"I would call create_gate.", false},
       }) {
    ChatResponse response;
    response.content = c.content;
    // Set before the call to show that recovery rewrites the content, the calls and the finish
    // reason but leaves the token counts alone.
    response.usage = TokenUsage{1, 2};
    llama_server::recover_text_tool_call(response, tools);
    EXPECT_EQ(response.finish_reason == FinishReason::ToolUse, c.recovered) << c.content;
    if (c.recovered) {
      EXPECT_EQ(response.content, "");
      ASSERT_EQ(response.tool_calls.size(), 1u);
      EXPECT_EQ(response.tool_calls[0].id, "local_recovered_0");
      EXPECT_EQ(response.tool_calls[0].name, "create_gate");
      EXPECT_TRUE(response.tool_calls[0].arguments.is_object());
      EXPECT_EQ(response.usage->output_tokens, 2u);
    } else {
      // Text that is not recovered must reach the user unchanged, with its fences and spaces.
      EXPECT_EQ(response.content, c.content);
    }
  }
  // The same text would be recovered if create_gate were offered; with no tools given it stays
  // plain text.
  ChatResponse untooled;
  untooled.content = R"({"name": "create_gate", "arguments": {}})";
  llama_server::recover_text_tool_call(untooled, {});
  EXPECT_TRUE(untooled.tool_calls.empty());
}

TEST(LocalEngineText, FailuresOfTheEngineBecomeTheTextsTheUserSees) {
  // The capital TOOL shows that the match ignores case. The text says "twice" because engine_chat
  // reports this error only after its second request was refused too.
  const std::string tool_text = llama_server::engine_error_text(500, "Failed to parse TOOL call");
  EXPECT_TRUE(tool_text.starts_with("The local model produced a tool call this engine could not read, twice."));
  // The two counts are read from the JSON body and put into the sentence: n_prompt_tokens 9120
  // against n_ctx 8192.
  EXPECT_EQ(
      llama_server::engine_error_text(400, R"({"error": {"type": "exceed_context_size_error",
      "n_prompt_tokens": 9120, "n_ctx": 8192}})"),
      "This conversation has grown longer than the local model's context window (9120 tokens against a 8192-token "
      "window). Nothing is wrong with your settings. Start a new chat to clear the history, or ask for fewer "
      "populations at a time — a model building a large gating tree fills its window quickly.");
  // The counts are shown only when both are present as whole numbers. A missing n_ctx, the
  // fraction 9120.5 or a plain-text message gives the same advice without them. The status is 500
  // here and 400 above, so the body decides the text, not the status.
  for (const char* no_counts : {R"({"error": {"type": "exceed_context_size_error", "n_prompt_tokens": 9120}})",
                                R"({"error": {"type": "exceed_context_size_error", "n_prompt_tokens": 9120.5,
                                    "n_ctx": 8192}})",
                                "The request EXCEEDS THE AVAILABLE CONTEXT SIZE."}) {
    EXPECT_TRUE(llama_server::engine_error_text(500, no_counts)
                    .starts_with("This conversation has grown longer than the local model's context window. Nothing"))
        << no_counts;
  }
  EXPECT_EQ(
      llama_server::engine_error_text(503, "busy"),
      "The local AI engine returned an error (503). Check that a model is selected in AI Settings, and try again.");
  // Two wordings count: "failed to parse" without any mention of a tool, and "tool" together with
  // "parse". The word "parse" alone, as in the check below, is not enough and would not cause a
  // second request.
  for (const char* parse : {"failed to parse input at pos 3", "tool x; parse y"}) {
    EXPECT_TRUE(llama_server::is_tool_parse_error(parse)) << parse;
  }
  EXPECT_FALSE(llama_server::is_tool_parse_error("parse error"));
}

TEST(LocalEngineChat, ATurnGoesToTheEngineAndIsAskedOnceMoreAfterAToolParseError) {
  // With this profile the system text keeps a role of its own, as the first recorded body shows.
  EngineOnServer on(ChatProfile{true, true});
  on.place();
  // Replies to one path are served in the order they were scripted: first the refusal, then the
  // tool call.
  on.server.reply("POST", "/v1/chat/completions", ScriptedReply::text("Failed to parse tool call arguments", 500));
  on.server.reply_json(
      "POST", "/v1/chat/completions",
      ollama_reply({{"content", nullptr},
                    {"tool_calls",
                     Json::array({{{"id", "c1"},
                                   {"type", "function"},
                                   {"function", {{"name", "create_gate"}, {"arguments", "{\"name\":\"CD3\"}"}}}}})}},
                   "tool_calls"));
  ChatTurnRequest turn = question("Gate CD3.", 512);
  turn.system_prompt = "You gate.";
  turn.tools.push_back(gate_tool());
  auto reply = llama_server::engine_chat(turn);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->tool_calls.at(0).arguments, Json({{"name", "CD3"}}));
  EXPECT_EQ(reply->usage->input_tokens, 1u);
  const auto bodies = on.server.request_bodies();
  ASSERT_EQ(bodies.size(), 2u);
  // The body is compared as a whole, so an added key fails the test. The 512 given to question()
  // has no place in it.
  EXPECT_EQ(bodies[0], Json::parse(R"({"model": "local", "stream": false, "temperature": 0.05, "messages": [
      {"role": "system", "content": "You gate."}, {"role": "user", "content": "Gate CD3."}],
      "tools": [{"type": "function", "function": {"name": "create_gate", "description": "Creates a gate.",
                 "parameters": {"type": "object", "properties": {"name": {"type": "string"}}}}}]})"));
  // The second request differs from the first in asking for a tool call outright; the first leaves
  // the choice to the model.
  EXPECT_EQ(bodies[1].at("tool_choice"), "required");
  EXPECT_FALSE(bodies[0].contains("tool_choice"));
  EXPECT_EQ(on.server.requests()[0].target, "/v1/chat/completions");

  // The same refusal twice: the tool-parse text, and no third request.
  EngineOnServer twice;
  twice.place();
  // One scripted reply answers both requests, so the engine refuses the second time in the same
  // way.
  twice.server.reply("POST", "/v1/chat/completions", ScriptedReply::text("failed to parse tool", 500));
  EXPECT_TRUE(llama_server::engine_chat(turn).error().text.starts_with("The local model produced a tool call"));
  EXPECT_EQ(twice.server.requests().size(), 2u);
}

// The engine ended, and another request started it again with a new key (on the same port, or
// on the next) after this request had taken the old address: the server there refuses the old key.
// The request goes once more, after the start, to the new address; a refusal without a new start,
// or a second one, is the engine's error.
TEST(LocalEngineChat, ARequestThatMeetsTheEngineStartedAgainGoesOnceMoreWithTheNewKey) {
  // The restart count and the request count are separate because a restart allows one more request
  // at most: with two restarts there are still two requests.
  struct Case {
    bool next_port;         // the new start moved to the next server
    int restarts;           // how many refusals a new start comes with
    int expected_requests;  // to both servers
    bool answered;
  };
  // In the first two cases key-0 is refused, the restart publishes key-1, and the second request
  // succeeds, on the same server or on the next. With no restart the address has not changed, so
  // nothing is sent again. With two restarts key-1 is refused as well, and although key-2 is
  // published by then, no third request follows.
  for (const Case c :
       {Case{false, 1, 2, true}, Case{true, 1, 2, true}, Case{false, 0, 1, false}, Case{false, 2, 2, false}}) {
    SCOPED_TRACE(::testing::Message() << "next port " << c.next_port << ", restarts " << c.restarts);
    auto engine = std::make_shared<RunningEngine>();
    std::mutex mutex;
    std::string accepted;  // the server that takes the request was started again: key-0 is refused
    int restarts = 0;
    std::unique_ptr<morvantix::testing::LocalHttpServer> next;
    // The port comes as a function because a server's port is known only after it has been built,
    // while its routes are set during building. The handler copies that function, since the
    // parameter is gone once routes returns; everything else it holds by reference must outlive
    // both servers.
    const auto routes = [&](httplib::Server& server, const std::function<std::uint16_t()>& port) {
      server.Post("/v1/chat/completions", [&, port](const httplib::Request& request, httplib::Response& response) {
        // Handlers run on the servers' threads, and both servers share the restart count and the
        // accepted key.
        std::lock_guard lock(mutex);
        if (request.get_header_value("authorization") == accepted) {
          response.set_content(ollama_reply({{"content", "answered"}}).dump(), "application/json");
          return;
        }
        if (restarts < c.restarts) {
          ++restarts;
          const std::string key = fmt::format("key-{}", restarts);
          // The new address is published before the 401 is sent, so the client already finds it
          // when it handles the refusal. Published later, it could look like a refusal without a
          // restart.
          engine->publish_address(c.next_port ? static_cast<std::uint16_t>(next->port()) : port(), SecretString(key));
          accepted = c.restarts > 1 ? std::string() : "Bearer " + key;
        }
        response.status = 401;
        response.set_content(R"({"error": {"code": 401, "message": "Invalid API Key"}})", "application/json");
      });
    };
    // The next server is built first and in each case, so its port is ready when the first
    // server's handler needs it. Its own function reads next->port() only when a request arrives,
    // by which time the pointer is set.
    next = std::make_unique<morvantix::testing::LocalHttpServer>(
        [&](httplib::Server& server) { routes(server, [&] { return static_cast<std::uint16_t>(next->port()); }); });
    std::uint16_t first_port = 0;
    morvantix::testing::LocalHttpServer first(
        [&](httplib::Server& server) { routes(server, [&] { return first_port; }); });
    // Filled in before the engine is given an address, so no request can read the 0.
    first_port = static_cast<std::uint16_t>(first.port());
    engine->publish_address(first_port, SecretString("key-0"));
    {
      auto guard = llama_server::engine_state_lock();
      llama_server::engine_state().running = engine;
    }
    int starts = 0;
    EngineControl control;
    control.find_engine_binary = [] { return std::filesystem::path("/opt/engine/llama-server"); };
    // Counts the calls and starts nothing. The count must equal the number of requests, which
    // shows that the engine is checked before the second send as well as before the first.
    control.ensure_started = [&](RunningEngine&) -> std::expected<void, std::string> {
      ++starts;
      return {};
    };
    llama_server::install_engine_control(control);

    auto reply = llama_server::engine_chat(question("q"));
    // Cleared before the checks: a failed ASSERT leaves the test at once, and the control would
    // then still refer to the local counter and the engine would stay placed for later tests.
    llama_server::install_engine_control({});
    {
      auto guard = llama_server::engine_state_lock();
      llama_server::engine_state().running.reset();
    }
    const auto firsts = first.requests();
    const auto nexts = next->requests();
    EXPECT_EQ(static_cast<int>(firsts.size() + nexts.size()), c.expected_requests) << (reply ? "" : reply.error().text);
    ASSERT_FALSE(firsts.empty());
    EXPECT_EQ(firsts[0].header("authorization"), "Bearer key-0");
    EXPECT_EQ(starts, c.expected_requests);
    if (c.answered) {
      ASSERT_TRUE(reply) << reply.error();
      EXPECT_EQ(reply->content, "answered");
      // The second request is the next server's first or the first server's second. Only the
      // address and the key change; the body must be sent again exactly.
      const auto& resent = c.next_port ? nexts.at(0) : firsts.at(1);
      EXPECT_EQ(resent.header("authorization"), "Bearer key-1");
      EXPECT_EQ(resent.body, firsts[0].body);
    } else {
      ASSERT_FALSE(reply);
      EXPECT_EQ(reply.error().text,
                "The local AI engine returned an error (401). Check that a model is selected in AI Settings, and try "
                "again.");
    }
  }
}

TEST(LocalEngineChat, AnEngineThatIsAbsentStoppedOrUnreadableSaysSo) {
  // Relies on no engine being left in the shared state by an earlier test.
  EXPECT_EQ(llama_server::engine_chat(question("q")).error().text,
            "llama-server not initialized. Select a model first.");
  EngineOnServer on;
  on.place();
  // The server answers, but without choices. An unreadable success is reported to the user with
  // the same text as an engine that cannot be reached.
  on.server.reply_json("POST", "/v1/chat/completions", Json::parse(R"({"usage": {"prompt_tokens": 1}})"));
  EXPECT_EQ(llama_server::engine_chat(question("q")).error().text,
            "Could not reach the local AI engine. It may still be starting up — wait a moment and try again.");
  // The server would still give the same unreadable reply, so the changed text comes from this
  // flag alone: a stopping engine explains the failure better than the reply does.
  on.engine->stopping = true;
  EXPECT_EQ(llama_server::engine_chat(question("q")).error().text,
            "The local AI engine was stopped before this request finished — it is being replaced, or the app is "
            "closing. Try again.");
  EngineOnServer full;
  full.place();
  full.server.reply("POST", "/v1/chat/completions",
                    ScriptedReply::text(R"({"error": {"type": "exceed_context_size_error",
      "n_prompt_tokens": 10, "n_ctx": 8}})",
                                        400));
  EXPECT_TRUE(llama_server::engine_chat(question("q")).error().text.find("(10 tokens against a 8-token window)") !=
              std::string::npos);
  // Only a tool-parse refusal is asked again; a conversation that is too long would be refused
  // again, so one request is enough.
  EXPECT_EQ(full.server.requests().size(), 1u);
}

TEST(Ollama, ATurnGoesToTheChatPathWithTheSystemTextInTheFirstUserMessage) {
  ProviderServer server;
  // The call has no id and gives its arguments as an object instead of JSON text; both must be
  // accepted.
  server.reply_json(
      "POST", "/v1/chat/completions",
      ollama_reply(
          {{"content", ""},
           {"tool_calls", Json::array({{{"function", {{"name", "create_gate"}, {"arguments", {{"name", "B"}}}}}}})}},
          "tool_calls"));
  ChatTurnRequest turn = question("Gate B cells.", 999);
  turn.system_prompt = "You gate.";
  turn.tools.push_back(gate_tool());
  auto client = local::ollama_client_from_config(local_config("llama3.1:8b", server.origin()));
  ASSERT_TRUE(client);
  auto reply = local::ollama_chat_with_tools(*client, turn);
  ASSERT_TRUE(reply) << reply.error();
  // Unlike the engine's replies, which get a fallback id, a missing id stays empty here.
  EXPECT_EQ(reply->tool_calls.at(0).id, "");
  EXPECT_EQ(reply->tool_calls.at(0).arguments, Json({{"name", "B"}}));
  EXPECT_EQ(reply->finish_reason, FinishReason::ToolUse);
  ASSERT_TRUE(reply->usage);
  EXPECT_EQ(reply->usage->input_tokens, 1u);
  EXPECT_EQ(reply->usage->output_tokens, 1u);
  // The system text and the question arrive as one user message joined by a blank line. As with
  // the engine, the whole body is compared, and the 999 from question() is not in it.
  EXPECT_EQ(server.request_bodies().at(0), Json::parse(R"({"model": "llama3.1:8b", "stream": false, "messages": [
      {"role": "user", "content": "You gate.\n\nGate B cells."}],
      "tools": [{"type": "function", "function": {"name": "create_gate", "description": "Creates a gate.",
                 "parameters": {"type": "object", "properties": {"name": {"type": "string"}}}}}]})"));
  // Without tools the key is left out rather than sent as an empty list.
  EXPECT_FALSE(local::build_chat_request("m", question("q")).contains("tools"));
  EXPECT_EQ(server.requests()[0].header("content-type"), "application/json");

  struct Case {
    ScriptedReply reply;
    std::string failure;
  };
  // The advice to choose another model needs both the status 400 and the words about tools: the
  // same words with status 500 give the general error with its status. The last case is a success
  // whose content is a number; only the start of its text is compared, since the parser's own
  // message follows.
  for (
      const auto& c : std::vector<Case>{
          {ScriptedReply::text(R"({"error":"registry.ollama.ai/library/llama3.1:8b does not support tools"})", 400),
           "llama3.1:8b cannot call tools, so the assistant can talk but cannot do anything — it drives the app by "
           "calling tools (creating gates, reading statistics, running auto-gating).\n\nChoose a tool-capable model in "
           "AI Settings. Models without tool support are marked there. If none of your installed models qualify, pull "
           "one — for example:\n\n    ollama pull qwen2.5:14b"},
          {ScriptedReply::text("model does not support tools", 500),
           "Ollama error (500 Internal Server Error): model does not support tools"},
          {ScriptedReply::json(Json::parse(R"({"choices": [{"message": {"content": 1}}]})")),
           "Failed to parse Ollama response: error decoding response body: "},
      }) {
    ProviderServer one;
    one.reply("POST", "/v1/chat/completions", c.reply);
    auto failing = local::ollama_client_from_config(local_config("llama3.1:8b", one.origin()));
    const std::string failure = local::ollama_chat_with_tools(*failing, question("q")).error().text;
    EXPECT_TRUE(failure.starts_with(c.failure)) << failure;
  }
  // Only the beginning and end of the text are checked, because the cause between them comes from
  // the failed connection.
  for (const std::string& endpoint : {closed_origin(), std::string()}) {
    auto nowhere = local::ollama_client_from_config(local_config("m", endpoint));
    const std::string failure = local::ollama_chat_with_tools(*nowhere, question("q")).error().text;
    EXPECT_TRUE(failure.starts_with("Cannot connect to Ollama: ")) << failure;
    EXPECT_TRUE(
        failure.ends_with(". Make sure Ollama is installed and running (ollama.com). Start it with: ollama serve"));
  }
  EXPECT_EQ(local::ollama_client_from_config(local_config(std::nullopt))->endpoint, "http://localhost:11434");
  EXPECT_EQ(local::ollama_client_from_config(local_config(std::nullopt))->model, "");
}

// The plain and the streamed turn send one request, told apart only by the body's "stream".
TEST(Ollama, ThePlainAndTheStreamedTurnShareOneRequest) {
  // The request is built but not sent, so nothing has to listen at the address used here.
  ChatTurnRequest turn = question("q");
  turn.tools.push_back(gate_tool());
  auto client = local::ollama_client_from_config(local_config("llama3.1:8b", "http://127.0.0.1:9"));
  ASSERT_TRUE(client);
  for (const bool stream : {false, true}) {
    const platform::HttpRequest request = local::ollama_chat_request(*client, turn, stream);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "http://127.0.0.1:9/v1/chat/completions");
    ASSERT_EQ(request.headers.size(), 1u);
    EXPECT_EQ(request.headers[0].name, "content-type");
    const Json body = Json::parse(request.body);
    // Compared as text, not as parsed JSON, so key order and formatting must match too.
    EXPECT_EQ(request.body, body_text(local::build_chat_request("llama3.1:8b", turn, stream))) << stream;
    EXPECT_EQ(body.at("stream"), stream);
    EXPECT_EQ(body.contains("stream_options"), stream);
  }
}

// The token counts that Ollama returns, in the OpenAI form or its own, become the reply's usage.
TEST(Ollama, TheTokenCountsOfTheReplyBecomeItsUsage) {
  // The fields to add to the reply, and the input and output counts expected from them, if any.
  struct Case {
    const char* counts;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> usage;
  };
  // A usable usage object wins as a whole: with prompt_tokens 4 and a separate eval_count 9 the
  // result is 4 and 0, not 4 and 9. A null usage gives way to Ollama's own fields. One count alone
  // is enough and the other becomes 0, while a negative number or a count written as text is
  // ignored, which can leave no usage at all.
  for (const auto& c : std::vector<Case>{
           {R"({"usage": {"prompt_tokens": 12, "completion_tokens": 5}})", std::pair{12u, 5u}},
           {R"({"prompt_eval_count": 30, "eval_count": 7})", std::pair{30u, 7u}},
           {R"({"usage": {"prompt_tokens": 4}, "eval_count": 9})", std::pair{4u, 0u}},
           {R"({"usage": null, "prompt_eval_count": 8})", std::pair{8u, 0u}},
           {R"({"usage": {"prompt_tokens": -1}, "prompt_eval_count": "3"})", std::nullopt},
           {R"({})", std::nullopt},
       }) {
    SCOPED_TRACE(c.counts);
    Json reply = Json::parse(R"({"choices": [{"index": 0, "message": {"content": "hi"}, "finish_reason": "stop"}]})");
    reply.update(Json::parse(c.counts));
    ProviderServer server;
    server.reply_json("POST", "/v1/chat/completions", reply);
    auto client = local::ollama_client_from_config(local_config("llama3.1:8b", server.origin()));
    auto answer = local::ollama_chat_with_tools(*client, question("q"));
    ASSERT_TRUE(answer) << answer.error();
    ASSERT_EQ(answer->usage.has_value(), c.usage.has_value());
    // The cases without usage end here, since the expected pair below would be read from an empty
    // optional.
    if (!c.usage) continue;
    EXPECT_EQ(answer->usage->input_tokens, c.usage->first);
    EXPECT_EQ(answer->usage->output_tokens, c.usage->second);
  }
}

// An Ollama on another machine that does not answer is unreachable at its address; the Ollama
// installed here is neither looked for nor started. (0.0.0.0 is not this machine's loopback name,
// yet a connection to it stays on this machine.)
TEST(Ollama, AnOllamaOnAnotherMachineThatDoesNotAnswerIsReportedUnreachable) {
  int asked = 0;
  // Both callbacks, the one that looks for Ollama and the one that starts it, raise the same
  // counter, so a single check at the end covers both.
  local::install_ollama_launcher({[&asked] {
                                    ++asked;
                                    return false;
                                  },
                                  [&asked]() -> std::expected<void, std::string> {
                                    ++asked;
                                    return {};
                                  }});
  std::string elsewhere = closed_origin();
  elsewhere.replace(elsewhere.find("127.0.0.1"), 9, "0.0.0.0");
  const auto failure = local::ensure_ollama_running(elsewhere, {1, std::chrono::milliseconds(1)});
  ASSERT_FALSE(failure);
  EXPECT_EQ(failure.error(), local::ollama_unreachable_text(elsewhere));
  EXPECT_TRUE(failure.error().starts_with("Could not reach Ollama at " + elsewhere + ".")) << failure.error();
  EXPECT_EQ(failure.error().find("not installed"), std::string::npos);
  EXPECT_EQ(asked, 0);
  // The callbacks refer to the local counter, so they must be gone before the test returns.
  local::install_ollama_launcher({});
}

TEST(Ollama, ASilentServiceIsStartedByTheInstalledLauncherAndWaitedFor) {
  ProviderServer running;
  running.reply_json("GET", "/api/tags", Json::parse(R"({"models": []})"));
  // False means that Ollama already answered and nothing was started; true, further down, means
  // that this call started it.
  EXPECT_EQ(local::ensure_ollama_running(running.origin()), false);

  // Switches that the test changes between calls. The counter rises before the success switch is
  // looked at, so failed starts count too.
  struct Launcher {
    bool installed = true;
    bool starts = true;
    int started = 0;
  };
  const auto install = [](Launcher& launcher) {
    local::install_ollama_launcher({[&launcher] { return launcher.installed; },
                                    [&launcher]() -> std::expected<void, std::string> {
                                      ++launcher.started;
                                      if (!launcher.starts) return std::unexpected(std::string("No such file"));
                                      return {};
                                    }});
  };
  // Short steps keep the test quick. The "10 seconds" in the text below is fixed wording and does
  // not follow this value.
  const local::OllamaWait quick{20, std::chrono::milliseconds(5)};

  // Answers 404 twice, then 200: started, and answered at the second wait step.
  ProviderServer waking;
  waking.reply("GET", "/api/tags", ScriptedReply::text("", 404));
  waking.reply("GET", "/api/tags", ScriptedReply::text("", 404));
  waking.reply_json("GET", "/api/tags", Json::object());
  Launcher launcher;
  install(launcher);
  EXPECT_EQ(local::ensure_ollama_running(waking.origin(), quick), true);
  EXPECT_EQ(launcher.started, 1);
  // One request found the service silent before the start, and two more were made while waiting.
  EXPECT_EQ(waking.requests().size(), 3u);

  const std::string silent = closed_origin();
  EXPECT_EQ(local::ensure_ollama_running(silent, quick).error(),
            "Started Ollama but it did not become ready within 10 seconds. Check ollama logs for errors.");
  launcher.starts = false;
  EXPECT_EQ(local::ensure_ollama_running(silent, quick).error(), "Failed to start Ollama: No such file");
  launcher.installed = false;
  EXPECT_EQ(local::ensure_ollama_running(silent, quick).error(),
            "Ollama is not installed. Download it from https://ollama.com/download and install it, then try again.");
  // The calls add up to three: the waking server, the silent one, and the start that failed. The
  // call with nothing installed must not try to start anything.
  EXPECT_EQ(launcher.started, 3);
  // Without a stand-in, the installed Ollama is looked for where it installs and on PATH.
  local::install_ollama_launcher({});
  TempFolder empty;
  ScopedEnv path("PATH", empty.path().string());
  // Emptying PATH does not hide a copy in Ollama's usual install places. On a machine that has
  // one, the check is skipped, as it would otherwise start the real program.
  if (!local::find_ollama_executable()) {
    EXPECT_EQ(local::ensure_ollama_running(silent, quick).error(),
              "Ollama is not installed. Download it from https://ollama.com/download and install it, then try again.");
  }
}

TEST(LocalRouting, TheModelDecidesBetweenTheBuiltInEngineAndOllama) {
  TempFolder folder;
  // The capital letters show that the file ending is recognised whatever its case.
  const std::string model_file = (folder.path() / "Model.GGUF").string();
  // The stream is a temporary, closed at the end of this statement, so all 2048 bytes are on disk
  // before the routing reads the length.
  std::ofstream(model_file) << std::string(2048, 'g');

  {  // A GGUF file that exists: the built-in engine, planned for the largest GPU and the file's length.
    EngineOnServer on;
    on.server.reply_json("POST", "/v1/chat/completions", ollama_reply({{"content", "connected"}}));
    // The engine is not placed beforehand, so this passes only if the routing starts it through
    // the control. The endpoint names another machine and must play no part for a model file.
    auto reply = local::chat_with_tools(local_config(model_file, "http://192.168.1.5:11434"), question("q"));
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->content, "connected");
    EXPECT_EQ(on.planned, (std::pair<std::uint64_t, std::uint64_t>{24576, 2048}));
    EXPECT_EQ(on.served, (std::pair<std::string, std::int32_t>{model_file, 999}));
  }
  // No engine installed (its control is absent): not installed, before any GPU probe.
  EXPECT_EQ(
      local::chat_with_tools(local_config(model_file), question("q")).error().text,
      "GGUF model selected but llama-server is not installed. Download it from the Local AI settings, or switch to "
      "Ollama mode.");
  // No engine is installed here either, yet the missing file is what gets reported: the file is
  // checked before the engine.
  EXPECT_EQ(
      local::chat_with_tools(local_config(folder.path().string() + "/gone.gguf"), question("q")).error().text,
      "The selected built-in model file is missing: " + folder.path().string() +
          "/gone.gguf. It may have been deleted or moved. Download it again or choose another model in AI Settings.");
  // An absent model and one made only of spaces are treated alike.
  for (const std::optional<std::string>& none : {std::optional<std::string>(), std::optional<std::string>("   ")}) {
    EXPECT_EQ(local::chat_with_tools(local_config(none), question("q")).error().text,
              "No local model selected. Download one or choose one in AI Settings (Local LLM), then try again.");
  }

  // Any other model text is an Ollama model name, checked for the privacy mode first.
  ProviderServer ollama;
  ollama.reply_json("GET", "/api/tags", Json::object());
  ollama.reply_json("POST", "/v1/chat/completions", ollama_reply({{"content", "hi"}}));
  // The trailing space means the text no longer ends in .gguf, so it goes to Ollama although the
  // file exists. It is sent untrimmed, as the recorded body shows.
  EXPECT_EQ(local::chat_with_tools(local_config(model_file + " ", ollama.origin()), question("q"))->content, "hi");
  // First the check that Ollama answers, then the chat, which is why the chat body is at index 1.
  EXPECT_EQ(ollama.requests().size(), 2u);
  EXPECT_EQ(ollama.requests()[0].target, "/api/tags");
  EXPECT_EQ(ollama.request_bodies()[1].at("model"), model_file + " ");

  set_privacy(PrivacyMode::Strict);
  EXPECT_EQ(local::chat_with_tools(local_config("llama3.1:8b", "http://192.168.1.5:11434"), question("q")).error().text,
            "Privacy mode is Strict / Air-Gapped, and the local AI endpoint http://192.168.1.5:11434 is not on this "
            "machine, so this request would leave it. Use the built-in engine or an Ollama on localhost, or change the "
            "privacy mode in AI settings.");
  // Strict refuses by where the endpoint is, not by the use of Ollama: the test server on this
  // machine still gets the request.
  EXPECT_EQ(local::chat_with_tools(local_config("llama3.1:8b", ollama.origin()), question("q"))->content, "hi");
  // Put back because the setting would otherwise make later tests refuse remote endpoints.
  set_privacy(PrivacyMode::Standard);
}

TEST(LocalRouting, APlainHttpEndpointOfAnotherMachineIsWarnedAboutUnlessStrictRefusesIt) {
  const auto warning = [](PrivacyMode mode, std::optional<std::string> endpoint) {
    return local::endpoint_warning(mode, local_config("llama3.1:8b", std::move(endpoint)));
  };
  EXPECT_TRUE(warning(PrivacyMode::Standard, "http://192.168.1.5:11434"));
  EXPECT_TRUE(warning(PrivacyMode::Enhanced, "http://ollama.lab.example:11434"));
  // Strict gives no warning because the request is refused outright, as the routing test shows.
  EXPECT_FALSE(warning(PrivacyMode::Strict, "http://192.168.1.5:11434"));
  // An https address passes even on another machine, and plain http passes on this one under its
  // name, its IPv4 and its IPv6 loopback address.
  for (const char* fine :
       {"https://ollama.lab.example", "http://localhost:11434", "http://127.0.0.1:11434", "http://[::1]:1", ""}) {
    EXPECT_FALSE(warning(PrivacyMode::Standard, fine)) << fine;
  }
  // Without an endpoint the client uses localhost, so there is nothing to warn about.
  EXPECT_FALSE(warning(PrivacyMode::Standard, std::nullopt));
  EXPECT_EQ(
      *warning(PrivacyMode::Standard, "http://10.0.0.2:11434"),
      "The Ollama endpoint http://10.0.0.2:11434 is a plain http address of another machine: conversations sent to "
      "it cross the network unencrypted. Use an https address, or an Ollama on this machine.");
}

}  // namespace
}  // namespace morvantix::ai::testing
