#pragma once
// Provider secrets in the desktop's secret store: one item per provider type and secret field,
// service "com.morvantix.fcs" and account "{type}.{field}" (claude.api_key, bedrock.session_token,
// ...): twenty accounts, all handled alike whatever a provider uses. Every store failure becomes
// one of three user texts (`credential_error_text`); a missing item is never an error.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/ai/settings/settings.hpp"
#include "app/platform/secret_store.hpp"
#include "core/common/json_reader.hpp"

namespace morvantix::ai {

inline constexpr std::string_view kCredentialService = "com.morvantix.fcs";

// "{type}.{field}"
std::string account_name(ProviderType type, CredentialField field);

// The name of the store in use, for messages ("Secret Service (Login collection)").
std::string credential_backend_name();

// "No OS credential store is available on this system ({backend}). Turn on session-only keys to
// enter credentials for this run." · "The OS credential store refused access: {}" ·
// "Credential store error: {}"
std::string credential_error_text(const platform::secret_store::StoreError& error);

// Writes the secret of one account (an empty secret removes the account instead).
std::expected<void, std::string> store_secret(ProviderType type, CredentialField field, const SecretString& secret);
// Removes one account; an account without an item counts as removed.
std::expected<void, std::string> delete_secret(ProviderType type, CredentialField field);
// The secret of one account; none when the account has no item.
std::expected<std::optional<SecretString>, std::string> read_secret(ProviderType type, CredentialField field);

// Removes all twenty accounts, each tried once; the failure texts in account order.
std::vector<std::string> clear_stored_credentials();

// For each entry in list order and each field in order: writes a present, non-empty secret,
// otherwise removes the account. Stops at the first failure and answers its text.
std::expected<void, std::string> store_provider_secrets(const std::vector<ProviderConfig>& providers);

// The answer of ai_credential_storage: {"available", "backend", "detail"}.
json::OrderedJson credential_storage_status();

}  // namespace morvantix::ai
