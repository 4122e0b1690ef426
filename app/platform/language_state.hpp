#pragma once
// The interface-language state: which language the user chose ("system" or a language tag) and
// the state of the one-time upgrade offer, kept in "ui-language.json" in the application-data
// folder. The core checks the shape of the two fields, stores them and hands them back.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "core/common/json_reader.hpp"

namespace morvantix::app {

struct LanguageState {
  std::optional<std::string> preference;
  std::optional<std::string> upgrade;
  friend bool operator==(const LanguageState&, const LanguageState&) = default;
};

inline constexpr const char* kLanguageFileName = "ui-language.json";

// Drops a preference that is neither "system" nor a tag of 1 to 16 bytes made of "-"-separated
// subtags of 1 to 8 ASCII letters or digits, and an upgrade other than "new", "kept-english" or
// "offered". Each field is judged on its own.
LanguageState normalize_language_preference(LanguageState state);

// Compact JSON, `preference` first, a key only when its field is present ("{}" for neither).
std::string write_language_state(const LanguageState& state);

// The state stored in the folder's "ui-language.json", normalised; none when the file is missing,
// unreadable or refused, or when both fields end up absent.
std::optional<LanguageState> read_language_state(const std::filesystem::path& app_data_dir);

// Normalises the state and replaces "ui-language.json" in `app_data_dir` (creating the folder)
// through "ui-language.json.tmp". The failure is the message the command answers.
std::expected<void, std::string> store_language_state(const std::filesystem::path& app_data_dir,
                                                      const LanguageState& state);

// The command argument reader: an object (or an array in field order) of two optional texts.
json::ReadStatus read_value(const json::Json& value, LanguageState& out);

}  // namespace morvantix::app
