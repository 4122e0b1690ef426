#pragma once
// The AI settings: which provider is active, the privacy mode, the session-only-keys switch, the
// running token totals and one configuration per provider; the one process-wide copy that every
// AI operation reads (`with_ai_settings`); the file ai_settings.json and the settings answer of
// the page.
//
// A provider's secrets (API key, AWS access key id, secret access key, session token) are
// SecretStrings: wiped when released or replaced, never written to the file or to an answer,
// where only the four has_ flags tell which are present. A secret that is present but empty
// counts as absent everywhere.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/ai/settings/provider_records.hpp"
#include "app/data/file_io.hpp"
#include "app/platform/secret_string.hpp"
#include "core/common/json_reader.hpp"
#include "core/common/poison_lock.hpp"

namespace morvantix::ai {

using platform::SecretString;

// The provider types, privacy modes and credential fields, and each provider's record, are in
// provider_records.hpp; these read the records.
std::string_view json_name(ProviderType type);     // "claude", "openai", "bedrock", "local", "managed"
std::string_view short_name(ProviderType type);    // "Claude", "OpenAI", "Bedrock", "Local", "Managed"
std::string_view display_name(ProviderType type);  // "Anthropic Claude", ..., "Morvantix AI"

std::string_view json_name(PrivacyMode mode);     // "standard", "enhanced", "strict"
std::string_view display_name(PrivacyMode mode);  // "Standard", "Enhanced", "Strict / Air-Gapped"

std::string_view field_name(CredentialField field);  // "api_key", ...
// Exact, byte-for-byte match of one of the four names.
std::optional<CredentialField> credential_field_named(std::string_view name);

// The hosted service's base address (a deployment setting of the build; its path is /v1/ai).
std::string_view default_managed_endpoint();

struct ProviderConfig {
  ProviderType provider_type = ProviderType::Claude;
  bool enabled = false;
  std::optional<SecretString> api_key;
  std::optional<std::string> model;
  std::optional<std::string> region;
  std::optional<SecretString> access_key_id;
  std::optional<SecretString> secret_access_key;
  std::optional<SecretString> session_token;
  std::optional<std::string> endpoint;

  std::optional<SecretString>& secret(CredentialField field);
  const std::optional<SecretString>& secret(CredentialField field) const;
  // The has_ flag of a field: the secret is present and not empty.
  bool has(CredentialField field) const;
  bool has_any_secret() const;
  // Wipes and drops the four secrets.
  void drop_secrets();
};

// The longest one provider call may take, first byte to last, is its record's default unless the
// settings say otherwise (`provider_time_limit_secs`, from kMinProviderTimeLimitSecs to
// kMaxProviderTimeLimitSecs).
inline constexpr std::uint32_t kMinProviderTimeLimitSecs = 10;
inline constexpr std::uint32_t kMaxProviderTimeLimitSecs = 86400;

// The largest token count the program holds: 2^53 - 1, the largest integer the page holds
// exactly. A provider may report any number; a count above this one, a reply's or a total, is held
// at it (so is a total read from the file or handed back by the page), so that the totals never
// wrap, never lose precision on their way through the page, and never fall back.
inline constexpr std::uint64_t kMaxTokenCount = (std::uint64_t{1} << 53) - 1;
inline std::uint64_t bounded_token_count(std::uint64_t count) {
  return count < kMaxTokenCount ? count : kMaxTokenCount;
}

struct AiSettings {
  std::optional<ProviderType> active_provider;
  PrivacyMode privacy_mode = PrivacyMode::Standard;
  std::vector<ProviderConfig> providers;
  bool session_only_keys = false;
  std::uint64_t total_input_tokens = 0;
  std::uint64_t total_output_tokens = 0;
  // Every provider call's limit in seconds, when the user set one (written only then).
  std::optional<std::uint32_t> provider_time_limit_secs;

  // The first entry of that type, or none.
  ProviderConfig* first_of(ProviderType type);
  const ProviderConfig* first_of(ProviderType type) const;
  bool has_any_secret() const;
};

// No active provider, standard privacy, session-only keys off, no tokens, and one disabled entry
// per provider type in type order (the Bedrock region, the local and hosted endpoints and the
// hosted model filled in).
AiSettings default_ai_settings();

// Forgets every secret: wipes them, disables every entry, clears the active provider and the
// model of every Anthropic and OpenAI entry. The privacy mode, session-only keys and the token
// totals stay.
void clear_provider_secrets(AiSettings& settings);

// ---- JSON ----
// Reading (file and argument alike): unknown keys ignored, missing keys from the defaults,
// secrets read as they stand (a legacy file may still hold them), the has_ keys ignored.
json::ReadStatus read_value(const json::Json& value, ProviderType& out);
json::ReadStatus read_value(const json::Json& value, PrivacyMode& out);
json::ReadStatus read_value(const json::Json& value, ProviderConfig& out);
json::ReadStatus read_value(const json::Json& value, AiSettings& out);

// What makes a parsed settings file other than one this program writes, or nothing: a document that
// is not one object, one that does not name its privacy mode, a provider entry that is not an
// object, or a key this program never writes (the secret keys of older files excepted, which the
// load moves out). A damaged key name would otherwise read as a missing key and take its default,
// and the default privacy mode is the least strict one. The key is quoted only when it looks like a
// key name, never when it could be a secret's text.
json::ReadStatus check_settings_file_shape(const json::Json& value);

// Overwrites every secret text of a parsed settings value with zero bytes (after it was read).
void wipe_secret_values(json::Json& value);

// Refuses a settings value whose provider entries carry a secret (a secret key, or its place in
// the array form, with a value other than null): "`providers[1].api_key` carries a secret; ...".
// The secret's text is never quoted.
json::ReadStatus refuse_secret_values(const json::Json& value);

// The written form: the six keys in order, each provider's nine written keys in order, the
// has_ flags in place of the secrets.
json::OrderedJson settings_json(const AiSettings& settings);

// ---- the settings file ----
inline constexpr std::string_view kSettingsFileName = "ai_settings.json";

// The application-data folder, created when missing, joined with "ai_settings.json".
std::expected<std::filesystem::path, std::string> ai_settings_path();

// Replaces ai_settings.json with the written form, indented by two spaces, user-only (0600).
std::expected<void, std::string> save_ai_settings(const AiSettings& settings);

// ---- the process-wide settings ----
struct SettingsState {
  AiSettings settings = default_ai_settings();
  // Set while ai_settings.json still holds secrets in plain text that the credential store has
  // not accepted: the reason, shown with every settings answer.
  std::optional<std::string> legacy_secrets_warning;
  // Set while ai_settings.json could not be read at the last load: the reason and where its copy
  // was kept, shown with every settings answer. `keep_unreadable_file` when no copy could be
  // kept: the file is then never overwritten.
  std::optional<std::string> unreadable_file_warning;
  bool keep_unreadable_file = false;
  // ai_settings.json as the last load read it or the last write left it: a file found otherwise
  // before a write was changed by someone else since, and is copied first when it is damaged.
  std::optional<app::FileStamp> file_stamp;
};

namespace detail {
common::PoisonLock& settings_lock();
SettingsState& settings_state();
}  // namespace detail

// Runs `f` on the process-wide settings under their lock; the poisoned-lock text when an earlier
// holder failed inside. An exception escaping `f` poisons the lock.
template <class F>
auto with_settings_state(F&& f) -> std::expected<std::invoke_result_t<F, SettingsState&>, std::string> {
  auto guard = detail::settings_lock().lock();
  if (!guard) return std::unexpected(std::string(common::kPoisonedLockText));
  if constexpr (std::is_void_v<std::invoke_result_t<F, SettingsState&>>) {
    f(detail::settings_state());
    return {};
  } else {
    return f(detail::settings_state());
  }
}
template <class F>
auto with_ai_settings(F&& f) {
  return with_settings_state([&](SettingsState& state) -> decltype(auto) { return f(state.settings); });
}

// A copy of the provider list (secrets included).
std::expected<std::vector<ProviderConfig>, std::string> copy_providers();
// The privacy mode in force.
std::expected<PrivacyMode, std::string> current_privacy_mode();
// The limit of one call to a provider of that type: the setting, or the type's default.
std::chrono::milliseconds provider_time_limit(ProviderType type);

// The settings answer of the page: the written form, compact, with "warnings" (texts for the
// page to show) after the six keys when there are any.
json::OrderedJson ai_settings_for_ui(const AiSettings& settings, const std::vector<std::string>& warnings = {});

}  // namespace morvantix::ai
