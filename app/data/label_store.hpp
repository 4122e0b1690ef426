#pragma once
// The process-wide store of label sets: per-event population codes of one file, kept by set id.
//
// Each entry binds its set to the file it was made for (the path as the producing command got it
// and the file's label-binding fingerprint); a set is handed out only for a file with the same
// fingerprint. The one lock is held only for the map operation itself; fingerprints are computed
// outside it, on shared holds of the immutable sets.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fcs/types.hpp"

namespace morvantix::app {

// The code of an event that belongs to no population.
inline constexpr std::uint32_t kUnlabelledCode = 4294967295u;

struct LabelSet {
  std::vector<std::uint32_t> codes;  // one per event, in event order (may be shorter than the file)
  std::vector<std::string> names;    // code c names the population at position c
  std::string source;                // where the labels came from, as the producer words it
};

struct SourceFile {
  std::string path;         // as the producing command received it
  std::string fingerprint;  // label_binding_fingerprint of the file when the set was made
};

using SharedLabelSet = std::shared_ptr<const LabelSet>;

namespace label_store {

struct Entry {
  SourceFile source_file;
  SharedLabelSet set;
};

// Stores (or replaces) the set under `set_id`. Fails only with "Label store lock error: {}".
std::expected<void, std::string> insert(std::string set_id, LabelSet set, SourceFile source_file);

// The entry of `set_id` as stored (none when absent), without any check against a file.
std::expected<std::optional<Entry>, std::string> find(std::string_view set_id);

// The set of `set_id` for use with `file`: none when absent; the "was made for {}, not this file"
// message when the file's fingerprint differs from the stored one; "Label store lock error: {}".
std::expected<SharedLabelSet, std::string> lookup(std::string_view set_id, const fcs::FcsFile& file);

// Removes the entry of `set_id` when there is one. Fails only with "Label store lock error: {}".
std::expected<void, std::string> drop(std::string_view set_id);

// Removes every entry. Fails only with "Label store lock error: {}" (the store is then unchanged).
std::expected<void, std::string> clear();

struct ListedEntry {
  std::string set_id;
  Entry entry;
};
// A copy of every entry (shared sets), in the store's own order, taken under the lock.
std::expected<std::vector<ListedEntry>, std::string> list();

// "Label store lock error: poisoned lock: another task failed inside"
std::string lock_error();

}  // namespace label_store
}  // namespace morvantix::app
