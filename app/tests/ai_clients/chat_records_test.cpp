#include <gtest/gtest.h>

#include "app/ai/providers/provider.hpp"
#include "app/platform/http_client.hpp"
#include "app/tests/ai_clients/client_fixture.hpp"

namespace morvantix::ai::testing {
namespace {

std::expected<ChatMessage, std::string> message_of(const char* text) {
  ChatMessage message;
  auto read = read_value(Json::parse(text), message);
  if (!read) return std::unexpected(read.error());
  return message;
}

TEST(ChatRecords, AHistoryMessageIsReadByItsJsonForm) {
  auto full = message_of(R"({"role": "assistant", "content": "", "tool_calls": [{"id": "c", "name": "n",
      "arguments": null}], "tool_call_id": null, "raw_content": [], "timestamp": 12})");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->role, ChatRole::Assistant);
  EXPECT_EQ(full->content, "");
  ASSERT_TRUE(full->tool_calls);
  EXPECT_TRUE(full->tool_calls->at(0).arguments.is_null());
  EXPECT_FALSE(full->tool_call_id);
  EXPECT_EQ(full->raw_content, Json::array());

  EXPECT_FALSE(message_of(R"({"role": "user", "content": "q", "tool_calls": null})")->tool_calls);
  const auto empty_calls = message_of(R"({"role": "user", "content": "q", "tool_calls": []})")->tool_calls;
  ASSERT_TRUE(empty_calls);
  EXPECT_TRUE(empty_calls->empty());
  EXPECT_FALSE(message_of(R"({"role": "tool", "content": "r", "raw_content": null})")->raw_content);
  EXPECT_EQ(message_of(R"({"role": "tool", "content": "r", "tool_call_id": "c"})")->tool_call_id, "c");

  struct Refused {
    const char* message;
    const char* why;
  };
  for (const auto& r : std::vector<Refused>{
           {R"({"content": "q"})", "missing field `role`"},
           {R"({"role": "user"})", "missing field `content`"},
           {R"({"role": "user", "content": null})", "invalid type: null, expected a string"},
           {R"({"role": "user", "content": 5})", "invalid type: integer `5`, expected a string"},
           {R"({"role": "User", "content": ""})",
            "unknown variant `User`, expected one of `system`, `user`, `assistant`, "
            "`tool`"},
           {R"({"role": "developer", "content": ""})", "unknown variant `developer`"},
           {R"({"role": "assistant", "content": "", "tool_calls": [{"id": "c", "name": "n"}]})",
            "missing field `arguments`"},
           {R"({"role": "assistant", "content": "", "tool_calls": [{"name": "n", "arguments": {}}]})",
            "missing field `id`"},
           {R"({"role": "tool", "content": "", "tool_call_id": 7})", "invalid type: integer `7`, expected a string"},
       }) {
    auto read = message_of(r.message);
    ASSERT_FALSE(read) << r.message;
    EXPECT_TRUE(read.error().starts_with(r.why)) << r.message << ": " << read.error();
  }
}

TEST(ChatRecords, AReplyIsWrittenInItsFieldOrderWithNullUsageAndRawContentOnlyWhenThere) {
  ChatResponse reply;
  reply.content = "ok";
  reply.tool_calls.push_back({"c1", "create_gate", Json::parse(R"({"name": "B", "a": [1]})")});
  reply.finish_reason = FinishReason::ToolUse;
  EXPECT_EQ(chat_response_json(reply).dump(),
            R"({"content":"ok","tool_calls":[{"id":"c1","name":"create_gate","arguments":{"a":[1],"name":"B"}}],)"
            R"("finish_reason":"tool_use","usage":null})");
  reply.usage = TokenUsage{3, 4};
  reply.raw_content = Json::array();
  reply.tool_calls.clear();
  reply.finish_reason = FinishReason::MaxTokens;
  EXPECT_EQ(chat_response_json(reply).dump(),
            R"({"content":"ok","tool_calls":[],"finish_reason":"max_tokens","usage":{"input_tokens":3,)"
            R"("output_tokens":4},"raw_content":[]})");
  EXPECT_EQ(json_name(FinishReason::Error), "error");
  EXPECT_EQ(json_name(FinishReason::Stop), "stop");

  json::ValueBudget budget(platform::kMaxReplyValues);
  EXPECT_EQ(normalize_tool_arguments(Json("{\"x\": 1}"), budget), Json({{"x", 1}}));
  EXPECT_TRUE(normalize_tool_arguments(Json("x = 1"), budget).is_null());
  EXPECT_EQ(normalize_tool_arguments(Json("\"s\""), budget), "s");
  EXPECT_EQ(normalize_tool_arguments(Json({{"x", 1}}), budget), Json({{"x", 1}}));
  EXPECT_TRUE(normalize_tool_arguments(Json(nullptr), budget).is_null());
  // The calls of one reply draw on one budget: the second of these no longer fits.
  json::ValueBudget four(4);
  EXPECT_EQ(normalize_tool_arguments(Json("[1, 2]"), four), Json({1, 2}));
  EXPECT_TRUE(normalize_tool_arguments(Json("[1, 2]"), four).is_null());
  // Bad bytes in a history text do not stop a request body from being written.
  EXPECT_EQ(body_text(Json{{"content", std::string("a\xff"
                                                   "b")}}),
            "{\"content\":\"a\xEF\xBF\xBD"
            "b\"}");
}

class ProviderTurn : public ::testing::Test {
 protected:
  void TearDown() override {
    (void)with_ai_settings([](AiSettings& settings) {
      settings.privacy_mode = PrivacyMode::Standard;
      settings.total_input_tokens = 0;
      settings.total_output_tokens = 0;
    });
  }
};

TEST_F(ProviderTurn, TheDispatchChecksThePrivacyModeThenBuildsTheClientThenCallsTheProvider) {
  ProviderServer server;
  ScopedEnv origin("MORVANTIX_ANTHROPIC_URL", server.origin());
  server.reply_json("POST", "/v1/messages", Json::parse(R"({"content": [{"type": "text", "text": "hello"}],
      "stop_reason": "end_turn", "usage": {"input_tokens": 7, "output_tokens": 3}})"));
  ProviderConfig claude;
  claude.provider_type = ProviderType::Claude;
  claude.enabled = true;
  claude.api_key = SecretString("sk-ant-turn");

  auto reply = send_provider_turn(ProviderType::Claude, claude, question("hi"), quick_options());
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->content, "hello");
  EXPECT_EQ(body_of(server.requests().at(0)).at("model"), "claude-sonnet-5-5");

  ProviderConfig keyless = claude;
  keyless.api_key.reset();
  EXPECT_EQ(send_provider_turn(ProviderType::Claude, keyless, question("hi")).error().text,
            "Claude API key not configured");
  ProviderConfig bedrock;
  bedrock.provider_type = ProviderType::Bedrock;
  bedrock.access_key_id = SecretString("AKID");
  EXPECT_EQ(send_provider_turn(ProviderType::Bedrock, bedrock, question("hi")).error().text,
            "AWS Secret Access Key not configured");

  ASSERT_TRUE(with_ai_settings([](AiSettings& settings) { settings.privacy_mode = PrivacyMode::Enhanced; }));
  EXPECT_EQ(send_provider_turn(ProviderType::Claude, claude, question("hi")).error().text,
            "Privacy mode is set to Enhanced, which does not permit Anthropic Claude. Choose a local model, or change "
            "the privacy mode in AI settings.");
  ProviderConfig local;
  local.provider_type = ProviderType::Local;
  ASSERT_TRUE(with_ai_settings([](AiSettings& settings) { settings.privacy_mode = PrivacyMode::Strict; }));
  EXPECT_EQ(send_provider_turn(ProviderType::Local, local, question("hi")).error().text,
            "No local model selected. Download one or choose one in AI Settings (Local LLM), then try again.");
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(ProviderTurn, UsageIsAddedToTheTotalsInMemory) {
  ASSERT_TRUE(record_token_usage({100, 20}));
  ASSERT_TRUE(record_token_usage({1, 2}));
  auto totals = with_ai_settings(
      [](AiSettings& settings) { return std::pair(settings.total_input_tokens, settings.total_output_tokens); });
  EXPECT_EQ(*totals, (std::pair<std::uint64_t, std::uint64_t>{101, 22}));
}

}  // namespace
}  // namespace morvantix::ai::testing
