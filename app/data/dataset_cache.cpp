#include "app/data/dataset_cache.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "app/data/compensated_cache.hpp"
#include "app/data/file_io.hpp"
#include "app/platform/memory_release.hpp"
#include "core/common/error.hpp"
#include "core/common/poison_lock.hpp"
#include "core/common/unicode.hpp"
#include "core/fcs/data.hpp"

namespace morvantix::app::dataset_cache {

namespace {

struct Entry {
  std::string path;
  SharedFile file;
  std::optional<FileStamp> stamp;  // none when the metadata could not be read
};

// At most kCapacity entries, so a linear search is as fast as hashing and keeps insertion order.
struct Cache {
  common::PoisonLock lock;
  std::vector<Entry> entries;

  std::vector<Entry>::iterator find(std::string_view path) {
    return std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.path == path; });
  }
  void make_room() {
    if (entries.size() >= kCapacity) entries.erase(entries.begin());
  }
  // Whether the entry's file on disk is no longer the one that was read.
  static bool outdated(const Entry& entry) {
    if (!entry.stamp) return false;
    const auto now = file_stamp(entry.path);
    return now && !(*now == *entry.stamp);
  }
};

Cache& cache() {
  static Cache instance;
  return instance;
}

// Opens and parses the file. Whatever goes wrong, including running out of memory or an
// exception inside the reader, is an open failure of this file: it never poisons the cache.
std::expected<SharedFile, std::string> open_file(std::string_view path) {
  if (has_nul(path)) {
    return std::unexpected(
        fmt::format("Failed to open FCS file: {}", CoreError::io(std::string(kNulInPathText)).display()));
  }
  try {
    auto file = fcs::read_file(std::filesystem::path(std::string(path)));
    if (!file) return std::unexpected(fmt::format("Failed to open FCS file: {}", file.error().display()));
    return platform::share_releasing_memory(std::move(*file));
  } catch (const std::bad_alloc&) {
    return std::unexpected(
        fmt::format("Failed to open FCS file: there is not enough memory to read {}", std::string(path)));
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("Failed to open FCS file: {}", e.what()));
  }
}

// Forgets every compensated matrix of `path`. Called under the dataset cache's lock, so that no
// request can reopen the file and compensate it again before its old matrices are gone.
void drop_compensated(std::string_view path) {
  if (auto removed = compensated_cache::remove_with_prefix(fmt::format("{}|", path)); !removed) {
    std::fputs(fmt::format("[morvantix-core] WARNING: the compensated data of {} could not be dropped: {}\n",
                           unicode::escape_for_log(path), removed.error())
                   .c_str(),
               stderr);
  }
}

}  // namespace

std::string lock_error() { return fmt::format("Cache lock error: {}", common::kPoisonedLockText); }

std::expected<SharedFile, std::string> get_or_open(std::string_view path) {
  Cache& c = cache();
  auto guard = c.lock.lock();
  if (!guard) return std::unexpected(lock_error());
  auto it = c.find(path);
  if (it != c.entries.end()) {
    if (!Cache::outdated(*it)) return it->file;
    c.entries.erase(it);
    drop_compensated(path);
  }
  // The stamp is taken before the read: a file that changes while it is read is read again next time.
  auto stamp = file_stamp(path);
  auto opened = open_file(path);
  if (!opened) return opened;
  c.make_room();
  c.entries.push_back({std::string(path), *opened, stamp});
  return opened;
}

std::expected<void, std::string> insert(std::string_view path, SharedFile file) {
  Cache& c = cache();
  auto guard = c.lock.lock();
  if (!guard) return std::unexpected(lock_error());
  if (auto it = c.find(path); it != c.entries.end()) {
    it->file = std::move(file);
  } else {
    c.make_room();
    c.entries.push_back({std::string(path), std::move(file), file_stamp(path)});
  }
  return {};
}

std::expected<void, std::string> evict(std::string_view path) {
  Cache& c = cache();
  auto guard = c.lock.lock();
  if (!guard) return std::unexpected(lock_error());
  if (auto it = c.find(path); it != c.entries.end()) c.entries.erase(it);
  drop_compensated(path);
  return {};
}

}  // namespace morvantix::app::dataset_cache
