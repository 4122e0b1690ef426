#pragma once
// One pass of the gating model over every cell: each block of cells is encoded, and its embeddings
// are read at once by the gate heads a prediction needs and by the novelty check, so that the
// embeddings of the whole sample are never held (for 10,000,000 cells they would take 5 GB). The
// numbers are those of encoder::encode_cells followed by encoder::apply_head for each head and
// competence::novel_fraction, bit for bit, whatever the number of threads.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/common/error.hpp"
#include "core/model/competence.hpp"
#include "core/model/encoder.hpp"
#include "core/model/heads.hpp"

namespace morvantix::model {

struct CellScores {
  StringMap<HeadOutputs> head_outputs;  // by head key (see gate_head_key)
  competence::NoveltyEstimate novelty;
  // Processor time of the worker threads in the encoder, the heads and the novelty check, in seconds.
  double encoder_seconds = 0;
  double head_seconds = 0;
  double novelty_seconds = 0;
};

// `gates` names the gates whose heads are evaluated (gates that share a head evaluate it once);
// every `novelty_stride`-th cell, from the first, is tested for novelty. At the program's stop the
// pass ends at the next block of cells with the stop failure (stopped_error).
Result<CellScores> score_cells(const encoder::Encoder& encoder, std::span<const std::uint64_t> tokens,
                               std::span<const float> values, std::span<const std::string> gates,
                               std::size_t novelty_stride, std::size_t processors = parallel::thread_count());

}  // namespace morvantix::model
