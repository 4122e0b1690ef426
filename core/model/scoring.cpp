/*
 * Scores every cell in one parallel pass. The calling thread checks the tokens, prepares the heads
 * and allocates their output buffers; run_chunked then hands out ranges of cells, and the code for
 * a range encodes a block, runs each head on it and samples it for novelty. Head outputs go
 * straight to the rows of their own cells, without a lock, while counts and times are merged once
 * per range. An error or a stop returns a failure in place of partial scores.
 */
#include "core/model/scoring.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "core/common/program_stop.hpp"

namespace morvantix::model {

namespace {

// The calling thread's processor time, in seconds: what its parts cost, however often the thread
// waited for a processor.
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Moves `mark` to the present, so successive calls split one thread's time into adjoining
// intervals. `mark` must come from the same thread's clock.
double seconds_since(double& mark) {
  const double now = thread_seconds();
  const double s = now - mark;
  mark = now;
  return s;
}

}  // namespace

Result<CellScores> score_cells(const encoder::Encoder& encoder, std::span<const std::uint64_t> tokens,
                               std::span<const float> values, std::span<const std::string> gates,
                               std::size_t novelty_stride, std::size_t processors) {
  auto checked = encoder::checked_tokens(encoder, tokens, values);
  if (!checked) return fail(checked.error());
  const std::vector<std::uint32_t>& token32 = *checked;
  const ModelBundle& bundle = *encoder.bundle;
  const std::size_t t = tokens.size(), cells = values.size() / t, d = encoder.d_model;

  CellScores out;
  struct Head {
    encoder::PreparedHead prepared;
    float* outputs = nullptr;
  };
  std::vector<Head> heads;
  std::size_t hidden = 0;
  try {
    for (const std::string& gate : gates) {
      auto key = gate_head_key(bundle, gate);
      if (!key) return fail(key.error());
      if (out.head_outputs.contains(*key)) continue;
      auto prepared = encoder::prepare_head(bundle, d, gate);
      if (!prepared) return fail(prepared.error());
      HeadOutputs& o = out.head_outputs[*key];
      o.outputs = prepared->outputs;
      o.values.assign(cells * prepared->outputs, 0.0f);
      // The widest head sets the size of the scratch buffers that all heads share.
      hidden = std::max(hidden, prepared->hidden);
      // The raw pointer aims at the vector's storage, so `o.values` must not be resized until the
      // pass is over.
      heads.push_back({std::move(*prepared), o.values.data()});
    }
  } catch (const std::bad_alloc&) {
    return fail(CoreError::model(fmt::format("not enough memory for the gate heads of {} cells", cells)));
  }

  const competence::NoveltyTest test = competence::novelty_test(bundle);
  // With the widths equal, the size condition asks for at least one cell; together with a nonzero
  // stride this keeps the divisions below defined.
  const bool measure = test.usable && test.width == d && cells * d >= test.width && novelty_stride > 0;
  std::atomic<std::uint64_t> novel{0};
  std::atomic<bool> stopped{false};
  std::mutex times_mutex;
  auto run = run_chunked(
      cells,
      [&](std::size_t begin, std::size_t end) {
        encoder::EncoderScratch scratch;
        kernels::AlignedFloats block(encoder::kHeadBlock * d);
        std::vector<float> h1(encoder::kHeadBlock * hidden), h2(encoder::kHeadBlock * hidden);
        std::vector<float> squared(test.centroids);
        std::uint64_t count = 0;
        double encoding = 0, scoring = 0, testing = 0;
        double mark = thread_seconds();
        for (std::size_t c0 = begin; c0 < end; c0 += encoder::kHeadBlock) {
          // The program's stop ends the pass at the next block: nothing of it is answered.
          if (program_stopping()) {
            // Leaving the loop still merges this range's totals; the flag is what discards the
            // whole result after the run.
            stopped.store(true, std::memory_order_relaxed);
            break;
          }
          const std::size_t n = std::min(encoder::kHeadBlock, end - c0);
          encoder::forward_chunk(encoder, token32, values.subspan(c0 * t, n * t), std::span<float>(block).first(n * d),
                                 scratch);
          encoding += seconds_since(mark);
          for (const Head& h : heads) {
            encoder::run_head(h.prepared, block.data(), n, h.outputs + c0 * h.prepared.outputs, h1.data(), h2.data());
          }
          scoring += seconds_since(mark);
          if (measure) {
            // Rounds c0 up to the next multiple of the stride: c0 = 250 with stride 100 starts at
            // cell 300. Counting from the whole sample's first cell keeps the choice independent
            // of how ranges are cut.
            for (std::size_t s = (c0 + novelty_stride - 1) / novelty_stride * novelty_stride; s < c0 + n;
                 s += novelty_stride) {
              count += test.is_novel(block.data() + (s - c0) * d, squared);
            }
            testing += seconds_since(mark);
          }
        }
        novel += count;
        std::lock_guard lock(times_mutex);
        out.encoder_seconds += encoding;
        out.head_seconds += scoring;
        out.novelty_seconds += testing;
      },
      processors);
  if (!run) return fail(run.error());
  if (stopped.load()) return fail(stopped_error());
  if (measure) {
    // Rounds up because cell 0 is sampled: 1001 cells with stride 100 give 11, cells 0 to 1000.
    out.novelty.cells_sampled = (cells + novelty_stride - 1) / novelty_stride;
    out.novelty.novel_fraction = static_cast<float>(novel.load()) / static_cast<float>(out.novelty.cells_sampled);
    out.novelty.measured = true;
  }
  return out;
}

}  // namespace morvantix::model
