/*
 * Implements CredentialStore over libsecret. Each public call checks its names, creates a
 * CallBound and takes the process-wide store lock by that bound's deadline. It then connects to
 * the Secret Service, searches items by the service and username attributes, and reads, replaces
 * or deletes the single match. Every wait along the way shares the one deadline. GLib objects are
 * held by unique_ptr or ErrorSlot, so each early return releases them. Failures map as follows: an
 * expired bound reports NoAnswer, unreachable-store codes report NoStorageAccess, and all others
 * report PlatformFailure.
 */
#include "keyring/libsecret_store.h"

#include <libsecret/secret.h>

#include "call_bound.h"

#include <memory>
#include <mutex>
#include <string>

#include "expected/try.h"
#include "text/utf8.h"

namespace quendrix::keyring {
namespace {

// Items written by other tools (secret-tool among them) carry no schema name
// or another one; matching only the attributes finds them too.
const SecretSchema* credential_schema() {
  static const SecretSchema schema = [] {
    // Value-initialised, so every attribute slot after the two set below is zero.
    SecretSchema s{};
    s.name = "org.quendrix.Credential";
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"username", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

// libsecret's synchronous calls each spin a private main loop; one at a time
// keeps its shared service proxy out of trouble.
std::timed_mutex& store_mutex() {
  // A timed mutex, so take_store can give up at the call's deadline instead of waiting without
  // limit.
  static std::timed_mutex mutex;
  return mutex;
}

struct ObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct TableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct ValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
struct ItemListFree {
  // Unrefs each item and then frees the list; a search with no match yields a null list.
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};

using ServicePtr = std::unique_ptr<SecretService, ObjectUnref>;
using TablePtr = std::unique_ptr<GHashTable, TableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;
using ItemList = std::unique_ptr<GList, ItemListFree>;

// Owns the GError a libsecret call may fill in.
class ErrorSlot {
 public:
  GError** out() { return &error_; }
  explicit operator bool() const { return error_ != nullptr; }
  ~ErrorSlot() {
    if (error_) g_error_free(error_);
  }

  std::string message() const {
    if (!error_ || !error_->message) return "unknown error";
    // The message is converted to UTF-8 lossily, so bad bytes in system text cannot break the
    // error string.
    return text::to_utf8_lossy(error_->message);
  }

  // Whether the failure means the store could not be reached or used at all,
  // as opposed to the store answering with a failure.
  bool is_unreachable() const {
    if (!error_) return false;
    // Among libsecret's own codes, only a locked store counts as unreachable.
    if (error_->domain == SECRET_ERROR) return error_->code == SECRET_ERROR_IS_LOCKED;
    if (error_->domain == G_IO_ERROR) {
      return error_->code == G_IO_ERROR_CANCELLED || error_->code == G_IO_ERROR_CLOSED ||
             error_->code == G_IO_ERROR_NOT_FOUND || error_->code == G_IO_ERROR_CONNECTION_REFUSED;
    }
    if (error_->domain == G_DBUS_ERROR) {
      return error_->code == G_DBUS_ERROR_SERVICE_UNKNOWN ||
             error_->code == G_DBUS_ERROR_NO_REPLY || error_->code == G_DBUS_ERROR_DISCONNECTED ||
             error_->code == G_DBUS_ERROR_NO_SERVER ||
             error_->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND ||
             error_->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED;
    }
    return false;
  }

  StoreError to_store_error(const CallBound& bound) const {
    // Expiry is checked before the error code: a call the watch cancelled fails with a
    // cancellation error, and this reports it as NoAnswer with the bound's span.
    if (bound.expired()) return StoreError::no_answer(bound.span());
    return is_unreachable() ? StoreError::no_storage_access(message())
                            : StoreError::platform_failure(message());
  }

 private:
  GError* error_ = nullptr;
};

StoreResult<ServicePtr> connect_service(const CallBound& bound) {
  ErrorSlot error;
  SecretService* service =
      secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, bound.cancellable(), error.out());
  if (!service) {
    // A null service with no error filled in is reported as "no Secret Service".
    if (bound.expired()) return std::unexpected(StoreError::no_answer(bound.span()));
    return std::unexpected(
        StoreError::no_storage_access(error ? error.message() : "no Secret Service"));
  }
  return ServicePtr(service);
}

TablePtr entry_attributes(std::string_view service, std::string_view entry) {
  // The table owns its keys and values through g_free. g_strndup copies exactly the view's bytes,
  // since a string_view need not end in NUL, and check_entry has already ruled out NUL inside the
  // names.
  TablePtr table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(table.get(), g_strdup("service"), g_strndup(service.data(), service.size()));
  g_hash_table_insert(table.get(), g_strdup("username"), g_strndup(entry.data(), entry.size()));
  return table;
}

std::string item_path(SecretItem* item) {
  const char* path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
  // An item without an object path shows as "?", so the ambiguity list still has one entry per
  // item.
  return path ? path : "?";
}

// Every item stored under the service and entry name, in any collection,
// with the connection they came through.
struct Lookup {
  ServicePtr service;
  ItemList items;
};

StoreResult<Lookup> lookup(const CallBound& bound, std::string_view service_name,
                           std::string_view entry, SecretSearchFlags extra) {
  // The service is kept in the Lookup so that set can create an item through the same connection
  // when the search finds nothing.
  ServicePtr service = QUENDRIX_TRY(connect_service(bound));
  ErrorSlot error;
  auto attributes = entry_attributes(service_name, entry);
  // SECRET_SEARCH_ALL returns every match rather than the first, which only_item needs in order to
  // spot duplicates. UNLOCK asks for locked items to be unlocked, and get adds LOAD_SECRETS
  // through extra.
  ItemList items(secret_service_search_sync(
      service.get(), credential_schema(), attributes.get(),
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | extra),
      bound.cancellable(), error.out()));
  if (error) return std::unexpected(error.to_store_error(bound));
  return Lookup{std::move(service), std::move(items)};
}

// Zero items gives NoEntry. Two or more give Ambiguous, with one object path per item, so two
// items produce a two-entry list. A single item that is still locked gives NoStorageAccess.
StoreResult<SecretItem*> only_item(const ItemList& items) {
  const guint count = g_list_length(items.get());
  if (count == 0) return std::unexpected(StoreError::no_entry());
  if (count > 1) {
    std::vector<std::string> paths;
    for (GList* l = items.get(); l; l = l->next) {
      paths.push_back(item_path(static_cast<SecretItem*>(l->data)));
    }
    return std::unexpected(StoreError::ambiguous(std::move(paths)));
  }
  auto* item = static_cast<SecretItem*>(items.get()->data);
  if (secret_item_get_locked(item)) {
    return std::unexpected(
        StoreError::no_storage_access("the collection holding the item is locked"));
  }
  return item;
}

StoreResult<void> create_item(const CallBound& bound, SecretService* service,
                              std::string_view service_name, std::string_view entry,
                              SecretValue* value) {
  ErrorSlot error;
  auto attributes = entry_attributes(service_name, entry);
  // For entry user1 and service mail, the label reads "user1 for mail".
  const std::string label = std::string(entry) + " for " + std::string(service_name);
  if (!secret_service_store_sync(service, credential_schema(), attributes.get(),
                                 SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                 bound.cancellable(), error.out())) {
    return std::unexpected(error.to_store_error(bound));
  }
  return {};
}

// The store's lock, taken by the call's deadline: a call that waits for one
// the store does not answer ends with that one.
StoreResult<std::unique_lock<std::timed_mutex>> take_store(const CallBound& bound) {
  std::unique_lock lock(store_mutex(), std::defer_lock);
  // Time spent queued behind another call counts against this call's bound; if the lock is not
  // free by the deadline, the call ends as NoAnswer.
  if (!lock.try_lock_until(bound.deadline())) {
    return std::unexpected(StoreError::no_answer(bound.span()));
  }
  return lock;
}

}  // namespace

StoreResult<std::string> LibsecretStore::get(std::string_view service, std::string_view entry) {
  QUENDRIX_TRY(check_entry(service, entry));
  const CallBound bound(answer_bound_);
  const auto lock = QUENDRIX_TRY(take_store(bound));
  // LOAD_SECRETS asks the search to fetch secrets along with the items, so the secret is normally
  // present without a second round trip.
  const Lookup found = QUENDRIX_TRY(lookup(bound, service, entry, SECRET_SEARCH_LOAD_SECRETS));
  SecretItem* item = QUENDRIX_TRY(only_item(found.items));
  ValuePtr value(secret_item_get_secret(item));
  // If the secret was not loaded, it is loaded explicitly; an item that still holds none is a
  // platform failure.
  if (!value) {
    ErrorSlot error;
    if (!secret_item_load_secret_sync(item, bound.cancellable(), error.out())) {
      return std::unexpected(error.to_store_error(bound));
    }
    value.reset(secret_item_get_secret(item));
    if (!value) return std::unexpected(StoreError::platform_failure("the item holds no secret"));
  }
  gsize length = 0;
  const char* bytes = secret_value_get(value.get(), &length);
  // A null byte pointer yields an empty string. The length, not a terminator, sets the size, so
  // embedded NUL bytes are kept.
  std::string secret(bytes ? bytes : "", bytes ? length : 0);
  if (!text::is_valid_utf8(secret)) return std::unexpected(StoreError::bad_encoding());
  return secret;
}

StoreResult<void> LibsecretStore::set(std::string_view service, std::string_view entry,
                                      std::string_view secret) {
  QUENDRIX_TRY(check_entry(service, entry));
  QUENDRIX_TRY(check_secret(secret));
  const CallBound bound(answer_bound_);
  const auto lock = QUENDRIX_TRY(take_store(bound));
  const Lookup found = QUENDRIX_TRY(lookup(bound, service, entry, SECRET_SEARCH_NONE));
  ValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  // A null list means no match, and the secret goes into a new item in the default collection.
  // Otherwise exactly one item must match and receives the new value; two or more fail as
  // Ambiguous, and no item is changed.
  if (!found.items) return create_item(bound, found.service.get(), service, entry, value.get());
  SecretItem* item = QUENDRIX_TRY(only_item(found.items));
  ErrorSlot error;
  if (!secret_item_set_secret_sync(item, value.get(), bound.cancellable(), error.out())) {
    return std::unexpected(error.to_store_error(bound));
  }
  return {};
}

StoreResult<void> LibsecretStore::remove(std::string_view service, std::string_view entry) {
  QUENDRIX_TRY(check_entry(service, entry));
  const CallBound bound(answer_bound_);
  const auto lock = QUENDRIX_TRY(take_store(bound));
  const Lookup found = QUENDRIX_TRY(lookup(bound, service, entry, SECRET_SEARCH_NONE));
  // Removing an entry that does not exist fails with NoEntry rather than succeeding.
  SecretItem* item = QUENDRIX_TRY(only_item(found.items));
  ErrorSlot error;
  if (!secret_item_delete_sync(item, bound.cancellable(), error.out())) {
    return std::unexpected(error.to_store_error(bound));
  }
  return {};
}

}  // namespace quendrix::keyring
