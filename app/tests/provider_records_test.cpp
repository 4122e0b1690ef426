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

}  // namespace
}  // namespace morvantix::ai
