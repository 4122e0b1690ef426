// A provider's reply that holds more values than any reply needs is refused before its tree grows
// large: a tool call whose input lists a million empty objects (3 MB), and one that fills the whole
// body a reply may have with them (whose trees took some 280 MB,
// and would take gigabytes). The memory
// is measured in a child process, as the rise of its peak resident set over what it held before
// the turn.

#include <gtest/gtest.h>

#include <string>

#include "app/ai/providers/claude.hpp"
#include "app/platform/http_client.hpp"
#include "app/tests/ai_clients/client_fixture.hpp"
#include "test_support/peak_memory.hpp"

namespace morvantix::ai::testing {
namespace {

// A Claude reply of one tool call whose input lists `count` empty objects.
std::string empty_objects_reply(std::size_t count) {
  std::string body = R"({"content": [{"type": "tool_use", "id": "t1", "name": "create_gate", "input": {"gates": [)";
  body.reserve(body.size() + 3 * count + 100);
  for (std::size_t i = 0; i < count; ++i) body += i ? ",{}" : "{}";
  return body + R"(]}}], "stop_reason": "tool_use", "usage": {"input_tokens": 1, "output_tokens": 1}})";
}

TEST(ReplyMemory, AReplyOfEmptyObjectsIsRefusedBeforeItsTreeGrowsLarge) {
  if (morvantix::testing::kSanitizerAllocator) GTEST_SKIP() << "the sanitizer's allocator measures itself";
  struct Case {
    const char* what;
    std::size_t objects;
    long most_kib;
  };
  const Case cases[] = {
      {"a million empty objects (3 MB)", 1'000'000, 150'000},
      {"as many as the largest reply holds (32 MiB)", ((std::size_t{32} << 20) - 200) / 3, 250'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProviderServer server;
    ScopedEnv origin("MORVANTIX_ANTHROPIC_URL", server.origin());
    server.reply("POST", "/v1/messages", ScriptedReply::text(empty_objects_reply(c.objects), 200, "application/json"));
    const ClaudeClient client{SecretString("sk-ant-test"), "claude-test", platform::HttpClient(quick_options())};
    // The child's address space is held to 4 GiB more than it starts with.
    const auto measured = morvantix::testing::peak_rise_in_child(
        [&] {
          const auto reply = claude::chat_with_tools(client, question("Gate everything."));
          return !reply && reply.error().kind == ProviderErrorKind::Format &&
                 reply.error().text.find(json::value_limit_message(platform::kMaxReplyValues)) != std::string::npos;
        },
        4L << 20);
    ASSERT_TRUE(measured);
    EXPECT_TRUE(measured->result) << "the reply is refused for its values";
    EXPECT_GE(measured->rise_kib, 0);
    EXPECT_LT(measured->rise_kib, c.most_kib);
  }
}

}  // namespace
}  // namespace morvantix::ai::testing
