// The AI settings commands: loading, checking and saving the settings, setting and clearing
// provider secrets (kept in the desktop's secret store, or for this run only), the store's
// status, the local provider's backend, the live model lists and the connection test.
//
// Secrets never leave wiped memory for an answer, a log line or the settings file. The commands
// that change the settings (load, save, set, clear) run one at a time, so a key set while a load
// reads the store is never overwritten by the load; within each, the in-memory settings are
// changed first, then the store, then the file, and a later failure does not undo the earlier
// changes.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include <fmt/format.h>

#include "app/ai/providers/credentials.hpp"
#include "app/ai/providers/local.hpp"
#include "app/ai/providers/provider.hpp"
#include "app/ai/providers/provider_clients.hpp"
#include "app/ai/settings/settings.hpp"
#include "app/ai/settings/settings_recovery.hpp"
#include "app/commands/command_groups.hpp"
#include "app/data/file_io.hpp"
#include "app/platform/wiped_frees.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::app {

namespace {

using ai::AiSettings;
using ai::CredentialField;
using ai::ProviderConfig;
using ai::ProviderType;

// A settings file larger than this is not read (it holds six keys and a handful of entries).
constexpr std::uint64_t kMaxSettingsFileBytes = std::uint64_t{1} << 20;

constexpr std::string_view kRetiredBedrockModel = "anthropic.claude-3-5-sonnet-20241022-v2:0";
constexpr std::string_view kTestPrompt = "Say 'connected' in one word.";

std::mutex& settings_commands_mutex() {
  static std::mutex mutex;
  return mutex;
}

void warn(std::string_view text) { fmt::print(stderr, "WARNING: {}\n", text); }

bool blank(std::string_view text) { return unicode::trim(text).empty(); }

// Anthropic and OpenAI: the models are listed from the account, with its key.
bool keyed_type(ProviderType type) { return ai::provider_record(type).account_models; }

// Anthropic and OpenAI entries without an API key keep no model choice.
void drop_keyless_models(AiSettings& settings) {
  for (auto& entry : settings.providers) {
    if (keyed_type(entry.provider_type) && !entry.has(CredentialField::ApiKey)) entry.model.reset();
  }
}

// The texts the page shows with the settings: the legacy-file warning, then one for each plain
// http Ollama endpoint of another machine.
std::vector<std::string> settings_warnings(const AiSettings& settings, std::optional<std::string> legacy,
                                           std::optional<std::string> unreadable = std::nullopt) {
  std::vector<std::string> warnings;
  if (unreadable) warnings.push_back(std::move(*unreadable));
  if (legacy) warnings.push_back(std::move(*legacy));
  for (const auto& entry : settings.providers) {
    if (entry.provider_type != ProviderType::Local) continue;
    if (auto warning = ai::local::endpoint_warning(settings.privacy_mode, entry))
      warnings.push_back(std::move(*warning));
  }
  return warnings;
}

std::vector<std::string> current_warnings(const AiSettings& settings) {
  auto held = ai::with_settings_state(
      [](ai::SettingsState& state) { return std::pair(state.legacy_secrets_warning, state.unreadable_file_warning); });
  if (!held) return settings_warnings(settings, std::nullopt);
  return settings_warnings(settings, held->first, held->second);
}

std::string legacy_warning_text(std::string_view failure) {
  return fmt::format(
      "ai_settings.json still holds API keys in plain text: they could not be moved into {} ({}). They are used for "
      "this run only, the file is left as it is so that they are not lost, and the move is tried again at the next "
      "load.",
      ai::credential_backend_name(), failure);
}

std::optional<std::string> damage_of(const std::filesystem::path& path);

// A file that changed since the last load or write, and cannot be loaded now, is copied before it
// is overwritten; the refusal when no copy can be kept.
std::expected<void, std::string> keep_changed_damage() {
  auto path = ai::ai_settings_path();
  if (!path) return std::unexpected(std::move(path.error()));
  auto known = ai::with_settings_state([](ai::SettingsState& state) { return state.file_stamp; });
  if (!known) return std::unexpected(std::move(known.error()));
  const auto now = file_stamp(path->string());
  struct stat info {};
  if (::lstat(path->c_str(), &info) != 0 && errno == ENOENT) return {};
  if (now && *known && *now == **known) return {};
  const auto damage = damage_of(*path);
  if (!damage) return {};
  auto copy = ai::keep_damaged_copy(*path);
  if (!copy) {
    return std::unexpected(fmt::format(
        "ai_settings.json changed since it was loaded and cannot be read ({}), and no copy of it could be kept ({}), "
        "so it is not overwritten; the change holds for this run. Move the file away (or mend it) and load the "
        "settings again.",
        *damage, copy.error()));
  }
  warn(
      fmt::format("ai_settings.json changed since it was loaded and cannot be read ({}); a copy of it was kept at {} "
                  "before it was overwritten.",
                  *damage, copy->string()));
  return {};
}

// The file's stamp as this program left it.
void note_file_stamp() {
  auto path = ai::ai_settings_path();
  std::optional<FileStamp> stamp = path ? file_stamp(path->string()) : std::nullopt;
  (void)ai::with_settings_state([&](ai::SettingsState& state) { state.file_stamp = stamp; });
}

// Writes the settings file. While the file still holds plain-text keys that no store has
// accepted, it is overwritten only once the store takes the keys held in memory (or when the
// keys are to be forgotten: `forget_legacy_keys`, or session-only keys).
std::expected<void, std::string> write_settings_file(const AiSettings& copy, bool forget_legacy_keys = false) {
  auto keep = ai::with_settings_state([](ai::SettingsState& state) { return state.keep_unreadable_file; });
  if (!keep) return std::unexpected(std::move(keep.error()));
  if (*keep) {
    return std::unexpected(std::string(
        "ai_settings.json could not be read and no copy of it could be kept, so it is not overwritten; the change "
        "holds for this run. Move the file away (or mend it) and load the settings again."));
  }
  auto pending = ai::with_settings_state(
      [](ai::SettingsState& state) { return state.legacy_secrets_warning.has_value(); });
  if (!pending) return std::unexpected(std::move(pending.error()));
  if (*pending && !forget_legacy_keys && !copy.session_only_keys) {
    if (auto stored = ai::store_provider_secrets(copy.providers); !stored) {
      return std::unexpected(fmt::format(
          "{} ai_settings.json still holds API keys in plain text that are stored nowhere else, so it is left as it "
          "is; the change holds for this run.",
          stored.error()));
    }
    fmt::print(stderr, "Migrated AI credentials out of ai_settings.json into {}.\n", ai::credential_backend_name());
  }
  if (auto kept = keep_changed_damage(); !kept) return kept;
  if (auto saved = ai::save_ai_settings(copy); !saved) return saved;
  note_file_stamp();
  (void)ai::with_settings_state([](ai::SettingsState& state) {
    state.legacy_secrets_warning.reset();
    state.unreadable_file_warning.reset();  // the file now holds what the user saved
  });
  return {};
}

// ---- ai_load_settings ----

// The file's text; none when nothing is at the path. Only a regular file up to the size limit is
// read.
// Only when nothing at all is at the path does the load start from the defaults: a link that leads
// nowhere or round in a loop is a file that cannot be read.
std::expected<std::optional<std::string>, std::string> read_settings_file(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return std::unexpected(last_error_text());
  }
  auto text = read_regular_file(path.string(), {kMaxSettingsFileBytes, "an AI settings file"});
  if (!text) return std::unexpected(std::move(text.error().text));
  if (!unicode::is_valid_utf8(*text)) {
    platform::wipe(*text);
    return std::unexpected(std::string(kNotUtf8Text));
  }
  return std::optional<std::string>(std::move(*text));
}

// A parser message without the text it had last read, which may be part of a secret: that text
// is overwritten, not only cut off.
std::string without_read_context(std::string message) {
  if (const std::size_t at = message.find("; last read: "); at != std::string::npos) {
    platform::secure_zero(message.data() + at, message.size() - at);
    message.resize(at);
  }
  return message;
}

// Settings from the file text, or the reader's message. The file may hold secrets (a key written
// by an older version): what the reader frees while it reads, and the value it read, are wiped.
std::expected<AiSettings, std::string> parse_settings(std::string& text) {
  const platform::WipedFrees wiped;
  auto parsed = json::parse_strict(text);
  platform::wipe(text);
  if (!parsed) return std::unexpected(without_read_context(std::move(parsed.error())));
  AiSettings settings;
  auto read = ai::check_settings_file_shape(*parsed);
  if (read) read = read_value(*parsed, settings);
  ai::wipe_secret_values(*parsed);
  if (!read) return std::unexpected(std::move(read.error()));
  return settings;
}

// Why the file at `path` could not be loaded, or none when it can (or nothing is there).
std::optional<std::string> damage_of(const std::filesystem::path& path) {
  auto text = read_settings_file(path);
  if (!text) return std::move(text.error());
  if (!*text) return std::nullopt;
  auto parsed = parse_settings(**text);
  if (!parsed) return std::move(parsed.error());
  return std::nullopt;
}

// Fills the secrets of every entry from the store; the failures as warnings.
void read_stored_secrets(AiSettings& settings) {
  std::vector<std::string> failures;
  for (auto& entry : settings.providers) {
    for (CredentialField field : ai::kCredentialFields) {
      auto found = ai::read_secret(entry.provider_type, field);
      if (!found) {
        failures.push_back(std::move(found.error()));
        continue;
      }
      if (!*found) continue;
      if (blank((*found)->view())) {
        entry.secret(field).reset();
      } else {
        entry.secret(field) = std::move(**found);
      }
    }
  }
  for (const auto& failure : failures) warn(fmt::format("could not read a stored credential: {}", failure));
}

// Keys kept for the session live only in memory: a load (a reload of the page) keeps those the
// running program holds, for every entry the loaded settings have.
void keep_session_keys(AiSettings& settings) {
  auto held = ai::copy_providers();
  if (!held) return;
  for (const auto& memory : *held) {
    ProviderConfig* entry = settings.first_of(memory.provider_type);
    if (!entry) continue;
    for (CredentialField field : ai::kCredentialFields) {
      if (memory.has(field) && !entry->has(field)) entry->secret(field) = memory.secret(field);
    }
  }
}

CommandResult ai_load_settings(Call& call) {
  call.release_message();
  std::lock_guard serial(settings_commands_mutex());
  auto path = ai::ai_settings_path();
  if (!path) return std::unexpected(std::move(path.error()));

  AiSettings settings = ai::default_ai_settings();
  std::optional<ai::DamagedSettings> damaged;
  const std::optional<FileStamp> stamp = file_stamp(path->string());
  if (auto text = read_settings_file(*path); !text) {
    damaged = ai::recover_damaged_settings(*path, text.error());
  } else if (*text) {
    auto parsed = parse_settings(**text);
    if (parsed) {
      settings = std::move(*parsed);
    } else {
      damaged = ai::recover_damaged_settings(*path, parsed.error());
    }
  }
  if (damaged) {
    warn(damaged->warning);
    settings = std::move(damaged->settings);
  }

  for (auto& entry : settings.providers) {
    if (entry.provider_type == ProviderType::Bedrock && entry.model == kRetiredBedrockModel) entry.model.reset();
  }

  bool rewrite = false;
  std::optional<std::string> legacy_warning;
  if (settings.has_any_secret()) {
    if (settings.session_only_keys) {
      ai::clear_provider_secrets(settings);
      rewrite = true;
    } else if (auto stored = ai::store_provider_secrets(settings.providers); stored) {
      fmt::print(stderr, "Migrated AI credentials out of ai_settings.json into {}.\n", ai::credential_backend_name());
      rewrite = true;
    } else {
      warn(
          fmt::format("could not move AI credentials into {}: {} Leaving ai_settings.json as it is so the keys are "
                      "not lost.",
                      ai::credential_backend_name(), stored.error()));
      legacy_warning = legacy_warning_text(stored.error());
    }
  } else if (!settings.session_only_keys) {
    read_stored_secrets(settings);
  }
  if (settings.session_only_keys) keep_session_keys(settings);

  std::optional<FileStamp> left = stamp;
  if (rewrite) {
    if (auto saved = ai::save_ai_settings(settings); !saved) return std::unexpected(std::move(saved.error()));
    left = file_stamp(path->string());
  }
  drop_keyless_models(settings);

  std::optional<std::string> unreadable_warning;
  if (damaged) unreadable_warning = damaged->warning;
  auto installed = ai::with_settings_state([&](ai::SettingsState& state) {
    state.settings = settings;
    state.legacy_secrets_warning = legacy_warning;
    state.unreadable_file_warning = unreadable_warning;
    state.keep_unreadable_file = damaged && !damaged->copy;
    state.file_stamp = left;
  });
  if (!installed) return std::unexpected(std::move(installed.error()));
  return ai::ai_settings_for_ui(settings, settings_warnings(settings, legacy_warning, unreadable_warning));
}

// ---- ai_save_settings ----

// The `settings` argument: read as AiSettings, refused when an entry carries a secret.
struct SettingsArgument {
  AiSettings settings;
};

json::ReadStatus read_value(const json::Json& value, SettingsArgument& out) {
  if (auto refused = ai::refuse_secret_values(value); !refused) return refused;
  return read_value(value, out.settings);
}

CommandResult ai_save_settings(Call& call) {
  AiSettings received = call.arg<SettingsArgument>("settings").settings;
  std::lock_guard serial(settings_commands_mutex());

  struct Changed {
    bool old_mode;
    AiSettings copy;
  };
  auto changed = ai::with_ai_settings([&](AiSettings& memory) {
    const bool old_mode = memory.session_only_keys;
    for (auto& entry : received.providers) {
      const ProviderConfig* held = memory.first_of(entry.provider_type);
      if (!held) continue;
      for (CredentialField field : ai::kCredentialFields) {
        const auto& secret = held->secret(field);
        if (secret && !blank(secret->view())) {
          entry.secret(field) = *secret;
        } else {
          entry.secret(field).reset();
        }
      }
    }
    drop_keyless_models(received);
    // The page does not show the call time limit: a save without one keeps the one in force.
    if (!received.provider_time_limit_secs) received.provider_time_limit_secs = memory.provider_time_limit_secs;
    // The page hands back the totals it was last given: usage counted since then is kept, so a save
    // never lowers them.
    received.total_input_tokens = std::max(received.total_input_tokens, memory.total_input_tokens);
    received.total_output_tokens = std::max(received.total_output_tokens, memory.total_output_tokens);
    memory = received;
    return Changed{old_mode, received};
  });
  if (!changed) return std::unexpected(std::move(changed.error()));
  const AiSettings& copy = changed->copy;

  if (copy.session_only_keys != changed->old_mode) {
    if (copy.session_only_keys) {
      for (const auto& failure : ai::clear_stored_credentials()) {
        warn(fmt::format("could not remove a stored credential: {}", failure));
      }
    } else if (auto stored = ai::store_provider_secrets(copy.providers); !stored) {
      return std::unexpected(std::move(stored.error()));
    }
  }
  if (auto saved = write_settings_file(copy); !saved) return std::unexpected(std::move(saved.error()));
  return nullptr;
}

// ---- ai_set_credential ----

CommandResult ai_set_credential(Call& call) {
  const auto type = call.arg<ProviderType>("providerType");
  const auto field_text = call.arg<std::string>("field");
  auto value = call.optional_arg<platform::SecretString>("value");
  call.wipe_string_arg("value");
  const auto field = ai::credential_field_named(field_text);
  if (!field) return std::unexpected(fmt::format("Unknown credential field: {}", field_text));

  std::lock_guard serial(settings_commands_mutex());
  auto changed = ai::with_ai_settings([&](AiSettings& memory) -> std::expected<AiSettings, std::string> {
    ProviderConfig* entry = memory.first_of(type);
    if (!entry) return std::unexpected(fmt::format("Provider {} not configured", ai::short_name(type)));
    if (value && blank(value->view())) value.reset();
    entry->secret(*field) = std::move(value);
    const ai::CredentialFields enabled_by = ai::provider_record(type).enabled_by;
    entry->enabled = std::ranges::all_of(ai::kCredentialFields,
                                         [&](CredentialField f) { return !enabled_by.contains(f) || entry->has(f); });
    drop_keyless_models(memory);
    return memory;
  });
  if (!changed) return std::unexpected(std::move(changed.error()));
  if (!*changed) return std::unexpected(std::move(changed->error()));
  const AiSettings& copy = **changed;

  if (!copy.session_only_keys) {
    const ProviderConfig* entry = copy.first_of(type);
    const auto& secret = entry->secret(*field);
    auto done = entry->has(*field) ? ai::store_secret(type, *field, *secret) : ai::delete_secret(type, *field);
    if (!done) return std::unexpected(std::move(done.error()));
  }
  if (auto saved = write_settings_file(copy); !saved) return std::unexpected(std::move(saved.error()));
  return ai::ai_settings_for_ui(copy, current_warnings(copy));
}

// ---- ai_clear_all_keys ----

CommandResult ai_clear_all_keys(Call& call) {
  call.release_message();
  std::lock_guard serial(settings_commands_mutex());
  auto cleared = ai::with_ai_settings([](AiSettings& memory) {
    ai::clear_provider_secrets(memory);
    return memory;
  });
  if (!cleared) return std::unexpected(std::move(cleared.error()));
  for (const auto& failure : ai::clear_stored_credentials()) {
    warn(fmt::format("could not remove a stored credential: {}", failure));
  }
  if (auto saved = write_settings_file(*cleared, true); !saved) return std::unexpected(std::move(saved.error()));
  return ai::ai_settings_for_ui(*cleared, current_warnings(*cleared));
}

// ---- ai_credential_storage, ai_local_backend ----

CommandResult ai_credential_storage(Call& call) {
  call.release_message();
  return ai::credential_storage_status();
}

CommandResult ai_local_backend(Call& call) {
  call.release_message();
  auto providers = ai::copy_providers();
  if (!providers) return std::unexpected(std::move(providers.error()));
  for (const auto& entry : *providers) {
    if (entry.provider_type == ProviderType::Local) return OrderedJson(ai::json_name(ai::local_backend_of(entry)));
  }
  return OrderedJson(ai::json_name(ai::LocalBackend::Unset));
}

// The first entry of the type in a copy of the provider list.
std::expected<ProviderConfig, std::string> provider_entry(ProviderType type) {
  auto providers = ai::copy_providers();
  if (!providers) return std::unexpected(std::move(providers.error()));
  for (auto& entry : *providers) {
    if (entry.provider_type == type) return std::move(entry);
  }
  return std::unexpected(fmt::format("Provider {} not configured", ai::short_name(type)));
}

// ---- ai_list_remote_models ----

platform::HttpOptions listing_options() {
  platform::HttpOptions options;
  options.connect_timeout = std::chrono::seconds(10);
  options.total_timeout = std::chrono::seconds(30);
  return options;
}

CommandResult ai_list_remote_models(Call& call) {
  const auto type = call.arg<ProviderType>("providerType");
  auto entry = provider_entry(type);
  if (!entry) return std::unexpected(std::move(entry.error()));
  const auto list_models = ai::provider_client(type).list_models;
  if (!keyed_type(type) || !list_models)
    return std::unexpected(std::string("Live model listing is only supported for Claude and OpenAI"));
  if (auto permitted = ai::enforce_privacy_mode(type); !permitted) {
    return std::unexpected(std::move(permitted.error().text));
  }
  auto ids = list_models(*entry, listing_options());
  if (!ids) return std::unexpected(std::move(ids.error().text));
  return OrderedJson(*ids);
}

// ---- ai_test_provider ----

platform::HttpOptions test_options() {
  platform::HttpOptions options;
  options.connect_timeout = std::chrono::seconds(10);
  options.total_timeout = std::chrono::seconds(60);
  return options;
}

ai::ChatTurnRequest test_turn() {
  ai::ChatTurnRequest turn;
  ai::ChatMessage message;
  message.role = ai::ChatRole::User;
  message.content = std::string(kTestPrompt);
  turn.messages.push_back(std::move(message));
  turn.max_tokens = 10;
  return turn;
}

CommandResult ai_test_provider(Call& call) {
  const auto type = call.arg<ProviderType>("providerType");
  auto entry = provider_entry(type);
  if (!entry) return std::unexpected(std::move(entry.error()));
  if (auto permitted = ai::enforce_privacy_mode(type); !permitted) {
    return std::unexpected(std::move(permitted.error().text));
  }
  auto connected = ai::provider_client(type).test(*entry, test_turn(), test_options());
  if (!connected) return std::unexpected(std::move(connected.error().text));
  return OrderedJson(*connected);
}

}  // namespace

void register_ai_settings_commands(CommandTable& table) {
  table.add_async("ai_load_settings", ai_load_settings);
  table.add_async("ai_save_settings", ai_save_settings);
  table.add_async("ai_set_credential", ai_set_credential);
  table.add_async("ai_clear_all_keys", ai_clear_all_keys);
  table.add_async("ai_credential_storage", ai_credential_storage);
  table.add_exchange("ai_list_remote_models", ai_list_remote_models);
  table.add_async("ai_local_backend", ai_local_backend);
  table.add_exchange("ai_test_provider", ai_test_provider);
}

}  // namespace morvantix::app
