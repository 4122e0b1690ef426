#pragma once
// The process-wide cache of opened FCS files.
//
// Files are keyed by the path text exactly as the page sends it (no normalisation: another
// spelling of the same file is another entry), kept in insertion order, at most 20 at a time; a
// new file pushes out the one inserted first (a hit does not refresh an entry). Each entry keeps
// the stamp its file had on disk (size, last-write time, identity) when it was read: a file
// rewritten or replaced at the same path since is read again, and its compensated matrices are
// dropped, so no request works on the old events; a file that can no longer be found keeps being
// served from memory. The lock is held
// for the whole opening of a missing file, so opening is serialised process-wide and two
// requests for one new path read it once. Cached files are immutable and shared: a file removed
// from the cache stays valid for every holder.
//
// Lock order: this cache's lock comes before the compensated-data cache's lock.

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/fcs/types.hpp"

namespace morvantix::app {

using SharedFile = std::shared_ptr<const fcs::FcsFile>;

namespace dataset_cache {

inline constexpr std::size_t kCapacity = 20;

// The cached file of `path`, opened, parsed and inserted on a miss. Failures: "Failed to open
// FCS file: {}" with the reader's error text (nothing is cached, the next request tries again),
// or "Cache lock error: {}".
std::expected<SharedFile, std::string> get_or_open(std::string_view path);

// Stores `file` (derived from the cached parse of `path`) under `path`: an existing key keeps its
// place, its stamp and gets the new file; a new key goes to the back with the file's stamp now.
// When a new key finds the cache full, its oldest entry is removed first.
std::expected<void, std::string> insert(std::string_view path, SharedFile file);

// Forgets `path` (if cached) and every compensated matrix of it (the keys that begin with the
// path and "|"). Only a broken dataset-cache lock fails; a broken compensated-cache lock is
// reported on the standard error stream and passed over.
std::expected<void, std::string> evict(std::string_view path);

// "Cache lock error: poisoned lock: another task failed inside"
std::string lock_error();

}  // namespace dataset_cache
}  // namespace morvantix::app
