#include <gtest/gtest.h>

#include "app/tests/ai/ai_fixture.hpp"

namespace morvantix::app::testing {
namespace {

// The keyring's login collection is locked and cannot be unlocked (no display to ask on); it holds
// claude.api_key from before the lock.
class LockedStoreTest : public ::testing::Test {
 protected:
  fs::path settings_file() const { return data_.path() / "com.morvantix.fcs" / "ai_settings.json"; }

  TempFolder data_;
  ScopedEnv data_home_{"XDG_DATA_HOME", data_.path().string()};
};

const std::string kRefused = "The OS credential store refused access: ";

TEST_F(LockedStoreTest, ALockedCollectionIsRefusedAccessNeverAnEmptyStore) {
  const auto storage = answer_of("ai_credential_storage", Json::object());
  EXPECT_EQ(storage["available"], true);

  // The key stored before the lock cannot be read: the load says so instead of showing no key.
  ::testing::internal::CaptureStderr();
  const auto loaded = answer_of("ai_load_settings", Json::object());
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("WARNING: could not read a stored credential: " + kRefused +
                         "the collection that holds it is locked, and it was not unlocked\n"),
            std::string::npos)
      << printed;
  EXPECT_EQ(provider_in(loaded, "claude")["has_api_key"], false);

  const std::string refused = failure_of("ai_set_credential", credential_args("openai", "api_key", "sk-oai"));
  EXPECT_TRUE(refused.starts_with(kRefused)) << refused;
  EXPECT_FALSE(fs::exists(settings_file()));

  // Removing it cannot pass for done: each account that could not be reached is warned about.
  ::testing::internal::CaptureStderr();
  answer_of("ai_clear_all_keys", Json::object());
  const std::string cleared = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(cleared.find("WARNING: could not remove a stored credential: " + kRefused), std::string::npos) << cleared;
  EXPECT_EQ(stored_accounts(), std::vector<std::string>{"claude.api_key"});
}

}  // namespace
}  // namespace morvantix::app::testing
