#pragma once
// The marker-set encoder: every cell is a set of (marker token, value) pairs, read by a pre-norm
// transformer encoder and pooled into one embedding of d_model values.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/common/error.hpp"
#include "core/common/parallel.hpp"
#include "core/model/bundle.hpp"
#include "core/model/kernels.hpp"

namespace morvantix::model {

// The model's work over consecutive cells: chunks of max(cells / processors, 1024) cells, one
// thread each (parallel::plan_chunks).
inline constexpr std::size_t kMinCellsPerChunk = 1024;
using parallel::ChunkPlan;
inline ChunkPlan plan_chunks(std::size_t cells, std::size_t processors) {
  return parallel::plan_chunks(cells, processors, kMinCellsPerChunk);
}

// Runs body(begin, end) over every chunk of the plan of [0, cells) for `processors`. A worker that
// throws, or a thread that cannot be started, fails the run with "the gating model task failed to
// complete: {}".
Result<void> run_chunked(std::size_t cells, const std::function<void(std::size_t, std::size_t)>& body,
                         std::size_t processors = parallel::thread_count());

}  // namespace morvantix::model

namespace morvantix::model::encoder {

// Built for one prediction run from the shared bundle, read-only afterwards. Its weights point into
// its own buffers, so it moves but is never copied.
struct Encoder {
  Encoder() = default;
  Encoder(Encoder&&) = default;
  Encoder& operator=(Encoder&&) = default;
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  const ModelBundle* bundle = nullptr;
  std::size_t d_model = 0;
  std::size_t heads = 0;
  std::size_t head_width = 0;
  std::size_t ff_width = 0;
  std::size_t vocabulary_size = 0;  // rows of the marker embedding
  float eps = 0;
  kernels::Isa isa = kernels::best_isa();
  kernels::EncoderWeights weights;    // points into the bundle and into `transposed`
  kernels::AlignedFloats transposed;  // the layers' weight matrices, transposed for the kernels
  kernels::AlignedFloats folded;      // the first layer's folded projection tables
};

using EncoderScratch = kernels::Workspace;

// Checks the architecture and finds every tensor; fails with a `Model` error.
Result<Encoder> build_encoder(const ModelBundle& bundle);

// The tokens as the kernels take them, checked: at least one, each within the marker vocabulary,
// and a value buffer of whole cells.
Result<std::vector<std::uint32_t>> checked_tokens(const Encoder& encoder, std::span<const std::uint64_t> tokens,
                                                  std::span<const float> values);

// Embeddings (cells x d_model) of cells given as `values` (cells x tokens.size()), computed on
// worker threads (chunks planned for `processors`); the same bits whatever the number of threads.
Result<std::vector<float>> encode_cells(const Encoder& encoder, std::span<const std::uint64_t> tokens,
                                        std::span<const float> values,
                                        std::size_t processors = parallel::thread_count());

// Encodes consecutive cells into their rows of the output.
void forward_chunk(const Encoder& encoder, std::span<const std::uint32_t> tokens, std::span<const float> values,
                   std::span<float> out, EncoderScratch& scratch);

// One worker's chunk, with a scratch of its own.
void worker_task(const Encoder& encoder, std::span<const std::uint32_t> tokens, std::span<const float> values,
                 std::span<float> out);

// Layer normalisation of rows of d_model values (see kernels::layer_norm).
void layer_norm_rows(std::span<const float> x, std::size_t d_model, std::span<const float> weight,
                     std::span<const float> bias, float eps, std::span<float> y);

}  // namespace morvantix::model::encoder
