// ai_load_settings on a settings file it cannot read: it fails closed (privacy Strict), says so
// and where the file was kept, never overwrites the file without that copy; and a reload of the
// page keeps the keys held for the session.
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/ai/settings/settings.hpp"
#include "app/ai/settings/settings_recovery.hpp"
#include "app/tests/ai/ai_fixture.hpp"
#include "test_support/memory_scan.hpp"
#include "test_support/random_secret.hpp"

namespace morvantix::app::testing {
namespace {

std::string cut_in_half(const std::string& text) { return text.substr(0, text.size() / 2); }

constexpr const char* kStrictFile = R"({
  "active_provider": "local",
  "privacy_mode": "strict",
  "providers": [{"provider_type": "local", "enabled": true, "model": "m.gguf", "endpoint": "http://localhost:11434"}],
  "session_only_keys": false
})";

TEST_F(AiSettingsTest, ADamagedFileFailsClosedAndIsKeptBeforeAnythingOverwritesIt) {
  std::string flipped = kStrictFile;
  flipped[flipped.find("strict") + 2] ^= 0x20;  // "stRict"
  std::string flipped_to_bad_utf8 = kStrictFile;
  flipped_to_bad_utf8[flipped_to_bad_utf8.find("strict")] = '\xFF';
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct Case {
    const char* what;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"null", "null"},
      {"strict, cut in half", cut_in_half(kStrictFile)},
      {"cut after one byte", "{"},
      {"a flipped letter", flipped},
      {"a flipped byte that is not UTF-8", flipped_to_bad_utf8},
      {"deep nesting", deep},
      {"a privacy mode of another letter case", R"({"privacy_mode": "Strict"})"},
      {"a wrong type", R"({"privacy_mode": 3})"},
      {"NaN", R"({"total_input_tokens": NaN})"},
      {"an unknown provider", R"({"active_provider": "skynet"})"},
      {"an entry without its flag", R"({"providers": [{"provider_type": "claude"}]})"},
      {"a secret in a cut file", R"({"providers": [{"provider_type": "claude", "enabled": true, "api_key": "sk-abc)"},
      {"a time limit out of range", R"({"provider_time_limit_secs": 0})"},
      {"a NUL after the settings", std::string(kStrictFile) + '\0'},
      {"a NUL and more after the settings", std::string(kStrictFile) + std::string("\0{\"garbage\":", 12)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_settings(c.text);
    const auto copy = ai::damaged_copy_path(settings_file());
    ASSERT_TRUE(copy);
    ::testing::internal::CaptureStderr();
    const auto answer = load();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer["privacy_mode"], "strict");
    EXPECT_TRUE(answer["active_provider"].is_null());
    ASSERT_TRUE(answer.contains("warnings"));
    const std::string warning = answer["warnings"][0].get<std::string>();
    EXPECT_TRUE(warning.starts_with(settings_file().string() + " could not be read (")) << warning;
    EXPECT_NE(warning.find("a copy of it was kept at " + copy->string()), std::string::npos) << warning;
    EXPECT_NE(printed.find(warning), std::string::npos) << printed;
    EXPECT_EQ(printed.find("sk-abc"), std::string::npos) << printed;
    EXPECT_EQ(warning.find("sk-abc"), std::string::npos) << warning;
    EXPECT_EQ(read_file(*copy), c.text);
    struct stat info {};
    ASSERT_EQ(::stat(copy->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(settings_text(), c.text) << "a load leaves the file as it is";
    EXPECT_EQ(load()["warnings"][0], warning) << "a reload copies nothing again and still says so";
  }

  // The next save writes the user's settings; the copy stays, and the warning goes.
  const std::string last = settings_text();
  const auto copy = *ai::damaged_copy_path(settings_file());
  Json settings = as_json(load());
  settings.erase("warnings");
  settings["privacy_mode"] = "enhanced";
  for (auto& entry : settings["providers"]) {
    for (const char* flag : {"has_api_key", "has_access_key_id", "has_secret_access_key", "has_session_token"}) {
      entry.erase(flag);
    }
  }
  save(settings);
  EXPECT_EQ(Json::parse(settings_text())["privacy_mode"], "enhanced");
  EXPECT_EQ(read_file(copy), last);
  EXPECT_FALSE(load().contains("warnings"));
}

// A damaged file that holds a key (older versions wrote them there) is refused without leaving a
// copy of the key behind: not in the warning, whose parser message quoted it, and not in what the
// reader freed.
TEST_F(AiSettingsTest, ADamagedFileHoldingAKeyLeavesNoCopyOfIt) {
  fs::create_directories(settings_file().parent_path());
  const auto secret = morvantix::testing::with_random_secret(48, "the key", [&](std::string_view plain) {
    std::string text = R"({"providers": [{"provider_type": "claude", "enabled": true, "api_key": "sk-ant-)";
    text.reserve(text.size() + plain.size() + 8);
    text.append(plain).append("\"x}]}");  // a stray character after the key
    const int fd = ::open(settings_file().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    ::explicit_bzero(text.data(), text.capacity());
  });
  const auto answer = load();
  ASSERT_TRUE(answer.contains("warnings"));
  EXPECT_EQ(answer["warnings"][0].get<std::string>().find("sk-ant-"), std::string::npos);
  EXPECT_EQ(morvantix::testing::found_in_memory(secret.patterns), std::vector<std::string>{});
}

// The kept copies beside the settings file, by name.
std::vector<fs::path> kept_copies(const fs::path& file) {
  std::vector<fs::path> copies;
  for (const auto& name : listing(file.parent_path())) {
    if (name.starts_with("ai_settings.unreadable-")) copies.push_back(file.parent_path() / name);
  }
  return copies;
}

TEST_F(AiSettingsTest, AKeyOrShapeThisProgramNeverWritesFailsClosed) {
  struct Case {
    std::string what;
    std::string text;
  };
  std::vector<Case> cases;
  const std::string key = "privacy_mode";
  for (std::size_t i = 0; i < key.size(); ++i) {
    for (const unsigned char flip : {0x01, 0x80}) {  // another letter; a byte that is no UTF-8
      std::string text = kStrictFile;
      text[text.find(key) + i] = static_cast<char>(static_cast<unsigned char>(text[text.find(key) + i]) ^ flip);
      cases.push_back({fmt::format("byte {} of the key ^ {:#x}", i, flip), text});
    }
  }
  std::string unknown_in_entry = kStrictFile;
  unknown_in_entry.replace(unknown_in_entry.find("\"model\""), 7, "\"modle\"");
  cases.insert(cases.end(),
               {
                   {"an empty list", "[]"},
                   {"the array form", R"(["local", "strict", []])"},
                   {"an empty object", "{}"},
                   {"no privacy mode", R"({"active_provider": null, "providers": []})"},
                   {"a key beside the privacy mode", R"({"privacy_mode": "strict", "privacy": "standard"})"},
                   {"an unknown key in an entry", unknown_in_entry},
                   {"an entry that is a list", R"({"privacy_mode": "strict", "providers": [["claude", true]]})"},
               });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_settings(c.text);
    ::testing::internal::CaptureStderr();
    const auto answer = load();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer["privacy_mode"], "strict");
    ASSERT_TRUE(answer.contains("warnings"));
    const std::string warning = answer["warnings"][0].get<std::string>();
    EXPECT_TRUE(warning.starts_with(settings_file().string() + " could not be read (")) << warning;
    EXPECT_NE(printed.find(warning), std::string::npos) << printed;
    const std::string at = "a copy of it was kept at ";
    ASSERT_NE(warning.find(at), std::string::npos) << warning;
    const std::string copy = warning.substr(warning.find(at) + at.size(),
                                            warning.find(". Until") - warning.find(at) - at.size());
    EXPECT_EQ(read_file(copy), c.text);
    EXPECT_EQ(settings_text(), c.text);
  }
}

TEST_F(AiSettingsTest, ALinkThatLeadsNowhereIsNoMissingFile) {
  for (const bool loop : {true, false}) {
    SCOPED_TRACE(loop ? "a link to itself" : "a link to a missing file");
    fs::remove(settings_file());
    fs::create_directories(settings_file().parent_path());
    fs::create_symlink(loop ? settings_file() : settings_file().parent_path() / "gone.json", settings_file());
    const auto answer = load();
    EXPECT_EQ(answer["privacy_mode"], "strict");
    const std::string warning = answer["warnings"][0].get<std::string>();
    EXPECT_NE(warning.find("no copy of it could be kept"), std::string::npos) << warning;
    EXPECT_FALSE(failure_of("ai_set_credential", credential_args("local", "api_key", std::nullopt)).empty());
    EXPECT_TRUE(fs::is_symlink(settings_file()));
  }
  fs::remove(settings_file());
}

TEST_F(AiSettingsTest, EveryDamageIsCopiedBeforeAWriteAndNoCopyReplacesAnotherFile) {
  // A taken copy name gets another; the file that had it keeps its content.
  write_settings(R"({"privacy_mode": "stric)");
  const auto taken = *ai::damaged_copy_path(settings_file());
  std::ofstream(taken, std::ios::binary) << "someone else's";
  const std::string warning = load()["warnings"][0].get<std::string>();
  EXPECT_EQ(read_file(taken), "someone else's");
  ASSERT_EQ(kept_copies(settings_file()).size(), 2u);
  for (const auto& copy : kept_copies(settings_file())) {
    if (copy != taken) {
      EXPECT_NE(warning.find(copy.string()), std::string::npos) << warning;
      EXPECT_EQ(read_file(copy), R"({"privacy_mode": "stric)");
    }
  }
  EXPECT_EQ(load()["warnings"][0], warning) << "a reload finds the copy it kept";
  EXPECT_EQ(kept_copies(settings_file()).size(), 2u);

  // A second damage after the load is copied before the write replaces it.
  const std::string second = R"({"privacy_mode": "standard", "providers": [{"provider_type": "claude"}]})";
  write_settings(second);
  ::testing::internal::CaptureStderr();
  set_credential("local", "api_key", std::nullopt);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("changed since it was loaded"), std::string::npos);
  const auto copies = kept_copies(settings_file());
  ASSERT_EQ(copies.size(), 3u);
  EXPECT_TRUE(std::ranges::any_of(copies, [&](const fs::path& copy) { return read_file(copy) == second; }));
  EXPECT_EQ(Json::parse(settings_text())["privacy_mode"], "strict");

  // The program's own writes, and a sound file written by another, are overwritten without a copy.
  set_credential("local", "api_key", std::nullopt);
  write_settings(R"({"privacy_mode": "enhanced"})");
  set_credential("local", "api_key", std::nullopt);
  EXPECT_EQ(kept_copies(settings_file()).size(), 3u);
}

TEST_F(AiSettingsTest, NoCopyIsKeptOfAFileLargerThanAMebibyte) {
  const std::string large = "{" + std::string(std::size_t{1} << 20, ' ');
  write_settings(large);
  const auto answer = load();
  EXPECT_EQ(answer["privacy_mode"], "strict");
  const std::string warning = answer["warnings"][0].get<std::string>();
  EXPECT_NE(warning.find("no copy of it could be kept (it is 1048577 bytes, more than the 1048576 bytes (1 MiB) of "
                         "which a copy is kept)"),
            std::string::npos)
      << warning;
  EXPECT_TRUE(kept_copies(settings_file()).empty());
  EXPECT_FALSE(failure_of("ai_set_credential", credential_args("local", "api_key", std::nullopt)).empty());
  EXPECT_EQ(settings_text().size(), large.size());
}

TEST_F(AiSettingsTest, AFileThatCannotBeCopiedIsNeverOverwritten) {
  fs::remove(settings_file());
  fs::create_directory(settings_file());  // a folder: neither readable as settings nor copied as a file
  const auto answer = load();
  EXPECT_EQ(answer["privacy_mode"], "strict");
  const std::string warning = answer["warnings"][0].get<std::string>();
  EXPECT_NE(warning.find("no copy of it could be kept"), std::string::npos) << warning;
  EXPECT_NE(warning.find("it will not be overwritten"), std::string::npos) << warning;
  const auto refused = failure_of("ai_set_credential", credential_args("local", "api_key", std::nullopt));
  EXPECT_TRUE(refused.starts_with("ai_settings.json could not be read and no copy of it could be kept")) << refused;
  EXPECT_TRUE(fs::is_directory(settings_file()));
  fs::remove(settings_file());
}

TEST_F(AiSettingsTest, AReloadKeepsTheKeysHeldForTheSession) {
  Json settings = as_json(load());
  settings["session_only_keys"] = true;
  for (auto& entry : settings["providers"]) {
    for (const char* flag : {"has_api_key", "has_access_key_id", "has_secret_access_key", "has_session_token"}) {
      entry.erase(flag);
    }
  }
  save(settings);
  set_credential("claude", "api_key", "sk-session");
  set_credential("bedrock", "secret_access_key", "wJalrSESSION");
  for (int reload = 0; reload < 2; ++reload) {
    const auto answer = load();
    EXPECT_EQ(provider_in(answer, "claude")["has_api_key"], true) << reload;
    EXPECT_EQ(provider_in(answer, "bedrock")["has_secret_access_key"], true) << reload;
  }
  auto held = ai::copy_providers();
  ASSERT_TRUE(held);
  for (const auto& entry : *held) {
    if (entry.provider_type == ai::ProviderType::Claude) EXPECT_EQ(entry.api_key->view(), "sk-session");
  }
  EXPECT_TRUE(stored_accounts().empty()) << "session keys never reach the store";
  EXPECT_EQ(settings_text().find("SESSION"), std::string::npos);
  EXPECT_EQ(settings_text().find("sk-session"), std::string::npos);
  // Cleared keys stay cleared through a reload.
  answer_of("ai_clear_all_keys", Json::object());
  EXPECT_EQ(provider_in(load(), "claude")["has_api_key"], false);
}

}  // namespace
}  // namespace morvantix::app::testing
