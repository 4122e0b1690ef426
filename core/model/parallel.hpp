#pragma once
// Work over consecutive cells split into chunks, one scoped worker thread per chunk.

#include <cstddef>
#include <functional>

#include "core/common/error.hpp"

namespace morvantix::model {

inline constexpr std::size_t kMinCellsPerChunk = 1024;

// Chunks of max(cells / workers, 1024) cells with workers = min(processors, max(cells, 1)); one
// chunk when there is a single worker or the chunk covers every cell.
struct ChunkPlan {
  std::size_t chunk = 0;
  std::size_t chunks = 0;
};
ChunkPlan plan_chunks(std::size_t cells, std::size_t processors);
// The machine's processors (1 when unknown), within the shared test limit parallel::thread_limit.
std::size_t processor_count();

// Runs body(begin, end) over every chunk of [0, cells): inline for one chunk, otherwise on one
// thread per chunk, waiting for all of them. A worker that throws, or a thread that cannot be
// started, fails the run with "the gating model task failed to complete: {}".
Result<void> run_chunked(std::size_t cells, const std::function<void(std::size_t, std::size_t)>& body,
                         std::size_t processors = processor_count());

}  // namespace morvantix::model
