/*
 * Keeps recent gating predictions in memory so that a later request on an unchanged file can be
 * answered without a new run. Cached entries sit in one vector, oldest first: store appends at the
 * end, and the lookups walk backwards to meet the newest match first. Results leave as copies, so
 * callers can use them after the lock is released; only the chain context is shared, through a
 * pointer to const. A lock that cannot be taken turns a write into a no-op and a read into an
 * empty result.
 */
#include "app/ai/gating_model/prediction_cache.hpp"

#include <algorithm>
#include <system_error>

namespace morvantix::app::prediction_cache {

void Stores::store(std::string_view path, std::vector<std::string> populations,
                   const gating_model::ModelPrediction& prediction, ContextRef chain_context) {
  // The stamp is read before the lock is taken, so other threads do not wait on this file access.
  const auto stamp = stamp_of(path);
  if (!stamp) return;
  auto guard = cache_lock_.lock();
  if (!guard) return;
  // Entries for the same file state but other populations survive: storing {A} replaces an older
  // {A} and leaves {B}. This must run before populations is moved from below.
  std::erase_if(entries_, [&](const Entry& e) {
    return e.path == path && (!(e.stamp == *stamp) || e.populations == populations);
  });
  entries_.push_back(Entry{std::string(path), *stamp, std::move(populations),
                           gating_model::clone_model_prediction(prediction), std::move(chain_context)});
  // With 17 entries, end minus 16 is begin plus 1, so just the oldest goes.
  if (entries_.size() > kCapacity) {
    entries_.erase(entries_.begin(), entries_.end() - static_cast<std::ptrdiff_t>(kCapacity));
  }
  // With 5 entries the loop clears the first two. The size check keeps end minus 3 from pointing
  // before begin. A reset drops only the cache's own reference, so a context already handed out
  // stays alive.
  if (entries_.size() > kContextsKept) {
    for (auto it = entries_.begin(); it != entries_.end() - static_cast<std::ptrdiff_t>(kContextsKept); ++it) {
      it->chain_context.reset();
    }
  }
}

std::optional<Reused> Stores::find(std::string_view path, const FileStamp& stamp,
                                   const std::vector<std::string>& populations) {
  auto guard = cache_lock_.lock();
  if (!guard) return std::nullopt;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->path == path && it->stamp == stamp && it->populations == populations) {
      return Reused{gating_model::clone_model_prediction(it->prediction), it->chain_context};
    }
  }
  return std::nullopt;
}

std::optional<Reused> Stores::find_reusable(std::string_view path, const FileStamp& stamp,
                                            const std::vector<std::string>& targets, bool chain_gates_on) {
  auto guard = cache_lock_.lock();
  if (!guard) return std::nullopt;
  const auto same_file = [&](const Entry& e) {
    return e.path == path && e.stamp == stamp && (e.chain_context != nullptr || !chain_gates_on);
  };
  // With no targets, all_of is true and the verdict alone decides.
  const auto covers = [&](const Entry& e) {
    if (e.prediction.verdict != "answer") return false;
    return std::ranges::all_of(targets, [&](const std::string& name) {
      return std::ranges::any_of(e.prediction.populations, [&](const auto& p) { return p.population == name; }) ||
             std::ranges::find(e.prediction.not_trained, name) != e.prediction.not_trained.end();
    });
  };
  // An exact match is tried over the whole cache first, so it wins over a newer entry that merely
  // covers the targets, and its verdict is not checked. The comparison is order-sensitive: {A, B}
  // does not equal {B, A}.
  auto hit = std::find_if(entries_.rbegin(), entries_.rend(),
                          [&](const Entry& e) { return same_file(e) && e.populations == targets; });
  if (hit == entries_.rend()) {
    hit = std::find_if(entries_.rbegin(), entries_.rend(), [&](const Entry& e) { return same_file(e) && covers(e); });
  }
  if (hit == entries_.rend()) return std::nullopt;
  return Reused{gating_model::clone_model_prediction(hit->prediction), hit->chain_context};
}

std::vector<EntryInfo> Stores::entries() {
  std::vector<EntryInfo> out;
  auto guard = cache_lock_.lock();
  if (!guard) return out;
  for (const Entry& e : entries_) out.push_back({e.path, e.stamp, e.populations, e.chain_context != nullptr});
  return out;
}

// Clears the cache only; the latest prediction and the chain context stay.
void Stores::forget(std::string_view path) {
  auto guard = cache_lock_.lock();
  if (!guard) return;
  std::erase_if(entries_, [&](const Entry& e) { return e.path == path; });
}

void Stores::set_latest(std::string_view path, std::optional<FileStamp> stamp,
                        const gating_model::ModelPrediction& prediction) {
  auto guard = latest_lock_.lock();
  if (!guard) return;
  latest_ = Latest{std::string(path), stamp, gating_model::clone_model_prediction(prediction)};
}

// A missing stamp on either side is a miss, even when both are missing, which comparing the two
// optionals directly would count as equal.
std::optional<gating_model::ModelPrediction> Stores::latest(std::string_view path,
                                                            const std::optional<FileStamp>& stamp) {
  auto guard = latest_lock_.lock();
  if (!guard || !latest_ || latest_->path != path) return std::nullopt;
  // A file replaced at the same path (or one that can no longer be read) never gets the old result.
  if (!stamp || !latest_->stamp || !(*stamp == *latest_->stamp)) return std::nullopt;
  return gating_model::clone_model_prediction(latest_->prediction);
}

// Passing null clears the context.
void Stores::set_chain_context(ContextRef context) {
  auto guard = chain_lock_.lock();
  if (!guard) return;
  chain_context_ = std::move(context);
}

Stores& stores() {
  // Initialisation of a function-local static is thread-safe, so concurrent first calls get the
  // same instance.
  static Stores instance;
  return instance;
}

}  // namespace morvantix::app::prediction_cache
