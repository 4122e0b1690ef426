#include <gtest/gtest.h>

#include <cstdlib>

#include <fmt/format.h>

#include "app/ai/settings/settings.hpp"
#include "app/tests/ai/ai_fixture.hpp"

namespace morvantix::app::testing {
namespace {

Json as_json(const OrderedJson& value) { return Json::parse(value.dump()); }

const std::string kNoStore =
    "No OS credential store is available on this system (Secret Service). Turn on session-only keys to enter "
    "credentials for this run.";

// Counts the lines of `text` that begin with `prefix`, and checks that each is followed by `rest`.
std::size_t lines_with(const std::string& text, const std::string& prefix, const std::string& rest) {
  std::size_t count = 0;
  std::size_t pos = 0;
  while ((pos = text.find(prefix, pos)) != std::string::npos) {
    const std::size_t end = text.find('\n', pos);
    EXPECT_EQ(text.substr(pos + prefix.size(), end - pos - prefix.size()), rest);
    ++count;
    pos = end;
  }
  return count;
}

class NoStoreTest : public AiSettingsTest {
 protected:
  void SetUp() override {
    ::testing::internal::CaptureStderr();
    AiSettingsTest::SetUp();
    (void)::testing::internal::GetCapturedStderr();
  }
};

TEST_F(NoStoreTest, TheStoreIsReportedMissingAndEveryOperationSaysSo) {
  const auto storage = answer_of("ai_credential_storage", Json::object());
  EXPECT_EQ(storage["available"], false);
  EXPECT_EQ(storage["backend"], "Secret Service");
  const std::string detail = storage["detail"].get<std::string>();
  EXPECT_TRUE(detail.starts_with("Secret Service is not available: ")) << detail;
  EXPECT_TRUE(detail.ends_with(". Turn on session-only keys to enter credentials for this run without storing them."))
      << detail;

  ::testing::internal::CaptureStderr();
  load();
  answer_of("ai_clear_all_keys", Json::object());
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(lines_with(printed, "WARNING: could not read a stored credential: ", kNoStore), 20u) << printed;
  EXPECT_EQ(lines_with(printed, "WARNING: could not remove a stored credential: ", kNoStore), 20u) << printed;
}

TEST_F(NoStoreTest, AKeyThatCannotBeStoredIsKeptForThisRunButNeverWritten) {
  answer_of("ai_clear_all_keys", Json::object());
  const std::string file = settings_text();
  EXPECT_EQ(failure_of("ai_set_credential", credential_args("claude", "api_key", "sk-ant-run")), kNoStore);
  EXPECT_EQ(settings_text(), file);
  // Memory holds it: the connection test gets past the key check to the provider.
  ScopedEnv anthropic("MORVANTIX_ANTHROPIC_URL", "http://127.0.0.1:9");
  EXPECT_TRUE(failure_of("ai_test_provider", {{"providerType", "claude"}}).starts_with("Claude API request failed"));

  // With session-only keys nothing is asked of the store.
  auto settings = as_json(answer_of("ai_clear_all_keys", Json::object()));
  settings["session_only_keys"] = true;
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(save(settings).is_null());  // removing what the store never had is only warned about
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("could not remove a stored credential"), std::string::npos);
  const auto answer = set_credential("openai", "api_key", "sk-oai-run");
  EXPECT_EQ(provider_in(answer, "openai")["has_api_key"], true);
  EXPECT_EQ(provider_in(answer, "openai")["enabled"], true);
  EXPECT_EQ(settings_text().find("sk-oai"), std::string::npos);

  // Turning them off needs the store: the command fails, memory already has the mode off, the file not.
  settings = as_json(answer);
  settings["session_only_keys"] = false;
  EXPECT_EQ(failure_of("ai_save_settings", {{"settings", settings}}), kNoStore);
  EXPECT_EQ(Json::parse(settings_text())["session_only_keys"], true);
  EXPECT_EQ(failure_of("ai_set_credential", credential_args("openai", "api_key", "x")), kNoStore);
}

TEST_F(NoStoreTest, APlainTextKeyStaysInTheFileUntilAStoreTakesIt) {
  const std::string legacy =
      R"({"privacy_mode": "standard", "providers": [{"provider_type": "claude", "enabled": true, "api_key": "sk-ant-old"}]})";
  write_settings(legacy);
  ::testing::internal::CaptureStderr();
  const auto answer = load();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("WARNING: could not move AI credentials into Secret Service: " + kNoStore +
                         " Leaving ai_settings.json as it is so the keys are not lost."),
            std::string::npos)
      << printed;
  EXPECT_EQ(printed.find("sk-ant-old"), std::string::npos);
  EXPECT_EQ(settings_text(), legacy);
  EXPECT_EQ(provider_in(answer, "claude")["has_api_key"], true);
  ASSERT_TRUE(answer.contains("warnings")) << answer.dump();
  ASSERT_EQ(answer["warnings"].size(), 1u);
  EXPECT_TRUE(
      answer["warnings"][0].get<std::string>().starts_with("ai_settings.json still holds API keys in plain "
                                                           "text"));
  EXPECT_EQ(answer.dump().find("sk-ant-old"), std::string::npos);

  // A save that would overwrite the file first needs the store to take the keys.
  auto settings = as_json(answer);
  settings.erase("warnings");
  settings["privacy_mode"] = "enhanced";
  const std::string refused = failure_of("ai_save_settings", {{"settings", settings}});
  EXPECT_TRUE(refused.starts_with(kNoStore + " ai_settings.json still holds API keys in plain text")) << refused;
  EXPECT_EQ(settings_text(), legacy);

  // Choosing session-only keys gives the file's keys up: the file is rewritten without them.
  settings["session_only_keys"] = true;
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(save(settings).is_null());
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_EQ(settings_text().find("sk-ant-old"), std::string::npos);
  const auto after = set_credential("claude", "session_token", std::nullopt);
  EXPECT_FALSE(after.contains("warnings")) << after.dump();
  EXPECT_EQ(provider_in(after, "claude")["has_api_key"], true);  // still used for this run
}

TEST(AiSettingsPoisonDeathTest, APoisonedSettingsLockFailsEveryCommandThatNeedsIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        try {
          (void)ai::with_ai_settings([](ai::AiSettings&) -> int { throw std::runtime_error("failed inside"); });
        } catch (const std::runtime_error&) {
        }
        int wrong = 0;
        for (const auto& [command, args] : std::vector<std::pair<std::string, Json>>{
                 {"ai_load_settings", Json::object()},
                 {"ai_save_settings", {{"settings", Json::object()}}},
                 {"ai_set_credential", credential_args("claude", "api_key", "x")},
                 {"ai_clear_all_keys", Json::object()},
                 {"ai_list_remote_models", {{"providerType", "claude"}}},
                 {"ai_local_backend", Json::object()},
                 {"ai_test_provider", {{"providerType", "local"}}},
             }) {
          const auto answer = run_command(command, args);
          if (answer || answer.error() != "poisoned lock: another task failed inside") {
            fmt::print(stderr, "{} answered {}\n", command, answer ? answer->dump() : answer.error());
            ++wrong;
          }
        }
        std::_Exit(wrong == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace morvantix::app::testing
