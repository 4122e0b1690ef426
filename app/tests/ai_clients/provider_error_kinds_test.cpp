// The kind each provider failure carries beside its text: one table of replies run through every
// remote provider's client entry (the plain turn and the streamed one) and the Ollama client, the
// refusals of the builders and of the privacy rule, and the local engine's own failures. The texts
// themselves are the client tests'.
#include <gtest/gtest.h>

#include <chrono>

#include "app/ai/providers/engine_chat.hpp"
#include "app/ai/providers/local.hpp"
#include "app/ai/providers/provider_clients.hpp"
#include "app/tests/ai_clients/client_fixture.hpp"
#include "test_support/local_http_server.hpp"

namespace morvantix::ai::testing {
namespace {

using morvantix::testing::LocalHttpServer;
using enum ProviderErrorKind;

// Answers every request with `status` and `body`; with `stall`, sends the head and then nothing.
LocalHttpServer fixed_server(int status, std::string body, bool stall = false) {
  return LocalHttpServer([=](httplib::Server& s) {
    const auto handler = [=](const httplib::Request&, httplib::Response& response) {
      response.status = status;
      if (!stall) {
        response.set_content(body, "application/json");
        return;
      }
      response.set_chunked_content_provider("application/json", [](std::size_t, httplib::DataSink&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return false;
      });
    };
    s.Get(".*", handler);
    s.Post(".*", handler);
  });
}

ProviderConfig entry_for(ProviderType type, const std::string& origin) {
  ProviderConfig entry;
  entry.provider_type = type;
  entry.enabled = true;
  entry.model = "test-model";
  entry.api_key = SecretString("sk-test");
  entry.access_key_id = SecretString("AKIATEST");
  entry.secret_access_key = SecretString("secret");
  if (type == ProviderType::Managed) entry.endpoint = origin;
  return entry;
}

std::string kind_of(const ProviderError& error) { return std::string(json_name(error.kind)); }

struct ReplyCase {
  const char* what;
  int status;
  std::string body;
  ProviderErrorKind kind;
  bool stall = false;
};

const std::vector<ReplyCase>& reply_cases() {
  static const std::vector<ReplyCase> cases = {
      {"a refused key", 401, R"({"error": "invalid key"})", Refused},
      {"a bad request", 400, R"({"error": "no"})", Refused},
      {"the rate limit", 429, "slow down", Limit},
      {"a body too large for the service", 413, "", Limit},
      {"a server failure", 500, "", Refused},
      {"a reply that is not JSON", 200, "{not json", Format},
      {"a reply of another shape", 200, "{}", Format},
      {"a reply that stalls after its head", 200, "", Limit, true},
  };
  return cases;
}

constexpr std::array<ProviderType, 4> kRemote = {ProviderType::Claude, ProviderType::OpenAI, ProviderType::Bedrock,
                                                 ProviderType::Managed};

TEST(ProviderErrorKinds, EveryRemoteTurnFailsWithTheKindOfWhatCame) {
  for (const auto& c : reply_cases()) {
    auto server = fixed_server(c.status, c.body, c.stall);
    ScopedEnv anthropic("MORVANTIX_ANTHROPIC_URL", server.origin());
    ScopedEnv openai("MORVANTIX_OPENAI_URL", server.origin());
    ScopedEnv bedrock("MORVANTIX_BEDROCK_URL", server.origin());
    for (ProviderType type : kRemote) {
      auto reply = provider_client(type).turn(entry_for(type, server.origin()), question("q"), quick_options());
      ASSERT_FALSE(reply) << json_name(type) << ", " << c.what;
      EXPECT_EQ(kind_of(reply.error()), json_name(c.kind))
          << json_name(type) << ", " << c.what << ": " << reply.error();
    }
    local::OllamaClient ollama{server.origin(), "test-model", platform::HttpClient(quick_options())};
    auto reply = local::ollama_chat_with_tools(ollama, question("q"));
    ASSERT_FALSE(reply) << "ollama, " << c.what;
    EXPECT_EQ(kind_of(reply.error()), json_name(c.kind)) << "ollama, " << c.what << ": " << reply.error();
  }
}

TEST(ProviderErrorKinds, AStreamedTurnRefusedOrUnanswered) {
  const ChunkChannel page = [](const json::OrderedJson&) -> std::expected<void, std::string> { return {}; };
  for (const auto& c : reply_cases()) {
    if (c.status == 200) continue;  // a 2xx body that is no event stream ends early, not as a failure
    auto server = fixed_server(c.status, c.body);
    ScopedEnv anthropic("MORVANTIX_ANTHROPIC_URL", server.origin());
    ScopedEnv openai("MORVANTIX_OPENAI_URL", server.origin());
    ScopedEnv bedrock("MORVANTIX_BEDROCK_URL", server.origin());
    for (ProviderType type : kRemote) {
      auto streamed = provider_client(type).stream(entry_for(type, server.origin()), question("q"), page);
      ASSERT_FALSE(streamed) << json_name(type) << ", " << c.what;
      EXPECT_EQ(kind_of(streamed.error()), json_name(c.kind)) << json_name(type) << ", " << c.what;
    }
  }
  const std::string closed = closed_origin();
  ScopedEnv anthropic("MORVANTIX_ANTHROPIC_URL", closed);
  ScopedEnv openai("MORVANTIX_OPENAI_URL", closed);
  ScopedEnv bedrock("MORVANTIX_BEDROCK_URL", closed);
  for (ProviderType type : kRemote) {
    auto turn = provider_client(type).turn(entry_for(type, closed), question("q"), quick_options());
    ASSERT_FALSE(turn);
    EXPECT_EQ(kind_of(turn.error()), "network") << json_name(type) << ": " << turn.error();
    auto streamed = provider_client(type).stream(entry_for(type, closed), question("q"), page);
    ASSERT_FALSE(streamed);
    EXPECT_EQ(kind_of(streamed.error()), "network") << json_name(type) << ": " << streamed.error();
  }
}

// A page that is gone ends a stream as a network failure, whatever the provider sent.
TEST(ProviderErrorKinds, APageThatCannotBeReachedIsANetworkFailure) {
  auto server = fixed_server(200, R"({"content": "hi", "tool_calls": [], "finish_reason": "stop", "usage": null})");
  const ChunkChannel gone = [](const json::OrderedJson&) -> std::expected<void, std::string> {
    return std::unexpected(std::string("the page is gone"));
  };
  auto streamed = provider_client(ProviderType::Managed)
                      .stream(entry_for(ProviderType::Managed, server.origin()), question("q"), gone);
  ASSERT_FALSE(streamed);
  EXPECT_EQ(streamed.error().text, "Channel send error: the page is gone");
  EXPECT_EQ(kind_of(streamed.error()), "network");
}

TEST(ProviderErrorKinds, TurnsRefusedBeforeSendingAndByThePrivacyMode) {
  ProviderConfig keyless;
  EXPECT_EQ(kind_of(claude_client_from_config(keyless).error()), "refused");
  EXPECT_EQ(kind_of(openai_client_from_config(keyless).error()), "refused");
  EXPECT_EQ(kind_of(bedrock_client_from_config(keyless).error()), "refused");
  keyless.endpoint = "http://ai.example.org";
  EXPECT_EQ(kind_of(managed_client_from_config(keyless).error()), "refused");
  for (const ProviderRecord& record : provider_records()) {
    for (PrivacyMode mode : kPrivacyModes) {
      if (auto permitted = privacy_permits(mode, record.type); !permitted) {
        EXPECT_EQ(kind_of(permitted.error()), "privacy") << record.json_name << " " << json_name(mode);
      }
    }
  }
}

TEST(ProviderErrorKinds, TheLocalEngineSaysWhichLimitOrReadingFailed) {
  struct Case {
    std::uint16_t status;
    std::string body;
    ProviderErrorKind kind;
  };
  for (const auto& c :
       {Case{500, "Failed to parse tool call", Format},
        Case{400, R"({"error": {"type": "exceed_context_size_error", "n_prompt_tokens": 9, "n_ctx": 8}})", Limit},
        Case{500, "the request exceeds the available context size", Limit}, Case{503, "busy", Refused}}) {
    const ProviderError failure = llama_server::engine_failure(c.status, c.body);
    EXPECT_EQ(kind_of(failure), json_name(c.kind)) << c.body;
    EXPECT_EQ(failure.text, llama_server::engine_error_text(c.status, c.body));
  }
}

}  // namespace
}  // namespace morvantix::ai::testing
