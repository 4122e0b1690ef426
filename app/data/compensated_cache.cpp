#include "app/data/compensated_cache.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>

#include "app/data/event_columns.hpp"
#include "app/platform/memory_release.hpp"
#include "core/common/json_reader.hpp"
#include "core/common/number_text.hpp"
#include "core/compensation/apply.hpp"
#include "core/compensation/matrix.hpp"

namespace morvantix::app {

namespace {

std::string lock_message() { return fmt::format("Cache lock error: {}", common::kPoisonedLockText); }

void warn(std::string_view text) { std::fputs(fmt::format("[morvantix-core] WARNING: {}\n", text).c_str(), stderr); }

// Shortest round-trip text of a key value: exponent form for magnitudes below 1e-4 (zero
// excluded) and from 1e16 on, else positional with at least one decimal.
void append_key_value(std::string& out, double value) {
  const double magnitude = std::fabs(value);
  if (std::isfinite(value) && value != 0 && (magnitude < 1e-4 || magnitude >= 1e16)) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view text(buf, static_cast<std::size_t>(end - buf));
    const std::size_t e = text.find('e');
    out.append(text.substr(0, e + 1));
    std::string_view exponent = text.substr(e + 1);
    if (exponent.front() == '+') exponent.remove_prefix(1);
    if (exponent.front() == '-') {
      out += '-';
      exponent.remove_prefix(1);
    }
    while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
    out.append(exponent);
    return;
  }
  out += numbers::format_f64_with_point(value);
}

}  // namespace

// ---- CompensatedStore ----

std::uint64_t CompensatedStore::size_of(const fcs::EventMatrix& matrix) {
  return static_cast<std::uint64_t>(matrix.rows()) * matrix.columns() * sizeof(double);
}

void CompensatedStore::put(std::string key, SharedMatrix matrix) {
  if (auto it = index_.find(key); it != index_.end()) {
    it->second->matrix = std::move(matrix);
    return;
  }
  order_.push_back({std::move(key), std::move(matrix)});
  auto last = std::prev(order_.end());
  index_.emplace(last->key, last);
}

std::expected<std::optional<SharedMatrix>, std::string> CompensatedStore::lookup(std::string_view key) {
  auto guard = lock_.lock();
  if (!guard) return std::unexpected(lock_message());
  auto it = index_.find(key);
  if (it == index_.end()) return std::nullopt;
  order_.splice(order_.end(), order_, it->second);
  return it->second->matrix;
}

std::expected<void, std::string> CompensatedStore::insert(std::string key, SharedMatrix matrix) {
  auto guard = lock_.lock();
  if (!guard) return std::unexpected(lock_message());
  put(std::move(key), std::move(matrix));
  return {};
}

std::expected<void, std::string> CompensatedStore::insert_within_budget(std::string key, SharedMatrix matrix) {
  auto guard = lock_.lock();
  if (!guard) return std::unexpected(lock_message());
  put(std::move(key), std::move(matrix));
  std::uint64_t total = 0;
  for (const Entry& entry : order_) total += size_of(*entry.matrix);
  while (total > budget_ && order_.size() >= 2) {
    total -= size_of(*order_.front().matrix);
    index_.erase(order_.front().key);
    order_.pop_front();
  }
  return {};
}

std::expected<std::optional<std::pair<std::string, SharedMatrix>>, std::string> CompensatedStore::evict_front() {
  auto guard = lock_.lock();
  if (!guard) return std::unexpected(lock_message());
  if (order_.empty()) return std::nullopt;
  index_.erase(order_.front().key);
  auto entry = std::make_pair(std::move(order_.front().key), std::move(order_.front().matrix));
  order_.pop_front();
  return entry;
}

std::expected<void, std::string> CompensatedStore::remove_with_prefix(std::string_view prefix) {
  auto guard = lock_.lock();
  if (!guard) return std::unexpected(lock_message());
  for (auto it = order_.begin(); it != order_.end();) {
    if (std::string_view(it->key).starts_with(prefix)) {
      index_.erase(it->key);
      it = order_.erase(it);
    } else {
      ++it;
    }
  }
  return {};
}

std::expected<std::vector<std::string>, std::string> CompensatedStore::keys() {
  auto guard = lock_.lock();
  if (!guard) return std::unexpected(lock_message());
  std::vector<std::string> out;
  for (const Entry& entry : order_) out.push_back(entry.key);
  return out;
}

// ---- the process-wide cache ----

namespace compensated_cache {

namespace {

// Per-key locks: requests for one key wait here for each other while one of them computes.
struct LockTable {
  common::PoisonLock lock;
  std::unordered_map<std::string, std::shared_ptr<common::PoisonLock>> locks;
};

LockTable& lock_table() {
  static LockTable instance;
  return instance;
}

void forget_key_lock(const std::string& key) {
  LockTable& table = lock_table();
  auto guard = table.lock.lock();
  if (!guard) {
    warn("the compensation lock table is unavailable, so a finished key stays in it");
    return;
  }
  table.locks.erase(key);
}

// The matrix built from the input and the event column of each of its channels.
struct Prepared {
  compensation::CompensationMatrix matrix;
  std::vector<std::size_t> columns;
};

std::expected<Prepared, std::string> prepare(const fcs::FcsFile& file, const SpilloverInput& input) {
  fcs::Spillover spillover{input.channels, input.values};
  auto matrix = compensation::CompensationMatrix::from_spillover(spillover);
  if (!matrix)
    return std::unexpected(fmt::format("Failed to create compensation matrix: {}", matrix.error().display()));
  std::vector<std::size_t> columns;
  columns.reserve(input.channels.size());
  for (const std::string& channel : input.channels) {
    const fcs::FcsParameter* parameter = fcs::find_parameter(file.text.parameters, channel);
    if (!parameter) return std::unexpected(fmt::format("Channel '{}' not found in FCS file", channel));
    columns.push_back(static_cast<std::size_t>(parameter->index));
  }
  return Prepared{std::move(*matrix), std::move(columns)};
}

std::expected<fcs::EventMatrix, std::string> compensate(const fcs::EventMatrix& events, const Prepared& prepared) {
  try {
    auto compensated = compensation::apply_compensation(events, prepared.matrix, prepared.columns);
    if (!compensated)
      return std::unexpected(fmt::format("Failed to apply compensation: {}", compensated.error().display()));
    return std::move(*compensated);
  } catch (const std::bad_alloc&) {
    return std::unexpected(fmt::format(
        "Failed to apply compensation: there is not enough memory for a compensated copy of {} events x {} parameters",
        events.rows(), events.columns()));
  }
}

std::expected<SharedMatrix, std::string> compute(const fcs::FcsFile& file, const SpilloverInput& input) {
  auto prepared = prepare(file, input);
  if (!prepared) return std::unexpected(prepared.error());
  auto compensated = compensate(file.events, *prepared);
  if (!compensated) return std::unexpected(compensated.error());
  return platform::share_releasing_memory(std::move(*compensated));
}

}  // namespace

CompensatedStore& store() {
  static CompensatedStore instance(kBudgetBytes);
  return instance;
}

std::string cache_key(std::string_view path, const SpilloverInput& input) {
  std::string key(path);
  key += "|[";
  for (std::size_t i = 0; i < input.channels.size(); ++i) {
    if (i > 0) key += ", ";
    key += json::debug_quote(input.channels[i]);
  }
  key += "]|[";
  for (std::size_t i = 0; i < input.values.size(); ++i) {
    if (i > 0) key += ", ";
    append_key_value(key, input.values[i]);
  }
  key += ']';
  return key;
}

std::expected<SharedMatrix, std::string> get_or_compute(std::string_view path, const fcs::FcsFile& file,
                                                        const SpilloverInput& input) {
  const std::string key = cache_key(path, input);
  auto hit = lookup(key);
  if (!hit) return std::unexpected(hit.error());
  if (*hit) return **hit;

  std::shared_ptr<common::PoisonLock> key_lock;
  {
    LockTable& table = lock_table();
    auto guard = table.lock.lock();
    if (!guard) return std::unexpected(lock_message());
    auto& slot = table.locks[key];
    if (!slot) slot = std::make_shared<common::PoisonLock>();
    key_lock = slot;
  }
  auto key_guard = key_lock->lock();
  if (!key_guard) return std::unexpected(lock_message());

  hit = lookup(key);
  if (!hit) return std::unexpected(hit.error());
  if (*hit) return **hit;

  auto computed = compute(file, input);
  if (computed) {
    if (auto stored = store().insert_within_budget(key, *computed); !stored) computed = std::unexpected(stored.error());
  }
  // Also after a failure, so that keys that keep failing do not pile up in the table.
  forget_key_lock(key);
  return computed;
}

std::expected<SharedMatrix, std::string> checked_get_or_compute(std::string_view path, const fcs::FcsFile& file,
                                                                const SpilloverInput& input, bool require_channels) {
  if (auto sized = check_spillover_size(input, require_channels); !sized) return std::unexpected(sized.error());
  return get_or_compute(path, file, input);
}

std::expected<SharedMatrix, std::string> checked_get_or_compute(std::string_view path, const fcs::FcsFile& file,
                                                                const std::optional<SpilloverInput>& input,
                                                                bool require_channels) {
  if (!input) return SharedMatrix();
  return checked_get_or_compute(path, file, *input, require_channels);
}

std::expected<SharedMatrix, std::string> get_for_columns(std::string_view path, const SharedFile& file,
                                                         const SpilloverInput& input,
                                                         std::span<const std::size_t> columns) {
  auto hit = lookup(cache_key(path, input));
  if (!hit) return std::unexpected(hit.error());
  if (*hit) return **hit;
  auto prepared = prepare(*file, input);
  if (!prepared) return std::unexpected(prepared.error());
  const auto compensated = [&](std::size_t column) {
    return std::ranges::find(prepared->columns, column) != prepared->columns.end();
  };
  if (std::ranges::any_of(columns, compensated)) return get_or_compute(path, *file, input);
  // The file stays alive as long as its events are held.
  return SharedMatrix(file, &file->events);
}

std::expected<SharedMatrix, std::string> checked_get_for_columns(std::string_view path, const SharedFile& file,
                                                                 const SpilloverInput& input,
                                                                 std::span<const std::size_t> columns,
                                                                 bool require_channels) {
  if (auto sized = check_spillover_size(input, require_channels); !sized) return std::unexpected(sized.error());
  return get_for_columns(path, file, input, columns);
}

std::expected<fcs::EventMatrix, std::string> compensated_rows(std::string_view path, const fcs::FcsFile& file,
                                                              const SpilloverInput& input,
                                                              std::span<const std::size_t> rows) {
  auto hit = lookup(cache_key(path, input));
  if (!hit) return std::unexpected(hit.error());
  if (*hit) return rows_at(***hit, rows);
  auto prepared = prepare(file, input);
  if (!prepared) return std::unexpected(prepared.error());
  auto raw = rows_at(file.events, rows);
  if (!raw) return std::unexpected(raw.error());
  return compensate(*raw, *prepared);
}

std::expected<std::optional<SharedMatrix>, std::string> lookup(std::string_view key) { return store().lookup(key); }

std::expected<void, std::string> insert(std::string key, SharedMatrix matrix) {
  return store().insert(std::move(key), std::move(matrix));
}

std::expected<std::optional<std::pair<std::string, SharedMatrix>>, std::string> evict_front() {
  return store().evict_front();
}

std::expected<void, std::string> remove_with_prefix(std::string_view prefix) {
  return store().remove_with_prefix(prefix);
}

}  // namespace compensated_cache
}  // namespace morvantix::app
