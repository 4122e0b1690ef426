#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/ai/settings/settings.hpp"
#include "app/tests/ai/ai_fixture.hpp"

namespace morvantix::app::testing {
namespace {

Json as_json(const OrderedJson& value) { return Json::parse(value.dump()); }

TEST_F(AiSettingsTest, ANewMachineAnswersTheDefaultsAndTheStoreIsAvailable) {
  EXPECT_EQ(load().dump(), ai::ai_settings_for_ui(ai::default_ai_settings()).dump());
  EXPECT_FALSE(fs::exists(settings_file()));
  const auto storage = answer_of("ai_credential_storage", Json::object());
  EXPECT_EQ(keys(storage), (std::vector<std::string>{"available", "backend", "detail"}));
  EXPECT_EQ(storage["available"], true);
  EXPECT_TRUE(storage["backend"].get<std::string>().starts_with("Secret Service")) << storage.dump();
  EXPECT_TRUE(storage["detail"].is_null());
  EXPECT_EQ(answer_of("ai_local_backend", Json::object()), "unset");
}

TEST_F(AiSettingsTest, AKeyGoesToItsAccountWhileTheFileAndTheAnswerOnlyFlagIt) {
  const auto answer = set_credential("claude", "api_key", " sk-ant-0001 ");
  EXPECT_EQ(provider_in(answer, "claude")["has_api_key"], true);
  EXPECT_EQ(provider_in(answer, "claude")["enabled"], true);
  EXPECT_EQ(answer.dump().find("sk-ant"), std::string::npos);
  EXPECT_EQ(stored_accounts(), std::vector<std::string>{"claude.api_key"});
  EXPECT_EQ(stored_secret("claude.api_key"), " sk-ant-0001 ");  // kept exactly as entered

  const std::string file = settings_text();
  EXPECT_EQ(file.find("sk-ant"), std::string::npos);
  EXPECT_EQ(Json::parse(file), as_json(answer));
  struct stat info {};
  ASSERT_EQ(::stat(settings_file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The next run reads the key back from the store.
  EXPECT_EQ(provider_in(load(), "claude")["has_api_key"], true);

  // Blank is removal, as null is; removing what was never stored succeeds.
  const auto removed = set_credential("claude", "api_key", "  \t ");
  EXPECT_EQ(provider_in(removed, "claude")["has_api_key"], false);
  EXPECT_EQ(provider_in(removed, "claude")["enabled"], false);
  EXPECT_TRUE(stored_accounts().empty());
  EXPECT_EQ(provider_in(set_credential("openai", "api_key", std::nullopt), "openai")["has_api_key"], false);
}

TEST_F(AiSettingsTest, EnabledFollowsTheSecretsEachProviderNeeds) {
  struct Step {
    const char* type;
    const char* field;
    std::optional<std::string> value;
    const char* flag;
    bool flag_after;
    bool enabled_after;
  };
  for (const auto& step : std::vector<Step>{
           {"bedrock", "access_key_id", "AKIDEXAMPLE", "has_access_key_id", true, false},
           {"bedrock", "secret_access_key", "wJalrXUtnFEMI", "has_secret_access_key", true, true},
           {"bedrock", "session_token", "token", "has_session_token", true, true},
           {"bedrock", "session_token", std::nullopt, "has_session_token", false, true},
           {"claude", "access_key_id", "AKID2", "has_access_key_id", true, false},
           {"managed", "api_key", "mk-1", "has_api_key", true, true},
           {"local", "api_key", std::nullopt, "has_api_key", false, true},
       }) {
    const auto answer = set_credential(step.type, step.field, step.value);
    const auto& entry = provider_in(answer, step.type);
    EXPECT_EQ(entry[step.flag], step.flag_after) << step.type << "." << step.field;
    EXPECT_EQ(entry["enabled"], step.enabled_after) << step.type << "." << step.field;
  }
  EXPECT_EQ(stored_accounts(), (std::vector<std::string>{"bedrock.access_key_id", "bedrock.secret_access_key",
                                                         "claude.access_key_id", "managed.api_key"}));
}

TEST_F(AiSettingsTest, RemovingAnApiKeyDropsTheModelsThatNoKeyBacks) {
  set_credential("claude", "api_key", "sk-ant");
  auto settings = as_json(set_credential("openai", "api_key", "sk-oai"));
  for (auto& entry : settings["providers"]) {
    if (entry["provider_type"] == "claude") entry["model"] = "claude-model";
    if (entry["provider_type"] == "openai") entry["model"] = "gpt-model";
  }
  save(settings);
  auto loaded = load();
  EXPECT_EQ(provider_in(loaded, "claude")["model"], "claude-model");
  EXPECT_EQ(provider_in(loaded, "openai")["model"], "gpt-model");

  const auto answer = set_credential("claude", "api_key", std::nullopt);
  EXPECT_TRUE(provider_in(answer, "claude")["model"].is_null());
  EXPECT_EQ(provider_in(answer, "openai")["model"], "gpt-model");
  EXPECT_EQ(provider_in(answer, "managed")["model"], "claude-sonnet-5-5");
}

TEST_F(AiSettingsTest, AnUnknownFieldOrProviderChangesNothing) {
  set_credential("claude", "api_key", "sk-ant");
  auto settings = as_json(load());
  settings["providers"].erase(4);  // no managed entry
  save(settings);
  const std::string file = settings_text();
  struct Case {
    Json args;
    std::string message;
  };
  for (const auto& tc : std::vector<Case>{
           {credential_args("claude", "API_KEY", "x"), "Unknown credential field: API_KEY"},
           {credential_args("claude", "api_key ", "x"), "Unknown credential field: api_key "},
           {credential_args("managed", "api_key", "x"), "Provider Managed not configured"},
           {credential_args("Claude", "api_key", "x"),
            "invalid args `providerType` for command `ai_set_credential`: unknown variant `Claude`, expected one of "
            "`claude`, `openai`, `bedrock`, `local`, `managed`"},
           {Json{{"providerType", "claude"}, {"field", "api_key"}, {"value", 5}},
            "invalid args `value` for command `ai_set_credential`: invalid type: integer `5`, expected a string"},
           {Json{{"providerType", "claude"}, {"value", "x"}},
            "invalid args `field` for command `ai_set_credential`: command ai_set_credential missing required key "
            "field"},
       }) {
    EXPECT_EQ(failure_of("ai_set_credential", tc.args), tc.message);
  }
  EXPECT_EQ(settings_text(), file);
  EXPECT_EQ(stored_accounts(), std::vector<std::string>{"claude.api_key"});
  EXPECT_EQ(stored_secret("claude.api_key"), "sk-ant");
}

TEST_F(AiSettingsTest, SessionOnlyKeysLiveInMemoryAndMoveIntoTheStoreWhenTurnedOff) {
  set_credential("claude", "api_key", "sk-ant");
  auto settings = as_json(load());
  settings["session_only_keys"] = true;
  save(settings);
  EXPECT_TRUE(stored_accounts().empty());  // turning it on removes what was stored

  const auto answer = set_credential("openai", "api_key", "sk-oai");
  EXPECT_EQ(provider_in(answer, "openai")["has_api_key"], true);
  EXPECT_EQ(provider_in(answer, "claude")["has_api_key"], true);  // still held in memory
  EXPECT_TRUE(stored_accounts().empty());
  EXPECT_EQ(settings_text().find("sk-"), std::string::npos);

  settings = as_json(answer);
  settings["session_only_keys"] = false;
  save(settings);
  EXPECT_EQ(stored_accounts(), (std::vector<std::string>{"claude.api_key", "openai.api_key"}));
  EXPECT_EQ(stored_secret("openai.api_key"), "sk-oai");
  EXPECT_EQ(provider_in(load(), "openai")["has_api_key"], true);
}

TEST_F(AiSettingsTest, ClearingAllKeysForgetsThemInMemoryInTheStoreAndInTheFile) {
  set_credential("claude", "api_key", "sk-ant");
  set_credential("bedrock", "access_key_id", "AKID");
  set_credential("bedrock", "secret_access_key", "secret");
  auto settings = as_json(set_credential("managed", "api_key", "mk"));
  settings["active_provider"] = "claude";
  settings["privacy_mode"] = "enhanced";
  settings["total_input_tokens"] = 120;
  settings["total_output_tokens"] = 45;
  for (auto& entry : settings["providers"]) {
    if (entry["provider_type"] == "claude") entry["model"] = "claude-model";
    if (entry["provider_type"] == "bedrock") entry["model"] = "anthropic.model";
    if (entry["provider_type"] == "local") entry["model"] = "llama3.1:8b";
  }
  save(settings);

  ::testing::internal::CaptureStderr();
  const auto cleared = answer_of("ai_clear_all_keys", Json::object());
  const auto again = answer_of("ai_clear_all_keys", Json::object());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(cleared, again);
  EXPECT_TRUE(cleared["active_provider"].is_null());
  EXPECT_EQ(cleared["privacy_mode"], "enhanced");
  EXPECT_EQ(cleared["total_input_tokens"], 120);
  EXPECT_EQ(cleared["total_output_tokens"], 45);
  EXPECT_EQ(cleared["session_only_keys"], false);
  for (const auto& entry : cleared["providers"]) {
    for (const char* flag :
         {"enabled", "has_api_key", "has_access_key_id", "has_secret_access_key", "has_session_token"}) {
      EXPECT_EQ(entry[flag], false) << entry.dump();
    }
  }
  EXPECT_TRUE(provider_in(cleared, "claude")["model"].is_null());
  EXPECT_TRUE(provider_in(cleared, "openai")["model"].is_null());
  EXPECT_EQ(provider_in(cleared, "bedrock")["model"], "anthropic.model");
  EXPECT_EQ(provider_in(cleared, "bedrock")["region"], "us-east-1");
  EXPECT_EQ(provider_in(cleared, "local")["model"], "llama3.1:8b");
  EXPECT_EQ(provider_in(cleared, "local")["endpoint"], "http://localhost:11434");
  EXPECT_EQ(provider_in(cleared, "managed")["model"], "claude-sonnet-5-5");
  EXPECT_TRUE(stored_accounts().empty());
  EXPECT_EQ(Json::parse(settings_text()), as_json(cleared));
}

}  // namespace
}  // namespace morvantix::app::testing
