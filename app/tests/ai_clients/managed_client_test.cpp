/*
 * Tests the managed provider in three steps: the request text built from a turn, the reading of a
 * reply document, and whole calls against a scripted ProviderServer. The body tests compare dumped
 * text, so member order counts as well as content. The exchange test then compares the body the
 * server received with the builder's own output, which ties the wire format to those body tests.
 * Reply tests separate documents that fail to parse from those that parse but finish with an
 * error.
 */
#include <gtest/gtest.h>

#include "app/ai/providers/managed.hpp"
#include "app/tests/ai_clients/client_fixture.hpp"

namespace morvantix::ai::testing {
namespace {

// Passing std::nullopt for the key leaves api_key unset, which is how the exchange test gets a
// request without an authorization header. The endpoint is a prefix: the client adds "/chat" to
// it, so origin + "/v1/ai" is called at /v1/ai/chat.
ManagedClient client_at(std::string endpoint, std::optional<std::string> key = "mk-test") {
  ManagedClient client{std::move(endpoint), "claude-sonnet-5-5", std::nullopt, platform::HttpClient(quick_options())};
  if (key) client.api_key = SecretString(*key);
  return client;
}

TEST(ManagedBody, TheRequestIsANearCopyOfTheTurnInItsOwnMemberOrder) {
  // The turn lists max_tokens first, yet the text must start with model and end with max_tokens.
  // raw_content is dropped from the assistant message. An empty tool_calls list stays in the
  // output, while messages that had none do not gain one.
  EXPECT_EQ(
      managed::build_request_body("m", turn_of(R"({"max_tokens": 64, "system_prompt": "P", "messages": [
      {"role": "system", "content": "S"},
      {"role": "user", "content": ""},
      {"role": "assistant", "content": "", "tool_calls": [{"id": "c", "name": "t", "arguments": "{\"a\": 1}"}],
       "raw_content": [{"type": "text"}]},
      {"role": "assistant", "content": "x", "tool_calls": []},
      {"role": "tool", "content": "r", "tool_call_id": "c"}]})"))
          .dump(),
      R"({"model":"m","system_prompt":"P","messages":[{"role":"system","content":"S"},{"role":"user","content":""},)"
      R"({"role":"assistant","content":"","tool_calls":[{"id":"c","name":"t","arguments":"{\"a\": 1}"}]},)"
      R"({"role":"assistant","content":"x","tool_calls":[]},{"role":"tool","content":"r","tool_call_id":"c"}],)"
      R"("tools":[],"max_tokens":64})");
  // A default turn still writes its members: a null system_prompt, an empty messages list and
  // max_tokens 0, rather than leaving them out.
  ChatTurnRequest empty;
  empty.tools.push_back(gate_tool());
  EXPECT_EQ(
      managed::build_request_body("m", empty).dump(),
      R"({"model":"m","system_prompt":null,"messages":[],"tools":[{"name":"create_gate",)"
      R"("description":"Creates a gate.","parameters":{"properties":{"name":{"type":"string"}},"type":"object"}}],)"
      R"("max_tokens":0})");
}

TEST(ManagedReply, RepliesAreReadStrictlyAndUnknownFinishReasonsAreErrors) {
  struct Case {
    const char* reply;
    FinishReason finish;
    bool usage;
  };
  // Finish reasons match exactly: "end_turn", "STOP" and "" all parse but read as
  // FinishReason::Error. A null usage counts as absent, and the unknown member "extra" is ignored.
  for (const auto& c : std::vector<Case>{
           {R"({"content": "a", "tool_calls": [], "finish_reason": "stop", "extra": 1})", FinishReason::Stop, false},
           {R"({"content": "", "tool_calls": [{"id": "1", "name": "n", "arguments": null}], "finish_reason": "tool_use",
                "usage": {"input_tokens": 1, "output_tokens": 2}})",
            FinishReason::ToolUse, true},
           {R"({"content": "cut", "tool_calls": [], "finish_reason": "max_tokens", "usage": null})",
            FinishReason::MaxTokens, false},
           {R"({"content": "k", "tool_calls": [], "finish_reason": "end_turn", "usage": {"input_tokens": 1,
                "output_tokens": 1}})",
            FinishReason::Error, true},
           {R"({"content": "k", "tool_calls": [], "finish_reason": "STOP"})", FinishReason::Error, false},
           {R"({"content": "k", "tool_calls": [], "finish_reason": ""})", FinishReason::Error, false},
       }) {
    auto reply = managed::read_reply(Json::parse(c.reply));
    ASSERT_TRUE(reply) << c.reply << ": " << reply.error();
    EXPECT_EQ(reply->finish_reason, c.finish) << c.reply;
    EXPECT_EQ(reply->usage.has_value(), c.usage) << c.reply;
  }
  // An unknown finish reason does not discard the rest of the reply. String arguments stay the
  // string "raw" and are not parsed as JSON.
  auto kept = managed::read_reply(Json::parse(R"({"content": "k", "tool_calls": [{"id": "1", "name": "n",
      "arguments": "raw"}], "finish_reason": "odd"})"));
  EXPECT_EQ(kept->content, "k");
  EXPECT_EQ(kept->tool_calls.at(0).arguments, "raw");
  // Missing and null are different here: tool_calls may be neither, while a call's arguments may
  // be null (accepted above) but not missing. A usage object needs both counts.
  for (const char* bad :
       {R"({"content": "a", "finish_reason": "stop"})",
        R"({"content": "a", "tool_calls": null, "finish_reason": "stop"})",
        R"({"tool_calls": [], "finish_reason": "stop"})",
        R"({"content": "a", "tool_calls": [], "finish_reason": "stop", "usage": {"input_tokens": 1}})",
        R"({"content": "a", "tool_calls": [{"id": "1", "name": "n"}], "finish_reason": "stop"})"}) {
    EXPECT_FALSE(managed::read_reply(Json::parse(bad))) << bad;
  }
}

TEST(ManagedExchange, TheTurnGoesToTheChatPathWithTheBearerKeyAndFailuresKeepTheirStatus) {
  ProviderServer server;
  // This one scripted reply has to answer both calls below, with and without a key.
  server.reply_json("POST", "/v1/ai/chat", Json::parse(R"({"content": "connected", "tool_calls": [],
      "finish_reason": "stop", "usage": {"input_tokens": 9, "output_tokens": 1}})"));
  auto reply = managed::chat_with_tools(client_at(server.origin() + "/v1/ai"), question("q"));
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->content, "connected");
  EXPECT_EQ(reply->usage->input_tokens, 9u);
  EXPECT_FALSE(reply->raw_content);
  ASSERT_TRUE(managed::chat_with_tools(client_at(server.origin() + "/v1/ai", std::nullopt), question("q")));
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_EQ(seen[0].header("authorization"), "Bearer mk-test");
  EXPECT_EQ(seen[1].headers.count("authorization"), 0u);
  EXPECT_EQ(seen[0].body, managed::build_request_body("claude-sonnet-5-5", question("q")).dump());

  struct Case {
    ScriptedReply reply;
    std::string failure;
  };
  // Expected texts are prefixes, since a decoding error goes on with a URL that depends on the
  // server. A 429 gets a fixed sentence without the body, while other statuses quote theirs, even
  // when it is empty. The last case is a valid reply followed by a second document, "{}", which
  // makes the whole body invalid.
  for (const auto& c : std::vector<Case>{
           {ScriptedReply::text("slow down", 429), "Rate limited. Please wait a moment and try again."},
           {ScriptedReply::text("boom", 500), "Morvantix AI error (HTTP 500 Internal Server Error): boom"},
           {ScriptedReply::text("", 404), "Morvantix AI error (HTTP 404 Not Found): "},
           {ScriptedReply::text("<html>hi</html>", 200, "text/html"),
            "Invalid response from Morvantix AI: error decoding "
            "response body for url ("},
           {ScriptedReply::text(R"({"content": "", "tool_calls": [], "finish_reason": "stop"} {})", 200),
            "Invalid response from Morvantix AI: error decoding response body for url ("},
       }) {
    ProviderServer one;
    one.reply("POST", "/chat", c.reply);
    const std::string failure = managed::chat_with_tools(client_at(one.origin()), question("q")).error().text;
    EXPECT_TRUE(failure.starts_with(c.failure)) << failure;
  }
  // Whitespace around the document is accepted, unlike the trailing "{}" above.
  ProviderServer spaced;
  spaced.reply("POST", "/chat",
               ScriptedReply::text("  {\"content\": \"\", \"tool_calls\": [], \"finish_reason\": "
                                   "\"stop\"}\n ",
                                   200));
  EXPECT_TRUE(managed::chat_with_tools(client_at(spaced.origin()), question("q")));
  EXPECT_TRUE(managed::chat_with_tools(client_at(closed_origin()), question("q"))
                  .error()
                  .text.starts_with("Failed to reach Morvantix AI service: error sending request"));
}

}  // namespace
}  // namespace morvantix::ai::testing
