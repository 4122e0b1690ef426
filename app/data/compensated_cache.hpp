#pragma once
// The process-wide cache of compensated event matrices.
//
// A compensated matrix is a full copy of a file's events in which the spillover channels hold
// their compensated values. The cache keys it by the path text, "|", the channel list and "|",
// the value list (see cache_key), keeps its entries in order of use (front = least recently used)
// and holds their total size near 1 GiB by dropping the least recently used ones. Requests for one
// key wait on a per-key lock for a single computation; the compensation itself runs outside the
// cache's lock. Matrices are immutable and shared: a holder keeps its matrix whatever the cache
// does meanwhile.
//
// Lock order: a per-key lock before the cache's or the lock table's lock; never the dataset
// cache's lock while any of these is held.

#include <cstdint>
#include <expected>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/data/dataset_cache.hpp"
#include "app/data/spillover_input.hpp"
#include "core/common/poison_lock.hpp"
#include "core/fcs/types.hpp"

namespace morvantix::app {

using SharedMatrix = std::shared_ptr<const fcs::EventMatrix>;

// An insertion- and use-ordered map of compensated matrices under one lock, with a size budget.
class CompensatedStore {
 public:
  explicit CompensatedStore(std::uint64_t budget_bytes) : budget_(budget_bytes) {}

  // A hit becomes the most recently used entry.
  std::expected<std::optional<SharedMatrix>, std::string> lookup(std::string_view key);
  // An existing key keeps its place and gets the new matrix; a new key goes to the back.
  std::expected<void, std::string> insert(std::string key, SharedMatrix matrix);
  // insert, then drops least recently used entries while the total size exceeds the budget and
  // at least two entries remain (so a single matrix larger than the budget stays).
  std::expected<void, std::string> insert_within_budget(std::string key, SharedMatrix matrix);
  std::expected<std::optional<std::pair<std::string, SharedMatrix>>, std::string> evict_front();
  // Removes every entry whose key begins with `prefix`; the others keep their order.
  std::expected<void, std::string> remove_with_prefix(std::string_view prefix);
  // The keys from least to most recently used.
  std::expected<std::vector<std::string>, std::string> keys();

  static std::uint64_t size_of(const fcs::EventMatrix& matrix);

 private:
  struct Entry {
    std::string key;
    SharedMatrix matrix;
  };
  void put(std::string key, SharedMatrix matrix);

  std::uint64_t budget_;
  common::PoisonLock lock_;
  std::list<Entry> order_;
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;  // views into order_'s keys
};

namespace compensated_cache {

inline constexpr std::uint64_t kBudgetBytes = std::uint64_t{1} << 30;

// The process-wide store (budget kBudgetBytes).
CompensatedStore& store();

// "{path}|{channels}|{values}": channels as ["A", "B"] (quoted, with \" \\ and control escapes),
// values as [1.0, 0.05, 1e-5] (shortest round-trip, at least one decimal, exponent form below
// 1e-4 and from 1e16 on, NaN / inf / -inf).
std::string cache_key(std::string_view path, const SpilloverInput& input);

// The compensated matrix of `file` (opened from `path`) for `input`, whose value count the caller
// has checked. Failures: "Cache lock error: {}", "Failed to create compensation matrix: {}",
// "Channel '{}' not found in FCS file", "Failed to apply compensation: {}"; nothing is cached then.
std::expected<SharedMatrix, std::string> get_or_compute(std::string_view path, const fcs::FcsFile& file,
                                                        const SpilloverInput& input);

// The value count of `input` checked first (check_spillover_size), then get_or_compute.
std::expected<SharedMatrix, std::string> checked_get_or_compute(std::string_view path, const fcs::FcsFile& file,
                                                                const SpilloverInput& input,
                                                                bool require_channels = true);
// The same for an input that was sent; without one, a null matrix (the file's own events).
std::expected<SharedMatrix, std::string> checked_get_or_compute(std::string_view path, const fcs::FcsFile& file,
                                                                const std::optional<SpilloverInput>& input,
                                                                bool require_channels = true);

// The events for a command that reads only `columns` of the compensated matrix (value count
// checked by the caller): when none of them holds a spillover channel, the file's own events,
// which hold the same values there (a compensated matrix copies every other column from the
// file), and nothing is compensated; otherwise (or when the compensated matrix is cached
// already) the compensated matrix of get_or_compute. The matrix is built and its channels found
// in every case, so the failures are those of get_or_compute.
std::expected<SharedMatrix, std::string> get_for_columns(std::string_view path, const SharedFile& file,
                                                         const SpilloverInput& input,
                                                         std::span<const std::size_t> columns);
// The value count of `input` checked first (check_spillover_size), then get_for_columns.
std::expected<SharedMatrix, std::string> checked_get_for_columns(std::string_view path, const SharedFile& file,
                                                                 const SpilloverInput& input,
                                                                 std::span<const std::size_t> columns,
                                                                 bool require_channels = true);

// Rows `rows` (each below the row count) of the compensated matrix get_or_compute gives, in
// that order. Each event is compensated on its own, so only these rows are compensated when
// the whole matrix is not cached, and nothing is added to the cache. The failures are those of
// get_or_compute (the value count checked by the caller).
std::expected<fcs::EventMatrix, std::string> compensated_rows(std::string_view path, const fcs::FcsFile& file,
                                                              const SpilloverInput& input,
                                                              std::span<const std::size_t> rows);

// The operations of the process-wide store.
std::expected<std::optional<SharedMatrix>, std::string> lookup(std::string_view key);
std::expected<void, std::string> insert(std::string key, SharedMatrix matrix);
std::expected<std::optional<std::pair<std::string, SharedMatrix>>, std::string> evict_front();
std::expected<void, std::string> remove_with_prefix(std::string_view prefix);

}  // namespace compensated_cache
}  // namespace morvantix::app
