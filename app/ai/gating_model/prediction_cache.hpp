#pragma once
// The three process-wide stores of the gating model's recent results, each behind its own lock and
// never written to disk: the prediction cache (at most 16 recent predictions, each under its file's
// path, its stamp on disk and its target populations), the latest prediction, and the chain
// context of the latest prediction made with the chain gates on (what a threshold-chain refit works
// from).
//
// No code holds two of the locks at once: a writer or reader takes one, copies or swaps, releases
// it, and only then takes the next. A lock poisoned by a failure inside it skips its store; readers
// then find nothing.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ai/gating_model/chain_proposal.hpp"
#include "app/ai/gating_model/prediction.hpp"
#include "app/data/file_io.hpp"
#include "core/common/poison_lock.hpp"

namespace morvantix::app::prediction_cache {

inline constexpr std::size_t kCapacity = 16;
inline constexpr std::size_t kContextsKept = 3;  // only the newest entries keep their chain context

using ContextRef = std::shared_ptr<const chain_proposal::ChainRefitContext>;

// The state of a file on disk that a stored result belongs to.
using FileStamp = app::FileStamp;
// The file's stamp now; none when its metadata cannot be read.
inline std::optional<FileStamp> stamp_of(std::string_view path) { return file_stamp(path); }

struct Entry {
  std::string path;  // exactly as the run was given it
  FileStamp stamp;
  std::vector<std::string> populations;  // the run's target population names
  gating_model::ModelPrediction prediction;
  ContextRef chain_context;  // held by the newest kContextsKept entries only
};

// What the stores hold about one entry, without the prediction.
struct EntryInfo {
  std::string path;
  FileStamp stamp;
  std::vector<std::string> populations;
  bool has_chain_context = false;
};

struct Reused {
  gating_model::ModelPrediction prediction;
  ContextRef chain_context;
};

class Stores {
 public:
  // ---- the prediction cache ----
  // Stores a copy of `prediction` for the file's current state: drops the path's entries for another
  // state of the file and the entry with the same key, appends this one as newest, keeps the
  // newest 16 and the chain contexts of the newest 3. Nothing is stored when the file's metadata
  // cannot be read or the lock is poisoned.
  void store(std::string_view path, std::vector<std::string> populations,
             const gating_model::ModelPrediction& prediction, ContextRef chain_context);
  // The newest entry with this key (a poisoned lock finds nothing).
  std::optional<Reused> find(std::string_view path, const FileStamp& stamp,
                             const std::vector<std::string>& populations);
  // The newest entry that may stand for a new run on the file for these target populations: one
  // made for the same targets, else one whose verdict is "answer" and that predicts every target
  // or lists it as not trained (any "answer" entry when there are no targets). With the chain gates
  // on, an entry without its chain context never stands in. A poisoned lock finds nothing.
  std::optional<Reused> find_reusable(std::string_view path, const FileStamp& stamp,
                                      const std::vector<std::string>& targets, bool chain_gates_on);
  std::vector<EntryInfo> entries();
  // Drops the entries of the path (a benchmark that must run the model every time).
  void forget(std::string_view path);

  // ---- the latest prediction ----
  void set_latest(std::string_view path, std::optional<FileStamp> stamp,
                  const gating_model::ModelPrediction& prediction);
  // A copy of the latest prediction when it was made for this path (byte for byte) in this state
  // of the file.
  std::optional<gating_model::ModelPrediction> latest(std::string_view path, const std::optional<FileStamp>& stamp);

  // ---- the chain context ----
  // Replaces the context (a poisoned lock keeps nothing).
  void set_chain_context(ContextRef context);
  common::PoisonLock& chain_lock() { return chain_lock_; }
  // Only with chain_lock() held.
  const ContextRef& chain_context_locked() const { return chain_context_; }
  // The lock of the latest prediction and of the cache, for tests that poison them.
  common::PoisonLock& latest_lock() { return latest_lock_; }
  common::PoisonLock& cache_lock() { return cache_lock_; }

 private:
  common::PoisonLock cache_lock_;
  std::vector<Entry> entries_;  // oldest first
  common::PoisonLock latest_lock_;
  struct Latest {
    std::string path;
    std::optional<FileStamp> stamp;
    gating_model::ModelPrediction prediction;
  };
  std::optional<Latest> latest_;
  common::PoisonLock chain_lock_;
  ContextRef chain_context_;
};

// The stores of the process, created on first use.
Stores& stores();

}  // namespace morvantix::app::prediction_cache
