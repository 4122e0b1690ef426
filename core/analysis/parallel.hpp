#pragma once
// Work sharing for the loops over all events. The work is cut into chunks whose bounds depend
// only on the input size, never on the number of threads, so every result that is combined in
// chunk order is the same bit for bit however many threads ran.

#include <cstddef>
#include <functional>
#include <span>

namespace morvantix::analysis::parallel {

// Inputs below this size are processed on the calling thread.
inline constexpr std::size_t kMinParallelSize = std::size_t{1} << 16;

// The number of threads that the loops may use (1 to 8).
unsigned worker_count();

// Calls body(worker, begin, end) for the chunks [k * chunk, min((k + 1) * chunk, n)) of [0, n),
// on up to worker_count() threads (worker in 0 .. worker_count() - 1, one chunk at a time per
// worker) and returns when all are done. Chunks run in no particular order.
void for_chunks(std::size_t n, std::size_t chunk,
                const std::function<void(unsigned worker, std::size_t begin, std::size_t end)>& body);

// A chunk size that cuts n items into at most 32 chunks of at least `minimum` items.
std::size_t chunk_size(std::size_t n, std::size_t minimum = std::size_t{1} << 15);

// Runs the tasks at the same time, the first on the calling thread, and waits for all.
void run_together(std::span<const std::function<void()>> tasks);

}  // namespace morvantix::analysis::parallel
