/*
 * Turns the two language fields into compact JSON and back, dropping on both paths what the
 * acceptance rules refuse. Reading parses the stored text strictly, fills a LanguageState through
 * read_value and then normalises it; storing normalises first, creates the folder and replaces the
 * file. A bad value therefore costs just its own field, while text that does not parse costs the
 * whole state.
 */
#include "app/platform/language_state.hpp"

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "app/platform/atomic_write.hpp"
#include "core/common/error.hpp"

namespace morvantix::app {

namespace {

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Walks the tag part by part, taking the tag's end where no further "-" is found. "zh-Hant" gives
// "zh" (0 to 2), then "Hant" (3 to 7), which ends at the size and is accepted. "en-" leaves start
// at 3, equal to the size, so the last part is empty and the tag is refused.
bool is_accepted_preference(std::string_view tag) {
  if (tag == "system") return true;
  if (tag.empty() || tag.size() > 16) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(tag.find('-', start), tag.size());
    const std::string_view part = tag.substr(start, end - start);
    if (part.empty() || part.size() > 8) return false;
    for (char c : part) {
      if (!is_ascii_alnum(c)) return false;
    }
    if (end == tag.size()) return true;
    start = end + 1;
  }
}

bool is_accepted_upgrade(std::string_view value) {
  return value == "new" || value == "kept-english" || value == "offered";
}

}  // namespace

LanguageState normalize_language_preference(LanguageState state) {
  if (state.preference && !is_accepted_preference(*state.preference)) state.preference.reset();
  if (state.upgrade && !is_accepted_upgrade(*state.upgrade)) state.upgrade.reset();
  return state;
}

std::string write_language_state(const LanguageState& state) {
  // Starts as an object, so that a state without fields is written as "{}" and not as null.
  json::OrderedJson out = json::OrderedJson::object();
  if (state.preference) out["preference"] = *state.preference;
  if (state.upgrade) out["upgrade"] = *state.upgrade;
  return out.dump();
}

json::ReadStatus read_value(const json::Json& value, LanguageState& out) {
  return json::read_record(value, "LanguageState", json::field("preference", out.preference),
                           json::field("upgrade", out.upgrade));
}

std::optional<LanguageState> read_language_state(const std::filesystem::path& app_data_dir) {
  std::ifstream in(app_data_dir / kLanguageFileName, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  // The JSON parser would skip a byte-order mark; the file format has none.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  auto parsed = json::parse_strict(text);
  // read_value also takes an array in field order, for command arguments; the file must hold an
  // object.
  if (!parsed || !parsed->is_object()) return std::nullopt;
  LanguageState state;
  if (!read_value(*parsed, state)) return std::nullopt;
  state = normalize_language_preference(std::move(state));
  if (!state.preference && !state.upgrade) return std::nullopt;
  return state;
}

std::expected<void, std::string> store_language_state(const std::filesystem::path& app_data_dir,
                                                      const LanguageState& state) {
  // A state whose fields are both refused is still written, as "{}", which read_language_state
  // gives back as none.
  const LanguageState normalized = normalize_language_preference(state);
  std::error_code ec;
  std::filesystem::create_directories(app_data_dir, ec);
  if (ec) return std::unexpected(fmt::format("Could not create {}: {}", app_data_dir.string(), os_error_text(ec)));
  const std::filesystem::path target = app_data_dir / kLanguageFileName;
  std::filesystem::path temp = target;
  temp += ".tmp";
  if (auto written = platform::replace_file(target, write_language_state(normalized), temp); !written) {
    return std::unexpected(
        fmt::format("Could not write {}: {}", written.error().path.string(), os_error_text(written.error().code)));
  }
  return {};
}

}  // namespace morvantix::app
