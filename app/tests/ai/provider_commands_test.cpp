#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/ai/engine/llama_server.hpp"
#include "app/tests/ai/ai_fixture.hpp"
#include "test_support/local_http_server.hpp"
#include "test_support/provider_server.hpp"

namespace morvantix::app::testing {
namespace {

using morvantix::testing::LocalHttpServer;
using morvantix::testing::ProviderServer;
using morvantix::testing::ScriptedReply;

Json as_json(const OrderedJson& value) { return Json::parse(value.dump()); }

// A model-list service that answers every path with `status` and `body`.
LocalHttpServer model_list_server(int status, std::string body) {
  return LocalHttpServer([status, body](httplib::Server& s) {
    s.Get(".*", [status, body](const httplib::Request&, httplib::Response& response) {
      response.status = status;
      response.set_content(body, "application/json");
    });
  });
}

// An address on this machine where nothing listens.
std::string closed_origin() {
  LocalHttpServer gone([](httplib::Server&) {});
  return gone.origin();
}

class ProviderCommandsTest : public AiSettingsTest {
 protected:
  void set_privacy(const char* mode) {
    auto settings = as_json(set_credential("local", "api_key", std::nullopt));
    settings["privacy_mode"] = mode;
    save(settings);
  }
  void edit_entry(const char* type, const Json& fields) {
    auto settings = as_json(set_credential("local", "api_key", std::nullopt));
    for (auto& entry : settings["providers"]) {
      if (entry["provider_type"] == type) entry.update(fields);
    }
    save(settings);
  }
};

TEST_F(ProviderCommandsTest, AnthropicModelsComeBackInTheReplyOrder) {
  auto server = model_list_server(200, R"({"data": [{"id": "claude-b", "type": "model"}, {"id": "claude-a"},
                                                    {"id": "claude-b"}], "has_more": true, "last_id": "x"})");
  ScopedEnv origin("MORVANTIX_ANTHROPIC_URL", server.origin());
  set_credential("claude", "api_key", "sk-ant-list");
  edit_entry("claude", {{"enabled", false}});  // a disabled entry with a key is listed all the same
  EXPECT_EQ(answer_of("ai_list_remote_models", {{"providerType", "claude"}}),
            OrderedJson::parse(R"(["claude-b", "claude-a", "claude-b"])"));
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/v1/models?limit=1000");
  EXPECT_EQ(seen[0].header("x-api-key"), "sk-ant-list");
  EXPECT_EQ(seen[0].header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(seen[0].header("authorization"), "");
}

TEST_F(ProviderCommandsTest, OpenAIModelsAreFilteredAndSorted) {
  auto server = model_list_server(200, R"({"object": "list", "data": [{"id": "gpt-4o"}, {"id": "chatgpt-4o-latest"},
      {"id": "whisper-1"}, {"id": "o3"}, {"id": "gpt-5.5"}, {"id": "o4-mini"}, {"id": "gpt-5"}]})");
  ScopedEnv origin("MORVANTIX_OPENAI_URL", server.origin());
  set_credential("openai", "api_key", "sk-oai-list");
  EXPECT_EQ(answer_of("ai_list_remote_models", {{"providerType", "openai"}}),
            OrderedJson::parse(R"(["o4-mini", "o3", "gpt-5.5", "gpt-5", "gpt-4o", "chatgpt-4o-latest"])"));
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/v1/models");
  EXPECT_EQ(seen[0].header("authorization"), "Bearer sk-oai-list");
}

TEST_F(ProviderCommandsTest, ModelListFailuresNameTheProviderStatusAndAtMostTwoKilobytesOfBody) {
  set_credential("claude", "api_key", "sk-ant");
  set_credential("openai", "api_key", "sk-oai");
  const std::string long_body = std::string(3000, 'e');
  struct Case {
    const char* provider;
    int status;
    std::string body;
    std::string message;
  };
  for (const auto& tc : std::vector<Case>{
           {"claude", 401, R"({"error":"invalid x-api-key"})",
            R"(Claude models error (401 Unauthorized): {"error":"invalid x-api-key"})"},
           {"openai", 500, "", "OpenAI models error (500 Internal Server Error): "},
           {"openai", 599, "odd", "OpenAI models error (599 <unknown status code>): odd"},
           {"claude", 503, long_body,
            "Claude models error (503 Service Unavailable): " + std::string(2048, 'e') + "… (952 more bytes)"},
           {"claude", 200, R"({"models": []})",
            "Failed to parse Claude models response: error decoding response "
            "body: missing field `data`"},
           {"openai", 200, R"({"data": [{"name": "gpt-5"}]})",
            "Failed to parse OpenAI models response: error "
            "decoding response body: missing field `id`"},
           {"claude", 200, R"({"data": []} {})", "Failed to parse Claude models response: error decoding response"},
       }) {
    auto server = model_list_server(tc.status, tc.body);
    ScopedEnv anthropic("MORVANTIX_ANTHROPIC_URL", server.origin());
    ScopedEnv openai("MORVANTIX_OPENAI_URL", server.origin());
    const std::string failure = failure_of("ai_list_remote_models", {{"providerType", tc.provider}});
    EXPECT_TRUE(failure.starts_with(tc.message)) << failure;
    EXPECT_EQ(failure.find("sk-"), std::string::npos) << failure;
  }
  ScopedEnv anthropic("MORVANTIX_ANTHROPIC_URL", closed_origin());
  EXPECT_TRUE(failure_of("ai_list_remote_models", {{"providerType", "claude"}})
                  .starts_with("Claude models request failed: error sending request"));
  ScopedEnv plain("MORVANTIX_ANTHROPIC_URL", "http://models.example.org");
  EXPECT_TRUE(failure_of("ai_list_remote_models", {{"providerType", "claude"}})
                  .starts_with("Claude models request failed: MORVANTIX_ANTHROPIC_URL is set to "
                               "http://models.example.org, a plain http address of another machine"));
}

TEST_F(ProviderCommandsTest, ModelListsAreRefusedBeforeAnyRequestWhereTheyCannotBeMade) {
  auto server = model_list_server(200, R"({"data": []})");
  ScopedEnv anthropic("MORVANTIX_ANTHROPIC_URL", server.origin());
  ScopedEnv openai("MORVANTIX_OPENAI_URL", server.origin());
  for (const char* type : {"bedrock", "local", "managed"}) {
    EXPECT_EQ(failure_of("ai_list_remote_models", {{"providerType", type}}),
              "Live model listing is only supported for Claude and OpenAI");
  }
  EXPECT_EQ(failure_of("ai_list_remote_models", {{"providerType", "claude"}}), "Claude API key not configured");
  EXPECT_EQ(failure_of("ai_list_remote_models", {{"providerType", "openai"}}), "OpenAI API key not configured");
  set_credential("claude", "api_key", "sk-ant");
  set_privacy("enhanced");
  EXPECT_EQ(failure_of("ai_list_remote_models", {{"providerType", "claude"}}),
            "Privacy mode is set to Enhanced, which does not permit Anthropic Claude. Choose a local model, or change "
            "the privacy mode in AI settings.");
  auto settings = as_json(load());
  settings["providers"].erase(2);
  save(settings);
  EXPECT_EQ(failure_of("ai_list_remote_models", {{"providerType", "bedrock"}}), "Provider Bedrock not configured");
  EXPECT_EQ(failure_of("ai_list_remote_models", {{"providerType", "gemini"}}),
            "invalid args `providerType` for command `ai_list_remote_models`: unknown variant `gemini`, expected one "
            "of `claude`, `openai`, `bedrock`, `local`, `managed`");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ProviderCommandsTest, AConnectionTestStopsAtTheFirstStepThatFails) {
  ScopedEnv anthropic("MORVANTIX_ANTHROPIC_URL", closed_origin());
  ScopedEnv openai("MORVANTIX_OPENAI_URL", closed_origin());
  const auto refusal = [](const char* mode, const char* provider) {
    return fmt::format(
        "Privacy mode is set to {}, which does not permit {}. Choose a local model, or change the "
        "privacy mode in AI settings.",
        mode, provider);
  };
  struct Case {
    const char* privacy;
    const char* provider;
    std::string failure;
  };
  for (const auto& tc : std::vector<Case>{
           {"standard", "claude", "Claude API key not configured"},
           {"standard", "openai", "OpenAI API key not configured"},
           {"standard", "bedrock", "AWS Access Key ID not configured"},
           {"standard", "local", "No local model selected. Choose one under Built-in or Ollama, then test again."},
           {"enhanced", "claude", refusal("Enhanced", "Anthropic Claude")},
           {"enhanced", "openai", refusal("Enhanced", "OpenAI")},
           {"enhanced", "bedrock", "AWS Access Key ID not configured"},
           {"strict", "bedrock", refusal("Strict / Air-Gapped", "AWS Bedrock")},
           {"strict", "managed", refusal("Strict / Air-Gapped", "Morvantix AI")},
           {"strict", "local", "No local model selected. Choose one under Built-in or Ollama, then test again."},
       }) {
    set_privacy(tc.privacy);
    EXPECT_EQ(failure_of("ai_test_provider", {{"providerType", tc.provider}}), tc.failure)
        << tc.privacy << " " << tc.provider;
  }

  set_privacy("standard");
  set_credential("bedrock", "access_key_id", "AKID");
  EXPECT_EQ(failure_of("ai_test_provider", {{"providerType", "bedrock"}}), "AWS Secret Access Key not configured");
  set_credential("bedrock", "secret_access_key", "secret");
  EXPECT_EQ(failure_of("ai_test_provider", {{"providerType", "bedrock"}}),
            "No Bedrock model configured — set a model id or inference profile ARN");

  edit_entry("managed", {{"endpoint", "http://ai.example.org/v1/ai"}});
  EXPECT_EQ(failure_of("ai_test_provider", {{"providerType", "managed"}}),
            "The Morvantix AI endpoint http://ai.example.org/v1/ai is not an https address. The hosted service is "
            "reached only over https (plain http only on this machine); correct the endpoint in AI settings.");

  edit_entry("local", {{"model", "/models/gone.gguf"}});
  EXPECT_EQ(failure_of("ai_test_provider", {{"providerType", "local"}}),
            "The selected built-in model file is missing: /models/gone.gguf. It may have been deleted or moved. "
            "Download it again or choose another model in AI Settings.");
  edit_entry("local", {{"model", "llama3.1:8b"}, {"endpoint", "http://192.168.1.5:11434"}});
  set_privacy("strict");
  EXPECT_EQ(failure_of("ai_test_provider", {{"providerType", "local"}}),
            "Privacy mode is Strict / Air-Gapped, and the local AI endpoint http://192.168.1.5:11434 is not on this "
            "machine, so this request would leave it. Use the built-in engine or an Ollama on localhost, or change the "
            "privacy mode in AI settings.");

  // No entry of the type: the lookup comes before the privacy mode.
  auto settings = as_json(load());
  settings["providers"].erase(2);
  save(settings);
  EXPECT_EQ(failure_of("ai_test_provider", {{"providerType", "bedrock"}}), "Provider Bedrock not configured");
}

TEST_F(ProviderCommandsTest, AConnectionTestThatPassesEveryCheckReachesTheProviderAndChangesNothing) {
  ScopedEnv anthropic("MORVANTIX_ANTHROPIC_URL", closed_origin());
  set_credential("claude", "api_key", "sk-ant");
  auto settings = as_json(load());
  settings["active_provider"] = "claude";
  settings["total_input_tokens"] = 11;
  for (auto& entry : settings["providers"]) {
    if (entry["provider_type"] == "claude") entry["enabled"] = false;  // tested all the same
  }
  save(settings);
  const std::string file = settings_text();
  const std::string failure = failure_of("ai_test_provider", {{"providerType", "claude"}});
  EXPECT_TRUE(failure.starts_with("Claude API request failed: ")) << failure;
  EXPECT_EQ(failure.find("sk-ant"), std::string::npos);
  EXPECT_EQ(settings_text(), file);
  EXPECT_EQ(stored_accounts(), std::vector<std::string>{"claude.api_key"});
  const auto after = as_json(set_credential("local", "api_key", std::nullopt));
  EXPECT_EQ(after["active_provider"], "claude");
  EXPECT_EQ(after["total_input_tokens"], 11);
  EXPECT_EQ(provider_in(after, "claude")["enabled"], false);
}

Json openai_reply(const char* content) {
  return Json{{"choices", Json::array({Json{{"message", {{"role", "assistant"}, {"content", content}}},
                                            {"finish_reason", "stop"}}})}};
}

TEST_F(ProviderCommandsTest, AConnectionTestSendsOneShortTurnAndAnswersWithTheTrimmedReply) {
  ProviderServer server;
  ScopedEnv anthropic("MORVANTIX_ANTHROPIC_URL", server.origin());
  ScopedEnv openai("MORVANTIX_OPENAI_URL", server.origin());
  ScopedEnv bedrock("MORVANTIX_BEDROCK_URL", server.origin());
  server.reply_json("POST", "/v1/messages", Json::parse(R"({"content": [{"type": "text", "text": "  Connected.\n"}],
      "stop_reason": "end_turn", "usage": {"input_tokens": 14, "output_tokens": 3}})"));
  server.reply_json("POST", "/v1/chat/completions", openai_reply("connected"));
  server.reply_json("POST", "/model/anthropic.claude-haiku%3A1/converse",
                    Json::parse(R"({"output": {"message": {"content": [{"text": "connected"}]}}})"));
  server.reply_json("POST", "/v1/ai/chat",
                    Json::parse(R"({"content": "connected", "tool_calls": [], "finish_reason": "stop"})"));

  set_credential("claude", "api_key", "sk-ant-test");
  set_credential("openai", "api_key", "sk-oai-test");
  set_credential("bedrock", "access_key_id", "AKIDTEST");
  set_credential("bedrock", "secret_access_key", "bedrock-secret");
  set_credential("managed", "api_key", "mk-test");
  edit_entry("bedrock", {{"model", "anthropic.claude-haiku:1"}, {"region", "eu-west-1"}});
  edit_entry("managed", {{"endpoint", server.origin() + "/v1/ai"}});
  const std::string file = settings_text();

  struct Case {
    const char* provider;
    const char* answer;
    const char* path;
  };
  for (const auto& c :
       std::vector<Case>{{"claude", "Claude connected: Connected.", "/v1/messages"},
                         {"openai", "OpenAI connected: connected", "/v1/chat/completions"},
                         {"bedrock", "Bedrock connected: connected", "/model/anthropic.claude-haiku%3A1/converse"},
                         {"managed", "Morvantix AI connected: connected", "/v1/ai/chat"}}) {
    EXPECT_EQ(answer_of("ai_test_provider", {{"providerType", c.provider}}), c.answer);
    EXPECT_EQ(server.requests().back().target, c.path);
  }
  const auto bodies = server.request_bodies();
  ASSERT_EQ(bodies.size(), 4u);
  EXPECT_EQ(bodies[0].at("messages"), Json::parse(R"([{"role": "user", "content": "Say 'connected' in one word."}])"));
  EXPECT_FALSE(bodies[0].contains("system"));
  EXPECT_FALSE(bodies[0].contains("tools"));
  EXPECT_EQ(bodies[1].at("messages"), Json::parse(R"([{"role": "user", "content": "Say 'connected' in one word."}])"));
  EXPECT_EQ(bodies[3].at("system_prompt"), nullptr);
  EXPECT_EQ(bodies[3].at("tools"), Json::array());
  const auto seen = server.requests();
  EXPECT_EQ(seen[0].header("x-api-key"), "sk-ant-test");
  EXPECT_EQ(seen[1].header("authorization"), "Bearer sk-oai-test");
  EXPECT_TRUE(seen[2].header("authorization").starts_with("AWS4-HMAC-SHA256 Credential=AKIDTEST/"));
  EXPECT_NE(seen[2].header("authorization").find("/eu-west-1/bedrock/aws4_request"), std::string::npos);
  EXPECT_EQ(seen[3].header("authorization"), "Bearer mk-test");
  // The test changes nothing: no usage is added, the file stays as it was.
  EXPECT_EQ(settings_text(), file);
  EXPECT_EQ(as_json(load())["total_input_tokens"], 0);

  // A failure of the provider is the answer, unchanged.
  ProviderServer refusing;
  ScopedEnv refused("MORVANTIX_ANTHROPIC_URL", refusing.origin());
  refusing.reply("POST", "/v1/messages", ScriptedReply::text(R"({"error":"bad key"})", 401));
  EXPECT_EQ(failure_of("ai_test_provider", {{"providerType", "claude"}}),
            R"(Claude API error (401 Unauthorized): {"error":"bad key"})");
}

TEST_F(ProviderCommandsTest, TheLocalProviderIsTestedThroughOllamaOrTheBuiltInEngine) {
  ProviderServer ollama;
  ollama.reply_json("GET", "/api/tags", Json::parse(R"({"models": []})"));
  ollama.reply_json("POST", "/v1/chat/completions", openai_reply(" connected "));
  edit_entry("local", {{"model", "qwen2.5:14b"}, {"endpoint", ollama.origin()}});
  EXPECT_EQ(answer_of("ai_test_provider", {{"providerType", "local"}}), "Ollama connected: connected");
  ASSERT_EQ(ollama.requests().size(), 2u);
  EXPECT_EQ(ollama.request_bodies()[1].at("model"), "qwen2.5:14b");

  // A GGUF file with an engine: the engine's own code (stood in for here) serves it.
  TempFolder models;
  const std::string model = (models.path() / "model.gguf").string();
  std::ofstream(model) << "GGUF";
  ProviderServer engine_server;
  engine_server.reply_json("POST", "/v1/chat/completions", openai_reply("connected"));
  auto engine = std::make_shared<ai::llama_server::RunningEngine>();
  engine->port = static_cast<std::uint16_t>(engine_server.port());
  ai::llama_server::EngineControl control;
  control.find_engine_binary = [] { return std::filesystem::path("/opt/llama-server"); };
  control.ensure_engine_for_model = [engine](const std::filesystem::path&, std::int32_t) {
    auto guard = ai::llama_server::engine_state_lock();
    ai::llama_server::engine_state().running = engine;
    return std::expected<void, std::string>();
  };
  ai::llama_server::install_engine_control(control);
  edit_entry("local", {{"model", model}});
  EXPECT_EQ(answer_of("ai_test_provider", {{"providerType", "local"}}), "Built-in engine connected: connected");
  EXPECT_EQ(answer_of("ai_local_backend", Json::object()), "builtin");
  ai::llama_server::install_engine_control({});
  {
    auto guard = ai::llama_server::engine_state_lock();
    ai::llama_server::engine_state().running.reset();
  }
  EXPECT_EQ(
      failure_of("ai_test_provider", {{"providerType", "local"}}),
      "GGUF model selected but llama-server is not installed. Download it from the Local AI settings, or switch to "
      "Ollama mode.");
}

TEST_F(ProviderCommandsTest, ThePageIsWarnedAboutAPlainHttpOllamaOnAnotherMachine) {
  const std::string warning =
      "The Ollama endpoint http://192.168.1.5:11434 is a plain http address of another machine: conversations sent to "
      "it cross the network unencrypted. Use an https address, or an Ollama on this machine.";
  EXPECT_FALSE(load().contains("warnings"));
  edit_entry("local", {{"endpoint", "http://192.168.1.5:11434"}});
  EXPECT_EQ(load()["warnings"], OrderedJson::array({warning}));
  EXPECT_EQ(set_credential("claude", "api_key", "sk-ant")["warnings"], OrderedJson::array({warning}));
  set_privacy("strict");  // refused at every turn instead
  EXPECT_FALSE(load().contains("warnings"));
  set_privacy("standard");
  edit_entry("local", {{"endpoint", "https://ollama.lab.example"}});
  EXPECT_FALSE(load().contains("warnings"));
}

TEST_F(ProviderCommandsTest, TheLocalBackendIsReadFromTheFirstLocalEntry) {
  EXPECT_EQ(answer_of("ai_local_backend", Json::object()), "unset");
  edit_entry("local", {{"model", "llama3.1:8b"}});
  EXPECT_EQ(answer_of("ai_local_backend", Json::object()), "ollama");
  auto settings = as_json(load());
  settings["providers"].push_back({{"provider_type", "local"}, {"enabled", true}, {"model", ""}});
  save(settings);
  EXPECT_EQ(answer_of("ai_local_backend", Json::object()), "ollama");
  settings["providers"].erase(3);
  save(settings);
  EXPECT_EQ(answer_of("ai_local_backend", Json::object()), "unset");
  settings["providers"].erase(settings["providers"].size() - 1);
  save(settings);
  EXPECT_EQ(answer_of("ai_local_backend", Json::object()), "unset");
}

}  // namespace
}  // namespace morvantix::app::testing
