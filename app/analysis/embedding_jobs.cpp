/*
 * Computes a UMAP embedding for one file and replaces the file's cache entry with one that carries
 * the two coordinate columns. A job opens the file, evicts its entry, checks the parameters, runs
 * UMAP and stores the extended file; refused parameters and failed computing steps go through
 * restore_then_fail, which first tries to refill the entry. Meanwhile the run's callback writes to
 * a process-wide table keyed by token, which the progress functions read and clear under one lock.
 */
#include "app/analysis/embedding_jobs.hpp"

#include <unordered_map>

#include <fmt/format.h>

#include "app/data/compensated_cache.hpp"
#include "app/data/dataset_cache.hpp"
#include "app/platform/memory_release.hpp"
#include "core/common/json_writer.hpp"
#include "core/common/poison_lock.hpp"
#include "core/common/unicode.hpp"
#include "core/embedding/pipeline.hpp"
#include "core/fcs/derived.hpp"

namespace morvantix::app {

namespace {

// Half a percent: a climb from 0 to 1 stores about 200 reports below 1.0 at most, however often
// UMAP calls back.
constexpr float kProgressStep = 0.005f;

struct ProgressTable {
  common::PoisonLock lock;
  // Keyed by job token. A finished or failed run leaves its last entry here until
  // forget_embedding_progress erases it.
  std::unordered_map<std::string, EmbeddingProgress> entries;
};

// The static is built on the first call, which C++ makes thread-safe, so jobs and polls reach the
// same table and lock.
ProgressTable& progress_table() {
  static ProgressTable table;
  return table;
}

std::string summary_text(std::uint64_t embedded, std::uint64_t not_embedded, std::uint64_t seed) {
  const std::uint64_t total = embedded + not_embedded;
  if (not_embedded == 0) return fmt::format("Embedded all {} events.", total);
  return fmt::format(
      "Embedded a deterministic subsample of {} of {} events (seed {}). The remaining {} have no UMAP coordinates "
      "and do not appear on the plot.",
      embedded, total, seed, not_embedded);
}

// Puts a file into the dataset cache and drops its compensated matrices.
std::expected<void, std::string> store_shared_file(std::string_view path, SharedFile file) {
  // Inserting comes first, so a failed insert leaves the matrices alone. The bar after the path
  // keeps the prefix exact: "a.fcs|" does not match a key that starts with "a.fcs2|".
  if (auto stored = dataset_cache::insert(path, std::move(file)); !stored) return stored;
  // Best effort: a broken compensated-data cache only keeps matrices nobody asks for again.
  (void)compensated_cache::remove_with_prefix(fmt::format("{}|", path));
  return {};
}

// Puts the file back without computed columns, then fails with `message` (or the storing failure).
std::unexpected<std::string> restore_then_fail(std::string_view path, const SharedFile& file, std::size_t measured,
                                               std::string message) {
  SharedFile back = file;
  // Either the parameter list or the matrix may be wider than the measured part. With 12 measured
  // and 14 present, the empty column list yields a file of 12; with nothing to cut, the same
  // handle goes back.
  if (measured < file->text.parameters.size() || measured < file->events.columns()) {
    auto kept = fcs::with_derived_columns(*file, measured, {});
    if (!kept) return std::unexpected(kept.error().display());
    back = platform::share_releasing_memory(std::move(*kept));
  }
  if (auto stored = store_shared_file(path, std::move(back)); !stored) return std::unexpected(stored.error());
  return std::unexpected(std::move(message));
}

}  // namespace

json::OrderedJson to_json(const EmbeddingResult& result) {
  json::OrderedJson out = json::OrderedJson::object();
  out["xIndex"] = result.x_index;
  out["yIndex"] = result.y_index;
  out["xName"] = result.x_name;
  out["yName"] = result.y_name;
  out["embedded"] = result.embedded;
  out["notEmbedded"] = result.not_embedded;
  out["seed"] = result.seed;
  out["nNeighbors"] = result.n_neighbors;
  out["summary"] = result.summary;
  out["cached"] = result.cached;
  return out;
}

json::OrderedJson to_json(const EmbeddingProgress& progress) {
  json::OrderedJson out = json::OrderedJson::object();
  out["stage"] = progress.stage;
  out["overall"] = json::float_or_null(progress.overall);
  out["stageFraction"] = json::float_or_null(progress.stage_fraction);
  return out;
}

std::expected<void, std::string> store_embedded_file(std::string_view path, fcs::FcsFile file) {
  return store_shared_file(path, platform::share_releasing_memory(std::move(file)));
}

std::expected<EmbeddingResult, std::string> run_embedding_job(const EmbedJob& job) {
  auto file = dataset_cache::get_or_open(job.path);
  if (!file) return std::unexpected(file.error());
  // From here `shared` carries the file through the run, and a later failure has to put it back
  // under the path.
  if (auto evicted = dataset_cache::evict(job.path); !evicted) return std::unexpected(evicted.error());
  const SharedFile shared = std::move(*file);

  // Earlier computed columns are dropped: the embedding reads only measured columns, and the new
  // columns are appended after them.
  const std::size_t measured = fcs::measured_parameter_count(*shared);
  // With 12 measured columns, 11 passes and 12 is refused. An empty list passes this loop and
  // reaches run_umap.
  for (std::uint64_t index : job.parameters) {
    if (index >= measured) {
      return restore_then_fail(
          job.path, shared, measured,
          fmt::format("Parameter {} cannot be embedded on: it is either out of range or itself a computed column. "
                      "Embed on measured channels.",
                      index));
    }
  }

  embedding::UmapParams params;
  params.parameters.assign(job.parameters.begin(), job.parameters.end());
  params.max_points = static_cast<std::size_t>(job.max_points);
  params.n_neighbors = static_cast<std::size_t>(job.n_neighbors);
  params.n_epochs = 200;
  params.learning_rate = 1.0;
  params.min_dist = 0.1;
  params.spread = 1.0;
  params.negative_sample_rate = 5;
  params.seed = job.seed;
  // Starting at -1 lets the first report through: an overall of 0 is already 1 ahead, well over
  // the step.
  ProgressState state{-1.0f, job.token};
  auto outcome = embedding::run_umap(
      *shared, params, [&state](const embedding::UmapProgress& report) { record_embedding_progress(state, report); });
  if (!outcome) {
    return restore_then_fail(job.path, shared, measured,
                             fmt::format("Embedding failed: {}", outcome.error().display()));
  }

  const fcs::AppendedColumn columns[] = {
      {outcome->columns[0].parameter, outcome->columns[0].values},
      {outcome->columns[1].parameter, outcome->columns[1].values},
  };
  auto embedded = fcs::with_derived_columns(*shared, measured, columns);
  if (!embedded) {
    return restore_then_fail(job.path, shared, measured,
                             fmt::format("Embedding failed: {}", embedded.error().display()));
  }
  EmbeddingResult result;
  // The new columns follow the measured ones: 12 measured give indices 12 and 13.
  result.x_index = measured;
  result.y_index = measured + 1;
  // Refers into *embedded, so the names have to be copied out before the file is moved into the
  // cache below.
  const auto& parameters = embedded->text.parameters;
  result.x_name = result.x_index < parameters.size() ? parameters[result.x_index].name : "UMAP1";
  result.y_name = result.y_index < parameters.size() ? parameters[result.y_index].name : "UMAP2";
  result.embedded = outcome->embedded;
  result.not_embedded = outcome->not_embedded;
  result.seed = outcome->seed;
  result.n_neighbors = outcome->n_neighbors;
  result.summary = summary_text(result.embedded, result.not_embedded, result.seed);
  if (auto stored = store_embedded_file(job.path, std::move(*embedded)); !stored)
    return std::unexpected(stored.error());
  return result;
}

void record_embedding_progress(ProgressState& state, const embedding::UmapProgress& report) {
  // The gap is measured from the last stored report, so small steps add up: after 0.100, 0.103 is
  // skipped and 0.106 is stored.
  if (report.overall < 1.0f && report.overall - state.last_overall < kProgressStep) return;
  state.last_overall = report.overall;
  const auto stage = static_cast<embedding::EmbeddingStage>(report.stage);
  EmbeddingProgress entry{std::string(embedding::stage_text(stage)), report.overall, report.stage_fraction};
  ProgressTable& table = progress_table();
  auto guard = table.lock.lock();
  if (!guard) return;
  table.entries.insert_or_assign(state.token, std::move(entry));
}

std::expected<std::optional<EmbeddingProgress>, std::string> embedding_progress_of(std::string_view token) {
  ProgressTable& table = progress_table();
  auto guard = table.lock.lock();
  if (!guard) return std::unexpected(fmt::format("Progress lock error: {}", common::kPoisonedLockText));
  auto it = table.entries.find(std::string(token));
  if (it == table.entries.end()) return std::nullopt;
  // The copy is made while the guard is held, so a later report cannot change what the caller
  // gets.
  return it->second;
}

// Call it after the run has ended: a later report under the same token would create the entry
// again.
void forget_embedding_progress(std::string_view token) {
  ProgressTable& table = progress_table();
  auto guard = table.lock.lock();
  if (!guard) return;
  table.entries.erase(std::string(token));
}

bool is_suggested_channel(const fcs::FcsParameter& parameter) {
  if (parameter.derived) return false;
  // Trimming and upper case let " fsc-a" and "Time" match. Scatter names match by prefix but time
  // only as the whole name, so "TIME2" is still suggested.
  const std::string name = unicode::to_upper(unicode::trim(parameter.name));
  return !(name.starts_with("FSC") || name.starts_with("SSC") || name == "TIME");
}

}  // namespace morvantix::app
