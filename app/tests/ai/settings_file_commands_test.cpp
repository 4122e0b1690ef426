#include <gtest/gtest.h>

#include "app/ai/settings/settings.hpp"
#include "app/platform/bridge.hpp"
#include "app/platform/secret_store.hpp"
#include "app/tests/ai/ai_fixture.hpp"

namespace morvantix::app::testing {
namespace {

constexpr const char* kLegacyFile = R"({
  "active_provider": "claude",
  "privacy_mode": "standard",
  "providers": [
    {"provider_type": "claude", "enabled": true, "api_key": "sk-ant-legacy", "model": "claude-model"},
    {"provider_type": "bedrock", "enabled": true, "access_key_id": "AKIDLEGACY", "secret_access_key": "wJalrLEGACY",
     "session_token": "", "region": "eu-west-1", "model": "anthropic.model"}
  ],
  "session_only_keys": SESSION_ONLY
})";

std::string legacy_file(bool session_only) {
  std::string text = kLegacyFile;
  text.replace(text.find("SESSION_ONLY"), 12, session_only ? "true" : "false");
  return text;
}

TEST_F(AiSettingsTest, LoadingMovesPlainTextSecretsOutOfTheFileIntoTheStore) {
  write_settings(legacy_file(false));
  ::testing::internal::CaptureStderr();
  const auto answer = load();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("Migrated AI credentials out of ai_settings.json into Secret Service (Login collection)."),
            std::string::npos)
      << printed;
  EXPECT_EQ(printed.find("LEGACY"), std::string::npos) << printed;

  EXPECT_EQ(stored_accounts(),
            (std::vector<std::string>{"bedrock.access_key_id", "bedrock.secret_access_key", "claude.api_key"}));
  EXPECT_EQ(stored_secret("claude.api_key"), "sk-ant-legacy");
  EXPECT_EQ(stored_secret("bedrock.secret_access_key"), "wJalrLEGACY");
  const std::string file = settings_text();
  EXPECT_EQ(file.find("legacy"), std::string::npos) << file;
  EXPECT_EQ(file.find("LEGACY"), std::string::npos) << file;
  EXPECT_EQ(file.find("\"api_key\""), std::string::npos) << file;
  EXPECT_EQ(provider_in(as_json(OrderedJson::parse(file)), "claude")["has_api_key"], true);
  EXPECT_FALSE(answer.contains("warnings"));
  EXPECT_EQ(answer["active_provider"], "claude");
  EXPECT_EQ(provider_in(answer, "claude")["has_api_key"], true);
  EXPECT_EQ(provider_in(answer, "claude")["model"], "claude-model");
  EXPECT_EQ(provider_in(answer, "bedrock")["has_secret_access_key"], true);
  EXPECT_EQ(provider_in(answer, "bedrock")["has_session_token"], false);

  // The next load finds no secret in the file and reads them from the store.
  EXPECT_EQ(load(), answer);
}

TEST_F(AiSettingsTest, WithSessionOnlyKeysAFileSecretIsDroppedNotStored) {
  write_settings(legacy_file(true));
  const auto answer = load();
  EXPECT_TRUE(stored_accounts().empty());
  EXPECT_TRUE(answer["active_provider"].is_null());
  for (const auto& entry : answer["providers"]) {
    EXPECT_EQ(entry["enabled"], false);
    EXPECT_EQ(entry["has_api_key"], false);
    EXPECT_EQ(entry["has_secret_access_key"], false);
  }
  EXPECT_TRUE(provider_in(answer, "claude")["model"].is_null());
  EXPECT_EQ(Json::parse(settings_text()), as_json(answer));
}

TEST_F(AiSettingsTest, LoadingClearsRetiredAndKeylessModelsAndBlankStoredKeys) {
  ASSERT_TRUE(
      platform::secret_store::write("com.morvantix.fcs", "openai.api_key", "blank", platform::SecretString("   ")));
  write_settings(R"({"privacy_mode": "standard", "providers": [
    {"provider_type": "bedrock", "enabled": true, "model": "anthropic.claude-3-5-sonnet-20241022-v2:0"},
    {"provider_type": "bedrock", "enabled": true, "model": "anthropic.claude-3-5-sonnet-20241022-v2:0 "},
    {"provider_type": "openai", "enabled": true, "model": "anthropic.claude-3-5-sonnet-20241022-v2:0"},
    {"provider_type": "claude", "enabled": true, "model": "claude-model"}],
    "total_input_tokens": 7})");
  const std::string file = settings_text();
  const auto answer = load();
  EXPECT_TRUE(answer["providers"][0]["model"].is_null());
  EXPECT_EQ(answer["providers"][1]["model"], "anthropic.claude-3-5-sonnet-20241022-v2:0 ");
  EXPECT_TRUE(answer["providers"][2]["model"].is_null());  // keyless: a blank stored key is no key
  EXPECT_EQ(answer["providers"][2]["has_api_key"], false);
  EXPECT_TRUE(answer["providers"][3]["model"].is_null());
  EXPECT_EQ(answer["total_input_tokens"], 7);
  EXPECT_EQ(settings_text(), file);  // nothing to move: not rewritten
}

TEST_F(AiSettingsTest, TotalsAreHeldAtTheLargestCountAndASaveNeverLowersThem) {
  write_settings(R"({"privacy_mode": "standard", "total_input_tokens": 18446744073709551615,
                     "total_output_tokens": 12})");
  auto answer = load();
  EXPECT_EQ(answer["total_input_tokens"].get<std::uint64_t>(), ai::kMaxTokenCount);
  EXPECT_EQ(answer["total_output_tokens"], 12);
  // The page hands back the totals it was given before usage was counted: the higher ones stay.
  answer["total_input_tokens"] = 3;
  answer["total_output_tokens"] = 40;
  EXPECT_TRUE(save(answer).is_null());
  const auto saved = load();  // read back from the file
  EXPECT_EQ(saved["total_input_tokens"].get<std::uint64_t>(), ai::kMaxTokenCount);
  EXPECT_EQ(saved["total_output_tokens"], 40);
}

TEST_F(AiSettingsTest, SavingKeepsTheSecretsMemoryHoldsAndTakesEverythingElseAsSent) {
  set_credential("claude", "api_key", "sk-ant");
  set_credential("bedrock", "access_key_id", "AKID");
  const Json received = Json::parse(R"({
    "active_provider": "openai", "privacy_mode": "enhanced", "total_input_tokens": 3,
    "providers": [
      {"provider_type": "claude", "enabled": false, "model": "claude-model", "has_api_key": false},
      {"provider_type": "claude", "enabled": true, "model": null},
      {"provider_type": "openai", "enabled": true, "model": "gpt-model", "has_api_key": true}]})");
  EXPECT_TRUE(save(received).is_null());
  const auto answer = load();
  ASSERT_EQ(answer["providers"].size(), 3u);
  EXPECT_EQ(answer["active_provider"], "openai");
  EXPECT_EQ(answer["privacy_mode"], "enhanced");
  EXPECT_EQ(answer["total_input_tokens"], 3);
  EXPECT_EQ(answer["providers"][0]["has_api_key"], true);
  EXPECT_EQ(answer["providers"][0]["enabled"], false);
  EXPECT_EQ(answer["providers"][0]["model"], "claude-model");
  EXPECT_EQ(answer["providers"][1]["has_api_key"], true);
  EXPECT_EQ(answer["providers"][2]["has_api_key"], false);
  EXPECT_EQ(answer["providers"][2]["enabled"], true);      // taken as sent
  EXPECT_TRUE(answer["providers"][2]["model"].is_null());  // but no key backs the model
  // The bedrock entry left out is gone from memory and file; its stored key stays.
  EXPECT_EQ(stored_accounts(), (std::vector<std::string>{"bedrock.access_key_id", "claude.api_key"}));
  EXPECT_EQ(Json::parse(settings_text()), as_json(answer));

  // Without providers: the five default entries, each with what memory holds for its type.
  save(Json::object());
  const auto defaults = load();
  EXPECT_EQ(defaults["providers"].size(), 5u);
  EXPECT_EQ(provider_in(defaults, "claude")["has_api_key"], true);
  EXPECT_EQ(provider_in(defaults, "bedrock")["has_access_key_id"], true);
  EXPECT_TRUE(defaults["active_provider"].is_null());
}

TEST_F(AiSettingsTest, ASettingsArgumentThatCannotBeTakenChangesNothing) {
  set_credential("claude", "api_key", "sk-ant");
  const std::string file = settings_text();
  const std::string prefix = "invalid args `settings` for command `ai_save_settings`: ";
  struct Case {
    Json args;
    std::string message;
  };
  for (const auto& tc : std::vector<Case>{
           {Json{
                {"settings", {{"providers", {{{"provider_type", "openai"}, {"enabled", true}, {"api_key", "sk-x"}}}}}}},
            prefix + "`providers[0].api_key` carries a secret; the settings take no secrets, which are entered one "
                     "at a time with ai_set_credential"},
           {Json{{"settings", {{"total_input_tokens", -1}}}}, prefix + "invalid value: integer `-1`, expected u64"},
           {Json{{"settings", {{"total_output_tokens", 1.5}}}},
            prefix + "invalid type: floating point `1.5`, expected u64"},
           {Json{{"settings", Json::parse(R"([null, "standard", [], false, 0, 0, 0])")}},
            prefix + "invalid length 7, expected fewer elements in array"},
           {Json{{"settings", {{"providers", {{{"provider_type", "claude"}}}}}}}, prefix + "missing field `enabled`"},
           {Json::object(), prefix + "command ai_save_settings missing required key settings"},
       }) {
    EXPECT_EQ(failure_of("ai_save_settings", tc.args), tc.message);
  }
  // A key given twice inside `settings`, as the page's text can carry it, is that argument's error.
  struct Repeat {
    const char* text;
    const char* field;
  };
  for (const Repeat& r : {
           Repeat{R"({"settings": {"privacy_mode": "strict", "privacy_mode": "standard"}})", "privacy_mode"},
           Repeat{R"({"settings": {"providers": [{"provider_type": "claude", "enabled": true, "enabled": false}]}})",
                  "enabled"},
       }) {
    auto parsed = platform::parse_payload(r.text);
    ASSERT_TRUE(parsed) << parsed.error();
    auto call = make_call("ai_save_settings", std::move(parsed->payload));
    call.call.refuse_arguments(std::move(parsed->refused));
    ASSERT_TRUE(program_dispatcher().invoke_handler(call.call));
    ASSERT_EQ(call.future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(expect_failure(call.future.get(), "ai_save_settings"), prefix + "duplicate field `" + r.field + "`");
  }
  EXPECT_EQ(settings_text(), file);
  EXPECT_EQ(provider_in(set_credential("local", "api_key", std::nullopt), "claude")["has_api_key"], true);
}

}  // namespace
}  // namespace morvantix::app::testing
