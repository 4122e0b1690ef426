#pragma once
// The AI settings commands on a new machine: a data folder of the test's own (no ai_settings.json
// yet), no stored credentials, the defaults in memory; and a look at the secret store from the
// outside, through secret-tool, as a user would take it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/ai/providers/credentials.hpp"
#include "app/platform/process.hpp"
#include "app/tests/command_runner.hpp"
#include "app/tests/temp_folder.hpp"

namespace morvantix::app::testing {

namespace fs = std::filesystem;

// What `program arguments...` prints (both streams) and its exit status.
struct ProgramOutput {
  int status = -1;
  std::string text;
};

inline ProgramOutput run_program(const std::string& program, const std::vector<std::string>& arguments) {
  TempFolder folder;
  const fs::path out = folder.path() / "out";
  platform::LaunchOptions options;
  options.stdout_file = out;
  options.stderr_file = out;
  auto child = platform::launch_process(program, arguments, options);
  if (!child) return {-1, child.error()};
  const int status = child->wait();
  return {status, read_file(out)};
}

// The accounts of com.morvantix.fcs in the store, sorted, as `secret-tool search --all` lists them.
inline std::vector<std::string> stored_accounts() {
  const auto found = run_program("secret-tool", {"search", "--all", "service", "com.morvantix.fcs"});
  std::vector<std::string> accounts;
  const std::string marker = "attribute.account = ";
  std::size_t pos = 0;
  while ((pos = found.text.find(marker, pos)) != std::string::npos) {
    pos += marker.size();
    accounts.push_back(found.text.substr(pos, found.text.find('\n', pos) - pos));
  }
  std::sort(accounts.begin(), accounts.end());
  return accounts;
}

// The secret `secret-tool lookup` finds for the account, or none.
inline std::optional<std::string> stored_secret(const std::string& account) {
  const auto found = run_program("secret-tool", {"lookup", "service", "com.morvantix.fcs", "account", account});
  if (found.status != 0) return std::nullopt;
  return found.text;
}

inline Json as_json(const OrderedJson& value) { return Json::parse(value.dump()); }

inline const OrderedJson& provider_in(const OrderedJson& settings, std::string_view type) {
  for (const auto& entry : settings.at("providers")) {
    if (entry.at("provider_type") == type) return entry;
  }
  static const OrderedJson none;
  ADD_FAILURE() << "no " << type << " entry in " << settings.dump();
  return none;
}

inline Json credential_args(std::string_view type, std::string_view field, std::optional<std::string> value) {
  Json args{{"providerType", type}, {"field", field}};
  args["value"] = value ? Json(*value) : Json(nullptr);
  return args;
}

class AiSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)ai::clear_stored_credentials();
    answer_of("ai_load_settings", Json::object());
  }

  fs::path settings_file() const { return data_.path() / "com.morvantix.fcs" / "ai_settings.json"; }
  std::string settings_text() const { return read_file(settings_file()); }
  void write_settings(const std::string& text) const {
    fs::create_directories(settings_file().parent_path());
    std::ofstream(settings_file(), std::ios::binary) << text;
  }

  static OrderedJson load() { return answer_of("ai_load_settings", Json::object()); }
  static OrderedJson set_credential(std::string_view type, std::string_view field, std::optional<std::string> value) {
    return answer_of("ai_set_credential", credential_args(type, field, std::move(value)));
  }
  static OrderedJson save(Json settings) { return answer_of("ai_save_settings", Json{{"settings", settings}}); }

  TempFolder data_;
  ScopedEnv data_home_{"XDG_DATA_HOME", data_.path().string()};
};

}  // namespace morvantix::app::testing
