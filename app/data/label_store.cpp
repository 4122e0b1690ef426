/*
 * Keeps label sets in one process-wide map behind a single lock. Each operation takes the lock,
 * reports a failed lock as an error and does its map work while holding it. Sets are shared and
 * immutable, so a set already handed out stays valid after its entry is replaced or dropped.
 */
#include "app/data/label_store.hpp"

#include <fmt/format.h>

#include <unordered_map>
#include <utility>

#include "app/data/label_binding.hpp"
#include "core/common/poison_lock.hpp"

namespace morvantix::app::label_store {

namespace {

struct StringHash {
  using is_transparent = void;
  // Together with equal_to<>, this lets the map be searched by string_view without building a
  // string.
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

struct Store {
  common::PoisonLock lock;
  std::unordered_map<std::string, Entry, StringHash, std::equal_to<>> entries;
};

// Built on first use; the language makes that initialization happen once even with several
// threads.
Store& store() {
  static Store instance;
  return instance;
}

}  // namespace

std::string lock_error() { return fmt::format("Label store lock error: {}", common::kPoisonedLockText); }

std::expected<void, std::string> insert(std::string set_id, LabelSet set, SourceFile source_file) {
  Store& s = store();
  auto guard = s.lock.lock();
  if (!guard) return std::unexpected(lock_error());
  s.entries.insert_or_assign(std::move(set_id),
                             Entry{std::move(source_file), std::make_shared<const LabelSet>(std::move(set))});
  return {};
}

// Returns a copy of the entry, so the caller can use it after the lock is released. An absent id
// is a success holding nullopt, not an error.
std::expected<std::optional<Entry>, std::string> find(std::string_view set_id) {
  Store& s = store();
  auto guard = s.lock.lock();
  if (!guard) return std::unexpected(lock_error());
  auto it = s.entries.find(set_id);
  if (it == s.entries.end()) return std::nullopt;
  return it->second;
}

std::expected<void, std::string> drop(std::string_view set_id) {
  Store& s = store();
  auto guard = s.lock.lock();
  if (!guard) return std::unexpected(lock_error());
  // An id that is not stored counts as success, so dropping twice does no harm.
  if (auto it = s.entries.find(set_id); it != s.entries.end()) s.entries.erase(it);
  return {};
}

std::expected<void, std::string> clear() {
  Store& s = store();
  auto guard = s.lock.lock();
  if (!guard) return std::unexpected(lock_error());
  s.entries.clear();
  return {};
}

std::expected<std::vector<ListedEntry>, std::string> list() {
  Store& s = store();
  auto guard = s.lock.lock();
  if (!guard) return std::unexpected(lock_error());
  std::vector<ListedEntry> out;
  out.reserve(s.entries.size());
  for (const auto& [id, entry] : s.entries) out.push_back({id, entry});
  return out;
}

std::expected<SharedLabelSet, std::string> lookup(std::string_view set_id, const fcs::FcsFile& file) {
  auto entry = find(set_id);
  if (!entry) return std::unexpected(entry.error());
  // Callers must test for a null set as well as for an error.
  if (!*entry) return nullptr;
  // find has already released the lock, so computing the fingerprint does not hold up other users
  // of the store.
  if (label_binding_fingerprint(file) != (*entry)->source_file.fingerprint) {
    return std::unexpected(fmt::format(
        "Label set '{}' ({}) was made for {}, not this file. Labels are addressed by event index, so applying them "
        "here would count the wrong cells. Re-import the labels for this file.",
        set_id, (*entry)->set->source, (*entry)->source_file.path));
  }
  return (*entry)->set;
}

}  // namespace morvantix::app::label_store
