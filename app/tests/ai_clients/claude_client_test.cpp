#include <gtest/gtest.h>

#include <thread>

#include "app/ai/providers/claude.hpp"
#include "app/tests/ai_clients/client_fixture.hpp"

namespace morvantix::ai::testing {
namespace {

ClaudeClient client_with(std::string key = "sk-ant-test", std::string model = "claude-test",
                         platform::HttpOptions options = quick_options()) {
  return ClaudeClient{SecretString(key), std::move(model), platform::HttpClient(options)};
}

TEST(ClaudeBody, EachMessageBecomesOneMessagesApiMessage) {
  const Json body = claude::build_request_body("m", turn_of(R"({"max_tokens": 300, "system_prompt": "", "messages": [
      {"role": "system", "content": "only through the prompt"},
      {"role": "user", "content": "q"},
      {"role": "assistant", "content": "looking", "tool_calls": [{"id": "c1", "name": "t", "arguments": {"a": 1}}]},
      {"role": "tool", "content": "r1", "tool_call_id": "c1"},
      {"role": "tool", "content": "r2"},
      {"role": "assistant", "content": "", "tool_calls": []},
      {"role": "assistant", "content": "ignored", "tool_calls": [], "raw_content": [{"type": "thinking", "x": 1}]},
      {"role": "assistant", "content": "plain", "raw_content": []}]})"));
  EXPECT_EQ(body, Json::parse(R"({"model": "m", "max_tokens": 300, "system": "", "messages": [
      {"role": "user", "content": "q"},
      {"role": "assistant", "content": [{"type": "text", "text": "looking"},
                                        {"type": "tool_use", "id": "c1", "name": "t", "input": {"a": 1}}]},
      {"role": "user", "content": [{"type": "tool_result", "tool_use_id": "c1", "content": "r1"}]},
      {"role": "user", "content": [{"type": "tool_result", "tool_use_id": "", "content": "r2"}]},
      {"role": "assistant", "content": []},
      {"role": "assistant", "content": [{"type": "thinking", "x": 1}]},
      {"role": "assistant", "content": "plain"}]})"));
  // Written with its keys in ascending order, compactly.
  EXPECT_EQ(body_text(claude::build_request_body("m", question("hi", 5))),
            R"({"max_tokens":5,"messages":[{"content":"hi","role":"user"}],"model":"m"})");

  const Json only_system = claude::build_request_body("m",
                                                      turn_of(R"({"messages": [{"role": "system", "content": "s"}]})"));
  EXPECT_EQ(only_system.at("messages"), Json::array());
  EXPECT_FALSE(only_system.contains("system"));
  EXPECT_FALSE(only_system.contains("tools"));
  ChatTurnRequest tooled = question("q");
  tooled.tools = {gate_tool(), gate_tool()};
  tooled.tools[1].name = "second";
  const Json tools = claude::build_request_body("m", tooled).at("tools");
  ASSERT_EQ(tools.size(), 2u);
  EXPECT_EQ(
      tools[0],
      Json({{"name", "create_gate"}, {"description", "Creates a gate."}, {"input_schema", gate_tool().parameters}}));
  EXPECT_EQ(tools[1].at("name"), "second");
}

// The plain and the streamed turn send one request: the same address and headers, and a body that
// differs only by "stream": true.
TEST(ClaudeRequest, ThePlainAndTheStreamedTurnShareOneRequest) {
  ChatTurnRequest turn = question("q", 7);
  turn.system_prompt = "P";
  turn.tools = {gate_tool()};
  const ClaudeClient client = client_with("sk-ant-one", "claude-one");
  auto plain = claude::messages_request(client, turn, false);
  auto streamed = claude::messages_request(client, turn, true);
  ASSERT_TRUE(plain && streamed);
  EXPECT_EQ(plain->body, body_text(claude::build_request_body("claude-one", turn)));
  Json with_stream = claude::build_request_body("claude-one", turn);
  with_stream["stream"] = true;
  EXPECT_EQ(streamed->body, body_text(with_stream));
  for (const auto* request : {&*plain, &*streamed}) {
    EXPECT_EQ(request->method, "POST");
    EXPECT_TRUE(request->url.ends_with("/v1/messages")) << request->url;
    ASSERT_EQ(request->headers.size(), 3u);
    EXPECT_EQ(request->headers[0].name, "x-api-key");
    EXPECT_EQ(request->headers[0].value.view(), "sk-ant-one");
    EXPECT_EQ(request->headers[1].value.view(), claude::kApiVersion);
    EXPECT_EQ(request->headers[2].value.view(), "application/json");
  }
}

TEST(ClaudeReply, TheReplyRecordMapsOntoTheNeutralReply) {
  auto reply = claude::read_reply(Json::parse(R"({"id": "msg_1", "role": "assistant", "content": [
      {"type": "thinking", "thinking": "hm", "signature": "sig"},
      {"type": "text", "text": "Gating "},
      {"type": "tool_use", "id": "toolu_1", "name": "create_gate", "input": {"name": "CD3+"}},
      {"type": "text", "text": "now."}],
      "stop_reason": "tool_use", "usage": {"input_tokens": 100, "output_tokens": 20, "cache_read_input_tokens": 3}})"));
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->content, "Gating now.");
  ASSERT_EQ(reply->tool_calls.size(), 1u);
  EXPECT_EQ(reply->tool_calls[0].id, "toolu_1");
  EXPECT_EQ(reply->tool_calls[0].name, "create_gate");
  EXPECT_EQ(reply->tool_calls[0].arguments, Json({{"name", "CD3+"}}));
  EXPECT_EQ(reply->finish_reason, FinishReason::ToolUse);
  EXPECT_EQ(reply->usage->input_tokens, 100u);
  EXPECT_EQ(reply->usage->output_tokens, 20u);
  ASSERT_TRUE(reply->raw_content);
  EXPECT_EQ(reply->raw_content->size(), 4u);
  EXPECT_EQ((*reply->raw_content)[0].at("signature"), "sig");

  struct Case {
    const char* stop_reason;
    FinishReason finish;
  };
  for (const auto& c : std::vector<Case>{{R"("end_turn")", FinishReason::Stop},
                                         {R"("max_tokens")", FinishReason::MaxTokens},
                                         {R"("stop_sequence")", FinishReason::Stop},
                                         {R"("refusal")", FinishReason::Stop},
                                         {"null", FinishReason::Stop}}) {
    auto read = claude::read_reply(
        Json::parse(std::string(R"({"content": [], "stop_reason": )") + c.stop_reason + "}"));
    ASSERT_TRUE(read) << c.stop_reason;
    EXPECT_EQ(read->finish_reason, c.finish) << c.stop_reason;
    EXPECT_FALSE(read->usage);
    EXPECT_EQ(read->raw_content, Json::array());
  }
  EXPECT_FALSE(claude::read_reply(Json::parse(R"({"content": [], "usage": null})"))->usage);
  for (const char* bad : {R"({"stop_reason": "end_turn"})", R"({"content": [], "usage": {"input_tokens": 1}})",
                          R"({"content": [], "usage": {"input_tokens": 1, "output_tokens": 2.5}})",
                          R"({"content": [{"text": "no type"}]})", R"({"content": [{"type": "text"}]})",
                          R"({"content": [{"type": "tool_use", "id": "a", "name": "n"}]})"}) {
    EXPECT_FALSE(claude::read_reply(Json::parse(bad))) << bad;
  }
}

class ClaudeExchange : public ::testing::Test {
 protected:
  ProviderServer server;
  ScopedEnv origin{"MORVANTIX_ANTHROPIC_URL", server.origin()};
};

TEST_F(ClaudeExchange, ATurnIsPostedWithTheKeyAndVersionAndItsNativeContentComesBackForTheNextTurn) {
  server.reply_json("POST", "/v1/messages", Json::parse(R"({"content": [
      {"type": "text", "text": "Let me look."},
      {"type": "tool_use", "id": "toolu_9", "name": "create_gate", "input": {"name": "Live"}}],
      "stop_reason": "tool_use", "usage": {"input_tokens": 10, "output_tokens": 5}})"));
  server.reply_json("POST", "/v1/messages", Json::parse(R"({"content": [{"type": "text", "text": "Done."}],
      "stop_reason": "end_turn", "usage": {"input_tokens": 30, "output_tokens": 2}})"));

  ChatTurnRequest turn = question("Gate the live cells.", 2048);
  turn.system_prompt = "You gate.";
  turn.tools.push_back(gate_tool());
  const auto client = client_with();
  auto first = claude::chat_with_tools(client, turn);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->content, "Let me look.");
  ASSERT_EQ(first->tool_calls.size(), 1u);

  // The Copilot grows the history: the reply, then the tool's result.
  turn.messages.push_back({ChatRole::Assistant, first->content, std::nullopt, first->tool_calls, first->raw_content});
  turn.messages.push_back({ChatRole::Tool, "Gate Live created.", "toolu_9", std::nullopt, std::nullopt});
  auto second = claude::chat_with_tools(client, turn);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->content, "Done.");
  EXPECT_EQ(second->finish_reason, FinishReason::Stop);

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& request : seen) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/messages");
    EXPECT_EQ(request.header("x-api-key"), "sk-ant-test");
    EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("authorization"), "");
  }
  const Json second_body = body_of(seen[1]);
  EXPECT_EQ(second_body.at("model"), "claude-test");
  EXPECT_EQ(second_body.at("max_tokens"), 2048);
  EXPECT_EQ(second_body.at("system"), "You gate.");
  EXPECT_EQ(second_body.at("messages")[1].at("content"), *first->raw_content);
  EXPECT_EQ(second_body.at("messages")[2], Json::parse(R"({"role": "user", "content": [{"type": "tool_result",
      "tool_use_id": "toolu_9", "content": "Gate Live created."}]})"));
}

TEST_F(ClaudeExchange, FailuresNameClaudeAndQuoteAtMostTwoKilobytesOfTheBody) {
  struct Case {
    ScriptedReply reply;
    std::string failure;  // the whole text, or its beginning when it ends in "…"
  };
  const std::string long_body(3000, 'e');
  for (const auto& c : std::vector<Case>{
           {ScriptedReply::text(R"({"type":"error","error":{"type":"authentication_error"}})", 401, "application/json"),
            R"(Claude API error (401 Unauthorized): {"type":"error","error":{"type":"authentication_error"}})"},
           {ScriptedReply::text(long_body, 529, "text/plain"),
            "Claude API error (529 <unknown status code>): " + std::string(2048, 'e') + "… (952 more bytes)"},
           {ScriptedReply::text("<html>proxy</html>", 200, "text/html"), "Claude response was not JSON: …"},
           {ScriptedReply::text(R"({"content": []} trailing)", 200, "application/json"),
            "Claude response was not JSON: …"},
           {ScriptedReply::json(Json::parse(R"({"type": "message"})")),
            "Failed to parse Claude response: missing field `content` — model claude-test, content block types: []"},
           {ScriptedReply::json(Json::parse(R"({"content": [{"type": "text", "text": "a"}, {"no": 1},
                                               {"type": "tool_use", "id": "x", "name": "n"}]})")),
            "Failed to parse Claude response: missing field `type` — model claude-test, content block types: [text, "
            "tool_use]"},
       }) {
    ProviderServer one;
    ScopedEnv here("MORVANTIX_ANTHROPIC_URL", one.origin());
    one.reply("POST", "/v1/messages", c.reply);
    const std::string failure = claude::chat_with_tools(client_with(), question("q")).error().text;
    if (c.failure.ends_with("…")) {
      EXPECT_TRUE(failure.starts_with(c.failure.substr(0, c.failure.size() - 3))) << failure;
    } else {
      EXPECT_EQ(failure, c.failure);
    }
  }
  // The not-JSON text carries the body after the parser's description.
  ProviderServer html;
  ScopedEnv here("MORVANTIX_ANTHROPIC_URL", html.origin());
  html.reply("POST", "/v1/messages", ScriptedReply::text("<html>proxy</html>", 200, "text/html"));
  EXPECT_TRUE(
      claude::chat_with_tools(client_with(), question("q")).error().text.ends_with(" — body: <html>proxy</html>"));
}

TEST_F(ClaudeExchange, NoAnswerEndsTheCallWithTheRequestFailureAndNeverShowsTheKey) {
  ScriptedReply silent = ScriptedReply::text("", 200, "application/json");
  silent.delay = std::chrono::minutes(5);
  server.reply("POST", "/v1/messages", silent);
  const std::string stalled = claude::chat_with_tools(client_with(), question("q")).error().text;
  EXPECT_TRUE(stalled.starts_with("Claude API request failed: no data received for 1 s for url (" + server.origin() +
                                  "/v1/messages)"))
      << stalled;

  // The caller drops the call: its flag ends the exchange.
  platform::HttpOptions options = quick_options();
  options.stall_timeout = std::chrono::seconds(0);
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  options.cancel = cancel;
  std::thread dropper([cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    *cancel = true;
  });
  const std::string dropped =
      claude::chat_with_tools(client_with("sk-ant-test", "m", options), question("q")).error().text;
  dropper.join();
  EXPECT_TRUE(dropped.starts_with("Claude API request failed: request cancelled")) << dropped;

  ScriptedReply trickle = ScriptedReply::text(R"({"content": [)", 200, "application/json");
  trickle.stall = true;
  ProviderServer slow;
  ScopedEnv slow_origin("MORVANTIX_ANTHROPIC_URL", slow.origin());
  slow.reply("POST", "/v1/messages", trickle);
  EXPECT_TRUE(claude::chat_with_tools(client_with(), question("q"))
                  .error()
                  .text.starts_with("Failed to read Claude response: no data received for 1 s"));

  for (const std::string& key : {std::string("sk-ant-secret\r\nX-Evil: 1"), std::string("sk-ant-secret\0x", 15)}) {
    const std::string refused = claude::chat_with_tools(client_with(key), question("q")).error().text;
    EXPECT_TRUE(refused.starts_with("Claude API request failed: builder error")) << refused;
    EXPECT_EQ(refused.find("sk-ant-secret"), std::string::npos) << refused;
  }
  ScopedEnv nowhere("MORVANTIX_ANTHROPIC_URL", closed_origin());
  EXPECT_TRUE(claude::chat_with_tools(client_with(), question("q"))
                  .error()
                  .text.starts_with("Claude API request failed: error sending request"));
  EXPECT_EQ(slow.requests().size(), 1u);
}

}  // namespace
}  // namespace morvantix::ai::testing
