#include "app/platform/secret_store.hpp"

#include <libsecret/secret.h>

#include <fmt/format.h>

namespace morvantix::platform::secret_store {

namespace {

// Items are matched by their two attributes alone (no schema-name attribute), so that an item
// made by another tool with the same attributes is found too.
const SecretSchema* schema() {
  static const SecretSchema value = {
      "com.morvantix.fcs.Credential",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
  };
  return &value;
}

struct ErrorGuard {
  GError* error = nullptr;
  ~ErrorGuard() {
    if (error) g_error_free(error);
  }
};

std::string describe(const GError* error) {
  if (!error || !error->message) return "the store gave no reason";
  // GDBus puts the remote error's name in front of its message ("GDBus.Error:org....: text").
  std::string_view message(error->message);
  if (message.starts_with("GDBus.Error:")) {
    const std::size_t space = message.find(' ');
    if (space != std::string_view::npos) message.remove_prefix(space + 1);
  }
  return std::string(message);
}

StoreError to_store_error(const GError* error) {
  if (error) {
    if ((error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) ||
        (error->domain == G_DBUS_ERROR && error->code == G_DBUS_ERROR_ACCESS_DENIED)) {
      return {ErrorKind::AccessRefused, describe(error)};
    }
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED) {
      return {ErrorKind::AccessRefused, "the request to unlock the collection was dismissed"};
    }
  }
  return {ErrorKind::Other, describe(error)};
}

StoreError no_store() {
  const Setup& state = setup();
  return {ErrorKind::NoStore, state.failure};
}

// Whether items of (service, account) exist that could not be reached: the service answers a
// lookup in a locked collection (one the user did not unlock when asked) as if nothing were
// there, and a removal there as if nothing had been removed.
bool locked_items_remain(const std::string& service, const std::string& account) {
  ErrorGuard guard;
  SecretService* shared = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &guard.error);
  if (!shared) return false;
  GHashTable* attributes = secret_attributes_build(schema(), "service", service.c_str(), "account", account.c_str(),
                                                   nullptr);
  ErrorGuard search_error;
  GList* items = secret_service_search_sync(shared, schema(), attributes, SECRET_SEARCH_ALL, nullptr,
                                            &search_error.error);
  bool locked = false;
  for (GList* item = items; item; item = item->next) {
    locked = locked || secret_item_get_locked(static_cast<SecretItem*>(item->data));
  }
  g_list_free_full(items, g_object_unref);
  g_hash_table_unref(attributes);
  g_object_unref(shared);
  return locked;
}

StoreError locked_collection() {
  return {ErrorKind::AccessRefused, "the collection that holds it is locked, and it was not unlocked"};
}

Setup run_setup() {
  Setup out;
  ErrorGuard guard;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &guard.error);
  if (!service) {
    out.failure = describe(guard.error);
    return out;
  }
  out.available = true;
  ErrorGuard alias_error;
  if (SecretCollection* collection = secret_collection_for_alias_sync(
          service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &alias_error.error)) {
    if (gchar* label = secret_collection_get_label(collection)) {
      if (*label) out.backend = fmt::format("{} ({} collection)", kBackendName, label);
      g_free(label);
    }
    g_object_unref(collection);
  }
  // The service object stays alive for the process: libsecret shares it with every later call.
  return out;
}

}  // namespace

const Setup& setup() {
  static const Setup state = run_setup();
  return state;
}

std::expected<std::optional<SecretString>, StoreError> read(std::string_view service, std::string_view account) {
  if (!setup().available) return std::unexpected(no_store());
  const std::string service_text(service);
  const std::string account_text(account);
  ErrorGuard guard;
  gchar* found = secret_password_lookup_nonpageable_sync(
      schema(), nullptr, &guard.error, "service", service_text.c_str(), "account", account_text.c_str(), nullptr);
  if (guard.error) {
    if (found) secret_password_free(found);
    return std::unexpected(to_store_error(guard.error));
  }
  if (!found) {
    if (locked_items_remain(service_text, account_text)) return std::unexpected(locked_collection());
    return std::optional<SecretString>();
  }
  SecretString secret(std::string_view{found});
  secret_password_free(found);  // wipes the service's copy
  return std::optional<SecretString>(std::move(secret));
}

std::expected<void, StoreError> write(std::string_view service, std::string_view account, std::string_view label,
                                      const SecretString& secret) {
  if (!setup().available) return std::unexpected(no_store());
  const std::string service_text(service);
  const std::string account_text(account);
  const std::string label_text(label);
  ErrorGuard guard;
  const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label_text.c_str(),
                                                     secret.c_str(), nullptr, &guard.error, "service",
                                                     service_text.c_str(), "account", account_text.c_str(), nullptr);
  if (!stored) return std::unexpected(to_store_error(guard.error));
  return {};
}

std::expected<bool, StoreError> remove(std::string_view service, std::string_view account) {
  if (!setup().available) return std::unexpected(no_store());
  const std::string service_text(service);
  const std::string account_text(account);
  ErrorGuard guard;
  const gboolean removed = secret_password_clear_sync(schema(), nullptr, &guard.error, "service", service_text.c_str(),
                                                      "account", account_text.c_str(), nullptr);
  if (guard.error) return std::unexpected(to_store_error(guard.error));
  if (!removed && locked_items_remain(service_text, account_text)) return std::unexpected(locked_collection());
  return removed != FALSE;
}

}  // namespace morvantix::platform::secret_store
