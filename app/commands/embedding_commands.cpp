// UMAP embeddings of an opened file's events: computing one (or answering it from the result
// cache), polling its progress, and the channels proposed for it.

#include <fmt/format.h>

#include <exception>
#include <unordered_map>

#include "app/analysis/embedding_jobs.hpp"
#include "app/commands/command_groups.hpp"
#include "app/data/dataset_cache.hpp"
#include "app/platform/runtime.hpp"
#include "core/common/poison_lock.hpp"

namespace morvantix::app {

namespace {

// The optional fields get their defaults in compute_embedding. `token` is the key under which a
// running job's progress is asked for, and it plays no part in matching cached results.
struct EmbedRequest {
  std::string path;
  std::vector<std::uint64_t> parameters;
  std::optional<std::uint64_t> max_points;
  std::optional<std::uint64_t> n_neighbors;
  std::optional<std::uint64_t> seed;
  std::string token;
};
json::ReadStatus read_value(const json::Json& value, EmbedRequest& out) {
  return json::read_record(value, "EmbedRequest", json::field("path", out.path),
                           json::field("parameters", out.parameters), json::field("maxPoints", out.max_points),
                           json::field("nNeighbors", out.n_neighbors), json::field("seed", out.seed),
                           json::field("token", out.token));
}

// The last result for each path, with the request it answers. Lock order: this cache's lock
// before the dataset cache's.
struct CachedEmbedding {
  std::vector<std::uint64_t> parameters;
  std::uint64_t max_points = 0;
  std::uint64_t n_neighbors = 0;
  std::uint64_t seed = 0;
  EmbeddingResult result;

  // The match is exact, including the order of the parameters: a result for {3, 5} does not answer
  // a request for {5, 3}. The path is not compared because it is the map's key.
  bool answers(const EmbedJob& job) const {
    return parameters == job.parameters && max_points == job.max_points && n_neighbors == job.n_neighbors &&
           seed == job.seed;
  }
};

// `entries` is read and changed only with `lock` held. There is one entry per path, so a new
// result replaces the file's previous one.
struct EmbeddingCache {
  common::PoisonLock lock;
  std::unordered_map<std::string, CachedEmbedding> entries;
};

EmbeddingCache& embedding_cache() {
  static EmbeddingCache cache;
  return cache;
}

// Whether the file still holds the result's computed columns.
bool still_holds(const CachedEmbedding& entry, const std::string& path) {
  auto file = dataset_cache::get_or_open(path);
  if (!file) return false;
  const auto& parameters = (*file)->text.parameters;
  // The index is tested before it is used, since the file may now have fewer parameters than when
  // the result was made. Comparing the name and the derived flag catches an index that now belongs
  // to another column.
  auto holds = [&](std::uint64_t index, const std::string& name) {
    return index < parameters.size() && parameters[index].derived && parameters[index].name == name;
  };
  return holds(entry.result.x_index, entry.result.x_name) && holds(entry.result.y_index, entry.result.y_name);
}

CommandResult compute_embedding(Call& call) {
  const auto request = call.arg<EmbedRequest>("request");
  EmbedJob job;
  job.path = request.path;
  job.parameters = request.parameters;
  job.token = request.token;
  // Defaults are filled in before the cache is searched, so a request without `maxPoints` and one
  // that says 20000 match the same entry.
  job.max_points = request.max_points.value_or(20000);
  job.n_neighbors = request.n_neighbors.value_or(15);
  job.seed = request.seed.value_or(42);

  EmbeddingCache& cache = embedding_cache();
  {
    // The lock covers only the lookup and is released at the end of this block. Holding it during
    // the job would stall every other embedding request until the job ended.
    auto guard = cache.lock.lock();
    if (!guard) return std::unexpected(fmt::format("Embedding cache lock error: {}", common::kPoisonedLockText));
    if (auto it = cache.entries.find(job.path); it != cache.entries.end() && it->second.answers(job)) {
      if (still_holds(it->second, job.path)) {
        // The flag is set on a copy, so the stored result keeps its own value.
        EmbeddingResult hit = it->second.result;
        hit.cached = true;
        return to_json(hit);
      }
      // The entry answers the request but its columns are gone from the file, so it is dropped and
      // the embedding is computed again.
      cache.entries.erase(it);
    }
  }

  std::expected<EmbeddingResult, std::string> outcome;
  try {
    // The job is copied into the task. An exception that comes out of run_blocking becomes an
    // error text, kept apart from the errors that the job itself returns.
    outcome = platform::Runtime::get().run_blocking([job] { return run_embedding_job(job); });
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("Embedding task failed: {}", e.what()));
  }
  // Done before the outcome is examined, so a job that returned an error gives up its progress
  // entry too.
  forget_embedding_progress(job.token);
  if (!outcome) return std::unexpected(outcome.error());

  // If the lock cannot be had here, the finished result is still returned and merely not cached,
  // whereas the lookup above reports the same failure as an error.
  if (auto guard = cache.lock.lock()) {
    cache.entries.insert_or_assign(
        job.path, CachedEmbedding{job.parameters, job.max_points, job.n_neighbors, job.seed, *outcome});
  }
  return to_json(*outcome);
}

CommandResult embedding_progress(Call& call) {
  const auto token = call.arg<std::string>("token");
  auto progress = embedding_progress_of(token);
  if (!progress) return std::unexpected(progress.error());
  // A token without progress is answered with null, so polling too early or too late is no error.
  if (!*progress) return nullptr;
  return to_json(**progress);
}

CommandResult suggested_embedding_parameters(Call& call) {
  const auto path = call.arg<std::string>("path");
  auto file = dataset_cache::get_or_open(path);
  if (!file) return std::unexpected(file.error());
  OrderedJson out = OrderedJson::array();
  const auto& parameters = (*file)->text.parameters;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    // The answer is a list of parameter indices in file order, empty when no channel qualifies.
    if (is_suggested_channel(parameters[i])) out.push_back(i);
  }
  return out;
}

}  // namespace

void register_embedding_commands(CommandTable& table) {
  table.add_async("compute_embedding", compute_embedding);
  table.add_async("embedding_progress", embedding_progress);
  table.add_async("suggested_embedding_parameters", suggested_embedding_parameters);
}

}  // namespace morvantix::app
