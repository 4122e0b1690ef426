#pragma once
// The marker-set encoder: every cell is a set of (marker token, value) pairs, read by a pre-norm
// transformer encoder and pooled into one embedding of d_model values.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/common/error.hpp"
#include "core/model/bundle.hpp"
#include "core/model/kernels.hpp"
#include "core/model/parallel.hpp"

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
  kernels::EncoderWeights weights;  // points into the bundle and into `transposed`
  kernels::AlignedFloats transposed;  // the layers' weight matrices, transposed for the kernels
  kernels::AlignedFloats folded;      // the first layer's folded projection tables
};

using EncoderScratch = kernels::Workspace;

// Checks the architecture and finds every tensor; fails with a `Model` error.
Result<Encoder> build_encoder(const ModelBundle& bundle);

// Embeddings (cells x d_model) of cells given as `values` (cells x tokens.size()), computed on
// worker threads (chunks planned for `processors`); the same bits whatever the number of threads.
Result<std::vector<float>> encode_cells(const Encoder& encoder, std::span<const std::uint64_t> tokens,
                                        std::span<const float> values, std::size_t processors = processor_count());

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
