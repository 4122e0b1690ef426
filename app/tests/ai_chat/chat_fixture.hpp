#pragma once
// The chat commands against scripted provider servers: the active provider set in memory, each
// provider's origin pointed at the test's server, and the replies of each provider written in its
// own wire form.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "app/ai/settings/settings.hpp"
#include "app/tests/command_runner.hpp"
#include "app/tests/temp_folder.hpp"
#include "test_support/provider_server.hpp"

namespace morvantix::app::testing {

using morvantix::testing::ProviderServer;
using morvantix::testing::ScriptedReply;

// Makes `type` the active provider: enabled, with a key where it needs one, the local provider
// pointed at the server as its Ollama.
inline void activate(ai::ProviderType type, const std::string& origin, std::string model = "test-model") {
  auto done = ai::with_ai_settings([&](ai::AiSettings& settings) {
    settings.active_provider = type;
    auto* entry = settings.first_of(type);
    entry->enabled = true;
    entry->model = model;
    if (type == ai::ProviderType::Claude || type == ai::ProviderType::OpenAI)
      entry->api_key = ai::SecretString("sk-test");
    if (type == ai::ProviderType::Local || type == ai::ProviderType::Managed) entry->endpoint = origin;
  });
  ASSERT_TRUE(done);
}

inline std::pair<std::uint64_t, std::uint64_t> token_totals() {
  auto totals = ai::with_ai_settings([](ai::AiSettings& s) {
    return std::pair{s.total_input_tokens, s.total_output_tokens};
  });
  return totals ? *totals : std::pair<std::uint64_t, std::uint64_t>{};
}

// An Anthropic Messages reply.
inline Json claude_text(const std::string& text, int input = 10, int output = 5) {
  return {{"id", "msg"},
          {"type", "message"},
          {"role", "assistant"},
          {"content", Json::array({{{"type", "text"}, {"text", text}}})},
          {"stop_reason", "end_turn"},
          {"usage", {{"input_tokens", input}, {"output_tokens", output}}}};
}

struct ScriptedCall {
  std::string id;
  std::string name;
  Json input;
};

inline Json claude_tools(const std::vector<ScriptedCall>& calls, int input = 20, int output = 8) {
  Json content = Json::array();
  for (const auto& call : calls) {
    content.push_back({{"type", "tool_use"}, {"id", call.id}, {"name", call.name}, {"input", call.input}});
  }
  return {{"id", "msg"},
          {"type", "message"},
          {"role", "assistant"},
          {"content", content},
          {"stop_reason", "tool_use"},
          {"usage", {{"input_tokens", input}, {"output_tokens", output}}}};
}

// One server-sent event.
inline std::string sse(const std::string& event, const Json& data) {
  return "event: " + event + "\ndata: " + data.dump() + "\n\n";
}

inline bool starts(const std::string& text, std::string_view prefix) { return text.starts_with(prefix); }

// One ai_chat_streaming call of `text` and the chunks it sent, each compact.
struct Streamed {
  Answer answer;
  std::vector<std::string> chunks;  // each chunk message, compact
};

inline Streamed stream(const char* text, bool tools = false) {
  auto page = std::make_shared<RecordingPage>();
  Json args{{"request", {{"messages", Json::array({{{"role", "user"}, {"content", text}}})}, {"include_tools", tools}}},
            {"onChunk", "__CHANNEL__:9"}};
  auto call = make_call("ai_chat_streaming", std::move(args), page);
  EXPECT_TRUE(program_dispatcher().invoke_handler(call.call));
  Streamed out;
  if (call.future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    out.answer = std::unexpected(std::string("no answer"));
    return out;
  }
  out.answer = call.future.get();
  std::lock_guard lock(page->mutex);
  for (const auto& envelope : page->envelopes) {
    if (envelope.contains("message")) out.chunks.push_back(envelope.at("message").dump());
  }
  return out;
}

class ChatCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ai::with_ai_settings([](ai::AiSettings& settings) { settings = ai::default_ai_settings(); }));
  }
  ProviderServer server;
  ScopedEnv anthropic{"MORVANTIX_ANTHROPIC_URL", server.origin()};
  ScopedEnv openai{"MORVANTIX_OPENAI_URL", server.origin()};
  TempFolder data;
  ScopedEnv data_home{"XDG_DATA_HOME", data.path().string()};
};

}  // namespace morvantix::app::testing
