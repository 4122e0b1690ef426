/*
 * Keeps the AI settings: builds the defaults from the provider records, reads and checks their
 * JSON, and writes them to a file. Secrets go one way only: the readers accept them, while the
 * written JSON tells just whether each is set. The file and the page get the same JSON, apart from
 * added warnings. Separate helpers check a file's shape, refuse secrets in incoming settings and
 * wipe them from parsed JSON. The functions that return parts of the current settings reach them
 * through with_ai_settings.
 */
#include "app/ai/settings/settings.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "app/data/text_files.hpp"
#include "app/platform/app_paths.hpp"
#include "core/common/error.hpp"

namespace morvantix::ai {

namespace {

// The providers' names in type order, from their records.
const std::array<std::string_view, kProviderCount>& provider_json_names() {
  static const auto names = [] {
    std::array<std::string_view, kProviderCount> out;
    for (std::size_t i = 0; i < kProviderCount; ++i) out[i] = provider_records()[i].json_name;
    return out;
  }();
  return names;
}
// The position is the enumerator's value, used as an index for writing and cast back for reading,
// so the order has to follow PrivacyMode. kFieldNames follows CredentialField in the same way.
constexpr std::array<std::string_view, 3> kPrivacyJsonNames = {"standard", "enhanced", "strict"};
constexpr std::array<std::string_view, 4> kFieldNames = {"api_key", "access_key_id", "secret_access_key",
                                                         "session_token"};

// The matching position becomes the enumerator: "enhanced" stands at 1, which is
// PrivacyMode::Enhanced. The comparison is exact, letter case included, and out stays unchanged on
// an error.
template <class Enum, std::size_t N>
json::ReadStatus read_enum(const json::Json& value, Enum& out, const std::array<std::string_view, N>& names,
                           std::string_view what) {
  if (!value.is_string()) return std::unexpected(json::invalid_type(value, what));
  const auto& text = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < N; ++i) {
    if (text == names[i]) {
      out = static_cast<Enum>(i);
      return {};
    }
  }
  return std::unexpected(json::unknown_variant(text, std::vector<std::string_view>(names.begin(), names.end())));
}

json::OrderedJson optional_text(const std::optional<std::string>& text) {
  return text ? json::OrderedJson(*text) : json::OrderedJson(nullptr);
}

// Writes no secret, only whether each one is set. A key added here must go into kProviderFileKeys
// too, or check_settings_file_shape refuses files written with it.
json::OrderedJson provider_json(const ProviderConfig& entry) {
  json::OrderedJson out = json::OrderedJson::object();
  out["provider_type"] = json_name(entry.provider_type);
  out["enabled"] = entry.enabled;
  out["model"] = optional_text(entry.model);
  out["region"] = optional_text(entry.region);
  out["endpoint"] = optional_text(entry.endpoint);
  out["has_api_key"] = entry.has(CredentialField::ApiKey);
  out["has_access_key_id"] = entry.has(CredentialField::AccessKeyId);
  out["has_secret_access_key"] = entry.has(CredentialField::SecretAccessKey);
  out["has_session_token"] = entry.has(CredentialField::SessionToken);
  return out;
}

}  // namespace

std::string_view json_name(ProviderType type) { return provider_record(type).json_name; }
std::string_view short_name(ProviderType type) { return provider_record(type).short_name; }
std::string_view display_name(ProviderType type) { return provider_record(type).display_name; }

std::string_view json_name(PrivacyMode mode) { return kPrivacyJsonNames[static_cast<std::size_t>(mode)]; }

std::string_view display_name(PrivacyMode mode) {
  constexpr std::array<std::string_view, 3> names = {"Standard", "Enhanced", "Strict / Air-Gapped"};
  return names[static_cast<std::size_t>(mode)];
}

std::string_view field_name(CredentialField field) { return kFieldNames[static_cast<std::size_t>(field)]; }

std::optional<CredentialField> credential_field_named(std::string_view name) {
  for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
    if (name == kFieldNames[i]) return static_cast<CredentialField>(i);
  }
  return std::nullopt;
}

std::string_view default_managed_endpoint() { return provider_record(ProviderType::Managed).default_endpoint; }

// Returns a reference to the member itself, so a caller can read, set or reset it. SessionToken
// leaves the switch for the final return, which gives each path a result.
std::optional<SecretString>& ProviderConfig::secret(CredentialField field) {
  switch (field) {
    case CredentialField::ApiKey: return api_key;
    case CredentialField::AccessKeyId: return access_key_id;
    case CredentialField::SecretAccessKey: return secret_access_key;
    case CredentialField::SessionToken: break;
  }
  return session_token;
}

const std::optional<SecretString>& ProviderConfig::secret(CredentialField field) const {
  // The cast is sound because the other overload only picks a member and writes nothing; the
  // result is const again.
  return const_cast<ProviderConfig*>(this)->secret(field);
}

bool ProviderConfig::has(CredentialField field) const {
  const auto& value = secret(field);
  // A stored but empty secret counts as absent.
  return value && !value->empty();
}

bool ProviderConfig::has_any_secret() const {
  for (CredentialField field : kCredentialFields) {
    if (has(field)) return true;
  }
  return false;
}

void ProviderConfig::drop_secrets() {
  for (CredentialField field : kCredentialFields) secret(field).reset();
}

// With several entries of one type the first in the list wins; nullptr means none. The pointer
// goes into the providers vector, so it may dangle once that list grows or is replaced.
ProviderConfig* AiSettings::first_of(ProviderType type) {
  for (auto& entry : providers) {
    if (entry.provider_type == type) return &entry;
  }
  return nullptr;
}

const ProviderConfig* AiSettings::first_of(ProviderType type) const {
  return const_cast<AiSettings*>(this)->first_of(type);
}

bool AiSettings::has_any_secret() const {
  for (const auto& entry : providers) {
    if (entry.has_any_secret()) return true;
  }
  return false;
}

AiSettings default_ai_settings() {
  AiSettings settings;
  // Turns a record's empty text into no value, so Bedrock starts with region "us-east-1" and a
  // null model in the JSON.
  const auto filled = [](std::string_view text) {
    return text.empty() ? std::nullopt : std::optional(std::string(text));
  };
  for (const ProviderRecord& record : provider_records()) {
    ProviderConfig entry;
    entry.provider_type = record.type;
    entry.model = filled(record.default_model);
    entry.region = filled(record.default_region);
    entry.endpoint = filled(record.default_endpoint);
    settings.providers.push_back(std::move(entry));
  }
  return settings;
}

// The secrets go first, because the second loop asks whether a key is left. With none, Claude and
// OpenAI lose their model, since their models are listed from the account; the other providers
// keep theirs.
void clear_provider_secrets(AiSettings& settings) {
  for (auto& entry : settings.providers) {
    entry.drop_secrets();
    entry.enabled = false;
  }
  settings.active_provider.reset();
  for (auto& entry : settings.providers) {
    const bool keyed = provider_record(entry.provider_type).account_models;
    if (keyed && !entry.has(CredentialField::ApiKey)) entry.model.reset();
  }
}

json::ReadStatus read_value(const json::Json& value, ProviderType& out) {
  return read_enum(value, out, provider_json_names(), "a provider type");
}

json::ReadStatus read_value(const json::Json& value, PrivacyMode& out) {
  return read_enum(value, out, kPrivacyJsonNames, "a privacy mode");
}

json::ReadStatus read_value(const json::Json& value, ProviderConfig& out) {
  out = ProviderConfig{};
  // The order of the fields is also that of the array form: api_key is at 2 and access_key_id at
  // 5, counted from 0. kSecretPositions repeats these places, so both must change together.
  return json::read_record(
      value, "ProviderConfig", json::field("provider_type", out.provider_type), json::field("enabled", out.enabled),
      json::field("api_key", out.api_key), json::field("model", out.model), json::field("region", out.region),
      json::field("access_key_id", out.access_key_id), json::field("secret_access_key", out.secret_access_key),
      json::field("session_token", out.session_token), json::field("endpoint", out.endpoint));
}

json::ReadStatus read_value(const json::Json& value, AiSettings& out) {
  // out starts from the defaults and is then filled in place, so its earlier content is gone even
  // when reading fails.
  out = default_ai_settings();
  auto read = json::read_record(value, "AiSettings", json::field_default("active_provider", out.active_provider),
                                json::field_default("privacy_mode", out.privacy_mode),
                                json::field_default("providers", out.providers),
                                json::field_default("session_only_keys", out.session_only_keys),
                                json::field_default("total_input_tokens", out.total_input_tokens),
                                json::field_default("total_output_tokens", out.total_output_tokens));
  if (!read) return read;
  out.total_input_tokens = bounded_token_count(out.total_input_tokens);
  out.total_output_tokens = bounded_token_count(out.total_output_tokens);
  // The call time limit is a key of the object form only (the array form keeps its six places).
  const auto limit_key = value.is_object() ? value.find("provider_time_limit_secs") : value.end();
  if (!value.is_object() || limit_key == value.end() || limit_key->is_null()) return {};
  std::uint32_t limit = 0;
  using json::read_value;
  // Read into a local first, so that a malformed or out-of-range limit does not get into out.
  if (auto limit_read = read_value(*limit_key, limit); !limit_read) {
    return std::unexpected(fmt::format("provider_time_limit_secs: {}", limit_read.error()));
  }
  // Both bounds are allowed values; a limit outside them is refused rather than moved to the
  // nearest bound.
  if (limit < kMinProviderTimeLimitSecs || limit > kMaxProviderTimeLimitSecs) {
    return std::unexpected(fmt::format("provider_time_limit_secs is {}; it must be from {} to {} seconds", limit,
                                       kMinProviderTimeLimitSecs, kMaxProviderTimeLimitSecs));
  }
  out.provider_time_limit_secs = limit;
  return {};
}

namespace {

// The places of the four secrets in a provider entry's array form.
constexpr std::array<std::size_t, 4> kSecretPositions = {2, 5, 6, 7};

// One body serves the wiping of a mutable value and the checking of a const one. In the array form
// the providers stand third, as in read_value; any other shape gives nullptr.
template <class J>
J* providers_of(J& value) {
  if (value.is_object()) {
    auto it = value.find("providers");
    return it != value.end() && it->is_array() ? &*it : nullptr;
  }
  if (value.is_array() && value.size() > 2 && value[2].is_array()) return &value[2];
  return nullptr;
}

// Calls `visit(entry index, field, value)` for every secret value of the providers.
template <class J, class F>
void for_each_secret_value(J& value, F&& visit) {
  auto* providers = providers_of(value);
  if (!providers) return;
  for (std::size_t i = 0; i < providers->size(); ++i) {
    auto& entry = (*providers)[i];
    // Field f and kSecretPositions[f] belong together: f = 1 is AccessKeyId, at place 5. An array
    // too short for a place is skipped for that field.
    for (std::size_t f = 0; f < kCredentialFields.size(); ++f) {
      if (entry.is_object()) {
        auto it = entry.find(std::string(field_name(kCredentialFields[f])));
        if (it != entry.end()) visit(i, kCredentialFields[f], *it);
      } else if (entry.is_array() && kSecretPositions[f] < entry.size()) {
        visit(i, kCredentialFields[f], entry[kSecretPositions[f]]);
      }
    }
  }
}

}  // namespace

namespace {

// Has to name each key that settings_json writes, or check_settings_file_shape would refuse a file
// saved here.
constexpr std::array<std::string_view, 7> kWrittenSettingsKeys = {
    "active_provider",         "privacy_mode",       "providers",
    "session_only_keys",       "total_input_tokens", "total_output_tokens",
    "provider_time_limit_secs"};
constexpr std::array<std::string_view, 13> kProviderFileKeys = {"provider_type",
                                                                "enabled",
                                                                "model",
                                                                "region",
                                                                "endpoint",
                                                                "has_api_key",
                                                                "has_access_key_id",
                                                                "has_secret_access_key",
                                                                "has_session_token",
                                                                "api_key",
                                                                "access_key_id",
                                                                "secret_access_key",
                                                                "session_token"};

// "`model_` " for a text that reads like a key name (lower-case letters, digits and underscores, at
// most 32), else nothing: a key that is no name may be a piece of a secret.
std::string key_shown(std::string_view key) {
  // The empty key needs its own test, since all_of is true for an empty range. The blank after the
  // name belongs to the result, so the message reads right with or without a name.
  const bool name_like = !key.empty() && key.size() <= 32 && std::ranges::all_of(key, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
  return name_like ? fmt::format("`{}` ", key) : std::string();
}

template <std::size_t N>
json::ReadStatus check_keys(const json::Json& object, const std::array<std::string_view, N>& known,
                            std::string_view where) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (std::ranges::find(known, std::string_view(it.key())) == known.end()) {
      return std::unexpected(
          fmt::format("{} holds a key {}that this program never writes", where, key_shown(it.key())));
    }
  }
  return {};
}

}  // namespace

// Stricter than read_value, which also takes an array form: here the top level and each listed
// provider entry have to be objects, and the privacy mode has to be named.
json::ReadStatus check_settings_file_shape(const json::Json& value) {
  if (!value.is_object()) return std::unexpected(std::string("the file holds no JSON object"));
  if (!value.contains("privacy_mode")) return std::unexpected(std::string("the file does not name its privacy mode"));
  if (auto keys = check_keys(value, kWrittenSettingsKeys, "the file"); !keys) return keys;
  const auto providers = value.find("providers");
  if (providers == value.end() || !providers->is_array()) return {};
  for (std::size_t i = 0; i < providers->size(); ++i) {
    const auto& entry = (*providers)[i];
    // Entries are counted from 1 in this message, but from 0 in refuse_secret_values.
    if (!entry.is_object()) return std::unexpected(fmt::format("provider entry {} is no JSON object", i + 1));
    if (auto keys = check_keys(entry, kProviderFileKeys, fmt::format("provider entry {}", i + 1)); !keys) return keys;
  }
  return {};
}

void wipe_secret_values(json::Json& value) {
  for_each_secret_value(value, [](std::size_t, CredentialField, json::Json& secret) {
    // get_ref gives the string inside the JSON value; wiping a copy would leave the original. It
    // throws on other types, hence the test. Run this only after the values have been read, as
    // they are gone afterwards.
    if (secret.is_string()) platform::wipe(secret.get_ref<std::string&>());
  });
}

// Reports only the first secret, by entry and field and without its value. A null passes, while an
// empty string is refused.
json::ReadStatus refuse_secret_values(const json::Json& value) {
  json::ReadStatus status;
  for_each_secret_value(value, [&](std::size_t index, CredentialField field, const json::Json& secret) {
    if (status && !secret.is_null()) {
      status = std::unexpected(fmt::format(
          "`providers[{}].{}` carries a secret; the settings take no secrets, which are entered one at a time with "
          "ai_set_credential",
          index, field_name(field)));
    }
  });
  return status;
}

json::OrderedJson settings_json(const AiSettings& settings) {
  json::OrderedJson out = json::OrderedJson::object();
  out["active_provider"] = settings.active_provider ? json::OrderedJson(json_name(*settings.active_provider))
                                                    : json::OrderedJson(nullptr);
  out["privacy_mode"] = json_name(settings.privacy_mode);
  json::OrderedJson providers = json::OrderedJson::array();
  for (const auto& entry : settings.providers) providers.push_back(provider_json(entry));
  out["providers"] = std::move(providers);
  out["session_only_keys"] = settings.session_only_keys;
  out["total_input_tokens"] = settings.total_input_tokens;
  out["total_output_tokens"] = settings.total_output_tokens;
  if (settings.provider_time_limit_secs) out["provider_time_limit_secs"] = *settings.provider_time_limit_secs;
  return out;
}

// Does more than name the path: it creates the data folder when needed, and an existing folder is
// no error.
std::expected<std::filesystem::path, std::string> ai_settings_path() {
  auto dir = platform::app_data_dir();
  if (!dir) return std::unexpected(fmt::format("Could not determine app data directory: {}", dir.error()));
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  if (ec) return std::unexpected(os_error_text(ec));
  return *dir / kSettingsFileName;
}

std::expected<void, std::string> save_ai_settings(const AiSettings& settings) {
  auto path = ai_settings_path();
  if (!path) return std::unexpected(std::move(path.error()));
  std::string text;
  try {
    // Indents by two blanks and keeps non-ASCII text as it is; invalid UTF-8 is replaced by
    // U+FFFD, where the default handler would throw.
    text = settings_json(settings).dump(2, ' ', false, json::OrderedJson::error_handler_t::replace);
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("Failed to serialize settings: {}", e.what()));
  }
  // On POSIX systems, mode 0600 lets only the file's owner read and write it.
  if (auto written = app::replace_file_contents(*path, text, 0600); !written) {
    return std::unexpected(fmt::format("Failed to write settings: {}", written.error().text));
  }
  return {};
}

namespace detail {

common::PoisonLock& settings_lock() {
  // Built on first use, so it is ready even for code that runs during the start-up of another
  // source file. settings_state below works the same way.
  static common::PoisonLock lock;
  return lock;
}

SettingsState& settings_state() {
  static SettingsState state;
  return state;
}

}  // namespace detail

std::expected<std::vector<ProviderConfig>, std::string> copy_providers() {
  // The lambda returns by value, so the caller gets its own copy, secrets included, and later
  // changes to the settings do not show in it.
  return with_ai_settings([](AiSettings& settings) { return settings.providers; });
}

std::expected<PrivacyMode, std::string> current_privacy_mode() {
  return with_ai_settings([](AiSettings& settings) { return settings.privacy_mode; });
}

std::chrono::milliseconds provider_time_limit(ProviderType type) {
  const auto set = with_ai_settings([](AiSettings& settings) { return settings.provider_time_limit_secs; });
  // The first star opens the expected, the second the optional. When the settings cannot be
  // reached or hold no limit, the provider's own applies: 600 seconds for Local, 180 for the
  // others. A set limit holds for each provider alike.
  if (set && *set) return std::chrono::seconds(**set);
  return std::chrono::seconds(provider_record(type).default_time_limit_secs);
}

json::OrderedJson ai_settings_for_ui(const AiSettings& settings, const std::vector<std::string>& warnings) {
  json::OrderedJson out = settings_json(settings);
  // The file check does not know the key "warnings", so this form must not be saved as the
  // settings file.
  if (!warnings.empty()) out["warnings"] = warnings;
  return out;
}

}  // namespace morvantix::ai
