#pragma once
// The embedding of one opened file: the blocking job that computes it and places its two
// computed columns, "UMAP1" and "UMAP2", into the file held by the dataset cache; the progress
// table that the page polls while it runs; and the channels proposed for it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/json_reader.hpp"
#include "core/embedding/progress.hpp"
#include "core/fcs/types.hpp"

namespace morvantix::app {

struct EmbedJob {
  std::string path;
  std::vector<std::uint64_t> parameters;
  std::string token;
  std::uint64_t max_points = 20000;
  std::uint64_t n_neighbors = 15;
  std::uint64_t seed = 42;
};

struct EmbeddingResult {
  std::uint64_t x_index = 0;
  std::uint64_t y_index = 0;
  std::string x_name;
  std::string y_name;
  std::uint64_t embedded = 0;
  std::uint64_t not_embedded = 0;
  std::uint64_t seed = 0;
  std::uint64_t n_neighbors = 0;
  std::string summary;
  bool cached = false;
};

// {xIndex, yIndex, xName, yName, embedded, notEmbedded, seed, nNeighbors, summary, cached}
json::OrderedJson to_json(const EmbeddingResult& result);

// Takes the file out of the dataset cache, drops earlier computed columns, embeds and puts the
// file back with the two new columns; every job that got the file puts it back, a failed one
// without computed columns. Progress goes to the table under the job's token.
std::expected<EmbeddingResult, std::string> run_embedding_job(const EmbedJob& job);

// Puts `file` into the dataset cache under `path` and drops its compensated matrices.
std::expected<void, std::string> store_embedded_file(std::string_view path, fcs::FcsFile file);

// ---- progress ----

struct EmbeddingProgress {
  std::string stage;
  float overall = 0;
  float stage_fraction = 0;
};

// One run's callback state: the last stored overall fraction.
struct ProgressState {
  float last_overall = -1.0f;
  std::string token;
};

// Stores a report unless it advances the last stored one by less than 0.005 (a report of 1.0 or
// more is always stored). A broken table lock skips the report.
void record_embedding_progress(ProgressState& state, const embedding::UmapProgress& report);

// The token's entry: none when there is none; "Progress lock error: {}" when the lock is broken.
std::expected<std::optional<EmbeddingProgress>, std::string> embedding_progress_of(std::string_view token);

// Removes the token's entry; a broken lock skips it.
void forget_embedding_progress(std::string_view token);

// {stage, overall, stageFraction}, fractions in their shortest single-precision form.
json::OrderedJson to_json(const EmbeddingProgress& progress);

// Not computed, and not a scatter (FSC*, SSC*) or time ("TIME") channel by its trimmed,
// upper-cased $PnN.
bool is_suggested_channel(const fcs::FcsParameter& parameter);

}  // namespace morvantix::app
