// After a turn with a provider that takes a key in a header (x-api-key, a Bearer key, an AWS
// session token), whole or streamed, no copy of the key is left in the process's writable memory
// once the client that held it is gone: not in the header lists and lines built for the request,
// not in the request text the HTTP library wrote, not in freed blocks.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/ai/providers/provider_clients.hpp"
#include "app/tests/ai_clients/client_fixture.hpp"
#include "test_support/blind_http_server.hpp"
#include "test_support/memory_scan.hpp"
#include "test_support/random_secret.hpp"

namespace morvantix::ai::testing {
namespace {

using morvantix::testing::BlindHttpServer;
using morvantix::testing::found_in_memory;
using morvantix::testing::kFreedBlockHeader;
using morvantix::testing::with_random_secret;

std::string sse(std::string_view event, std::string_view data) {
  return "event: " + std::string(event) + "\ndata: " + std::string(data) + "\n\n";
}

struct Case {
  const char* what;
  ProviderType type;
  bool streamed;
  const char* origin_variable;  // null: the entry's endpoint
  std::string reply;
};

std::vector<Case> cases() {
  const std::string claude_reply = R"({"content": [{"type": "text", "text": "ok"}], "stop_reason": "end_turn",
                                       "usage": {"input_tokens": 1, "output_tokens": 1}})";
  const std::string claude_stream = sse("message_start", R"({"type": "message_start"})") +
                                    sse("content_block_delta",
                                        R"({"index": 0, "delta": {"type": "text_delta", "text": "ok"}})") +
                                    sse("message_stop", R"({"type": "message_stop"})");
  const std::string openai_reply = R"({"choices": [{"message": {"role": "assistant", "content": "ok"},
                                       "finish_reason": "stop"}], "usage": {"prompt_tokens": 1, "completion_tokens": 1}})";
  const std::string openai_stream = "data: {\"choices\": [{\"delta\": {\"content\": \"ok\"}}]}\n\ndata: [DONE]\n\n";
  const std::string managed_reply = R"({"content": "ok", "tool_calls": [], "finish_reason": "stop"})";
  const std::string bedrock_reply = R"({"output": {"message": {"content": [{"text": "ok"}]}}, "stopReason": "end_turn",
                                        "usage": {"inputTokens": 1, "outputTokens": 1}})";
  const auto json = [](const std::string& body) { return BlindHttpServer::response("application/json", body); };
  const auto events = [](const std::string& body) { return BlindHttpServer::response("text/event-stream", body); };
  return {
      {"Anthropic, whole", ProviderType::Claude, false, "MORVANTIX_ANTHROPIC_URL", json(claude_reply)},
      {"Anthropic, streamed", ProviderType::Claude, true, "MORVANTIX_ANTHROPIC_URL", events(claude_stream)},
      {"OpenAI, whole", ProviderType::OpenAI, false, "MORVANTIX_OPENAI_URL", json(openai_reply)},
      {"OpenAI, streamed", ProviderType::OpenAI, true, "MORVANTIX_OPENAI_URL", events(openai_stream)},
      {"hosted service, whole", ProviderType::Managed, false, nullptr, json(managed_reply)},
      {"hosted service, streamed", ProviderType::Managed, true, nullptr, json(managed_reply)},
      {"Bedrock session token, whole", ProviderType::Bedrock, false, "MORVANTIX_BEDROCK_URL", json(bedrock_reply)},
  };
}

TEST(KeyWiping, NoCopyOfAKeySentInAHeaderOutlivesTheTurn) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    BlindHttpServer server(c.reply);
    std::optional<ScopedEnv> origin;
    if (c.origin_variable) origin.emplace(c.origin_variable, server.origin());
    SecretString key;
    const auto needles = with_random_secret(64, "the key", [&](std::string_view plain) {
      key.assign(plain);
      server.look_for("the key", plain.substr(kFreedBlockHeader));
    });
    {
      ProviderConfig config;
      config.provider_type = c.type;
      config.enabled = true;
      config.model = c.type == ProviderType::Bedrock ? "anthropic.model-v1:0" : "model-test";
      if (c.type == ProviderType::Bedrock) {
        config.region = "eu-west-1";
        config.access_key_id = SecretString("AKIDTEST");
        config.secret_access_key = SecretString("not the key");
        config.session_token = std::move(key);
      } else {
        config.api_key = std::move(key);
      }
      if (!c.origin_variable) config.endpoint = server.origin();
      // On a thread of its own, as the program runs a turn: what the exchange leaves on its stack
      // stays there once the thread has ended (its stack is kept for the next thread).
      std::string reply;
      std::thread([&] {
        const auto& client = provider_client(c.type);
        if (c.streamed) {
          const ChunkChannel channel = [&](const json::OrderedJson& message) -> std::expected<void, std::string> {
            if (message.value("type", "") == "text") reply += message.value("text", "");
            return {};
          };
          auto streamed = client.stream(config, question("Say ok."), channel);
          if (!streamed) reply = streamed.error().text;
        } else {
          auto answer = client.turn(config, question("Say ok."), quick_options());
          reply = answer ? answer->content : answer.error().text;
        }
      }).join();
      EXPECT_EQ(reply, "ok");
      const auto& own = c.type == ProviderType::Bedrock ? config.session_token : config.api_key;
      EXPECT_EQ(found_in_memory(needles.patterns), needles.found_at(own->block())) << "the entry holds the one copy";
    }
    EXPECT_EQ(server.requests(), 1u);
    EXPECT_EQ(server.seen(), std::vector<std::string>{"the key"}) << "the key went in the request";
    EXPECT_EQ(found_in_memory(needles.patterns), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace morvantix::ai::testing
