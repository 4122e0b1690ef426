// The page's list of AI providers is written from the core's provider records: the file in the
// page must be exactly what the records give, so that a provider added here without the page (or
// the page's privacy rule written apart from the core's) fails this test.
//
// To write the page's file from the records after changing them:
//   MORVANTIX_WRITE_PAGE_RECORDS=1 build/app/app_tests --gtest_filter='ProviderRecords.*'

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/ai/providers/provider.hpp"
#include "app/ai/providers/provider_clients.hpp"
#include "app/ai/request/intent.hpp"
#include "app/ai/settings/provider_records.hpp"
#include "app/ai/settings/settings.hpp"
#include "test_support/generated_page_file.hpp"

namespace morvantix::ai {
namespace {

const std::filesystem::path kPageFile = std::filesystem::path(MORVANTIX_SOURCE_DIR) / "frontend" / "src" / "lib" /
                                        "bridge" / "wire" / "providerRecords.ts";

template <class Names>
std::string text_list(const Names& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", \"" : "\"") + std::string(names[i]) + "\"";
  return out + "]";
}

std::string_view location_name(ProviderLocation location) {
  switch (location) {
    case ProviderLocation::Cloud: return "cloud";
    case ProviderLocation::AwsAccount: return "awsAccount";
    case ProviderLocation::OnDevice: break;
  }
  return "onDevice";
}

std::string page_text() {
  std::vector<std::string_view> modes;
  for (PrivacyMode mode : kPrivacyModes) modes.push_back(json_name(mode));
  std::string out =
      "// The AI providers and privacy modes as the core's records give them (app/ai/settings): written\n"
      "// from those records by the core's tests, which fail while this file differs. Do not edit it by hand.\n"
      "\n"
      "export const PRIVACY_MODES = " +
      text_list(modes) +
      " as const;\n"
      "\n"
      "export const PROVIDER_RECORDS = [\n";
  for (const ProviderRecord& record : provider_records()) {
    std::vector<std::string_view> permitted;
    for (PrivacyMode mode : kPrivacyModes) {
      if (record.permitted_in.contains(mode)) permitted.push_back(json_name(mode));
    }
    std::vector<std::string_view> fields;
    for (CredentialField field : kCredentialFields) {
      if (record.settings_fields.contains(field)) fields.push_back(field_name(field));
    }
    out += "  {\n";
    out += "    type: \"" + std::string(record.json_name) + "\",\n";
    out += std::string("    leavesMachine: ") + (record.leaves_machine ? "true" : "false") + ",\n";
    out += "    privacyModes: " + text_list(permitted) + ",\n";
    out += "    settingsFields: " + text_list(fields) + ",\n";
    out += std::string("    accountModels: ") + (record.account_models ? "true" : "false") + ",\n";
    out += "    name: \"" + std::string(record.page_name) + "\",\n";
    out += std::string("    nameInCatalogue: ") + (record.page_name_in_catalogue ? "true" : "false") + ",\n";
    out += "    icon: \"" + std::string(record.icon) + "\",\n";
    out += "    location: \"" + std::string(location_name(record.location)) + "\",\n";
    out += "    offeredModels: " + text_list(record.offered_models) + ",\n";
    out += "  },\n";
  }
  return out + "] as const;\n";
}

TEST(ProviderRecords, PageListIsWrittenFromTheRecords) {
  morvantix::testing::expect_page_file_written_from(kPageFile, page_text(), "the provider records give",
                                                    "ProviderRecords.*");
}

TEST(ProviderRecords, PrivacyRuleIsTheRecordsAndRefusesEveryCloudProviderWhenStrict) {
  for (const ProviderRecord& record : provider_records()) {
    EXPECT_EQ(record.permitted_in.contains(PrivacyMode::Standard), true) << record.json_name;
    EXPECT_EQ(record.permitted_in.contains(PrivacyMode::Strict), !record.leaves_machine) << record.json_name;
    for (PrivacyMode mode : kPrivacyModes) {
      EXPECT_EQ(privacy_permits(mode, record.type).has_value(), record.permitted_in.contains(mode))
          << json_name(mode) << " " << record.json_name;
    }
  }
}

// The commands list the models of exactly the providers whose records say their models come from
// the account: a client entry without a listing there would refuse, one with a listing elsewhere
// would never be reached.
TEST(ProviderRecords, ClientEntriesListModelsWhereTheRecordsSay) {
  for (const ProviderRecord& record : provider_records()) {
    EXPECT_EQ(provider_client(record.type).type, record.type);
    EXPECT_EQ(provider_client(record.type).list_models != nullptr, record.account_models) << record.json_name;
  }
}

// The intent classifier is asked within the record's limit, the back-off only for the provider on
// this machine.
TEST(ProviderRecords, IntentClassifierTakesEachRecordsLimit) {
  struct Case {
    ProviderType type;
    bool asked;
    std::chrono::milliseconds limit;
    bool local;
  };
  using std::chrono::seconds;
  for (const Case& c :
       {Case{ProviderType::Claude, true, seconds(3), false}, Case{ProviderType::OpenAI, false, seconds(0), false},
        Case{ProviderType::Bedrock, true, seconds(3), false}, Case{ProviderType::Local, true, seconds(8), true},
        Case{ProviderType::Managed, true, seconds(3), false}}) {
    const auto config = intent::intent_classifier_config(c.type, true);
    EXPECT_EQ(config.call_allowed, c.asked) << json_name(c.type);
    EXPECT_EQ(config.time_limit, c.limit) << json_name(c.type);
    EXPECT_EQ(config.local, c.local) << json_name(c.type);
    EXPECT_TRUE(config.read_only);
  }
}

}  // namespace
}  // namespace morvantix::ai
