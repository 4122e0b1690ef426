/*
 * Keeps provider credentials in the operating system's secret store, one entry per provider type
 * and field. Writing, reading and deleting all build the entry's key through account_name under
 * one shared service name, and turn store errors into user-facing text through
 * credential_error_text. Nothing is cached here, so each call goes to the store.
 */
#include "app/ai/providers/credentials.hpp"

#include <fmt/format.h>

namespace morvantix::ai {

namespace store = platform::secret_store;

// The key of a stored entry, in the form "type.field". Changing either name makes entries saved
// under the old one unreachable.
std::string account_name(ProviderType type, CredentialField field) {
  return fmt::format("{}.{}", json_name(type), field_name(field));
}

std::string credential_backend_name() { return store::setup().backend; }

std::string credential_error_text(const store::StoreError& error) {
  switch (error.kind) {
    case store::ErrorKind::NoStore:
      return fmt::format(
          "No OS credential store is available on this system ({}). Turn on session-only keys to enter credentials "
          "for this run.",
          credential_backend_name());
    case store::ErrorKind::AccessRefused:
      return fmt::format("The OS credential store refused access: {}", error.description);
    // Leaves the switch for the general text below, which passes on the store's own description.
    case store::ErrorKind::Other: break;
  }
  return fmt::format("Credential store error: {}", error.description);
}

std::expected<void, std::string> store_secret(ProviderType type, CredentialField field, const SecretString& secret) {
  // An empty secret means removal, so no blank entry is left behind.
  if (secret.empty()) return delete_secret(type, field);
  const std::string account = account_name(type, field);
  const std::string label = fmt::format("Morvantix FCS: {}", account);
  if (auto written = store::write(kCredentialService, account, label, secret); !written) {
    return std::unexpected(credential_error_text(written.error()));
  }
  return {};
}

std::expected<void, std::string> delete_secret(ProviderType type, CredentialField field) {
  if (auto removed = store::remove(kCredentialService, account_name(type, field)); !removed) {
    return std::unexpected(credential_error_text(removed.error()));
  }
  return {};
}

std::expected<std::optional<SecretString>, std::string> read_secret(ProviderType type, CredentialField field) {
  auto found = store::read(kCredentialService, account_name(type, field));
  if (!found) return std::unexpected(credential_error_text(found.error()));
  return std::move(*found);
}

// Goes on after a failure so that one refused entry does not keep the others from being removed.
// An empty list means every removal succeeded.
std::vector<std::string> clear_stored_credentials() {
  std::vector<std::string> failures;
  for (ProviderType type : kProviderTypes) {
    for (CredentialField field : kCredentialFields) {
      if (auto removed = delete_secret(type, field); !removed) failures.push_back(std::move(removed.error()));
    }
  }
  return failures;
}

// Makes the store match the given configurations: a field that is set is written, one that is not
// is deleted. It stops at the first failure and does not undo the entries already changed.
std::expected<void, std::string> store_provider_secrets(const std::vector<ProviderConfig>& providers) {
  for (const auto& entry : providers) {
    for (CredentialField field : kCredentialFields) {
      const auto& secret = entry.secret(field);
      // The secret is dereferenced only in the branch where has(field) is true.
      auto done = entry.has(field) ? store_secret(entry.provider_type, field, *secret)
                                   : delete_secret(entry.provider_type, field);
      if (!done) return done;
    }
  }
  return {};
}

json::OrderedJson credential_storage_status() {
  const store::Setup& setup = store::setup();
  json::OrderedJson out = json::OrderedJson::object();
  out["available"] = setup.available;
  out["backend"] = setup.backend;
  if (setup.available) {
    out["detail"] = nullptr;
  } else {
    // Trailing full stops are cut because the sentence below adds its own: "no service.." becomes
    // "no service".
    std::string_view reason = setup.failure;
    while (reason.ends_with('.')) reason.remove_suffix(1);
    out["detail"] = fmt::format(
        "{} is not available: {}. Turn on session-only keys to enter credentials for this run without storing them.",
        setup.backend, reason);
  }
  return out;
}

}  // namespace morvantix::ai
