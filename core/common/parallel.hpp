#pragma once
// Splitting work over many events (or cells, or items) across threads.
//
// Every plan here gives each index to exactly one piece, and the bounds of the pieces either do
// not matter to the result (each index writes its own output) or depend on the input size alone,
// never on the number of threads: results combined in piece order are the same bit for bit
// however many threads ran.
//
// The pieces run on the calling thread and on a pool of threads started once per process (one
// fewer than the machine has cores), which join a call while they are free. Calls may nest (a
// piece may itself split its work) and may come from several threads at once: a caller never
// waits for a piece that nobody has started, since it takes pieces itself until none is left.
// A piece that throws ends its call: pieces not yet started are skipped, and the exception
// reaches the caller once the pieces already running are done.
//
// - for_blocks: one contiguous block per thread, for loops whose iterations write their own output.
// - for_chunks: fixed chunks of a given size taken in turn by up to worker_count() workers, each
//   with a worker number for its own partial results (chunk_size() gives the usual size).
// - for_each_block: fixed blocks of a given size, in runs taken one at a time by the next free thread.
// - for_each_item: items taken one at a time by the next free thread.
// - for_each_item_in_rounds: the same for many short rounds, with a step on the calling thread
//   between rounds.
// - plan_chunks / run_chunks: consecutive chunks of at least a minimum size, one thread per chunk
//   while threads are free, with the failure of any chunk handed back.
// - run_together: a few different tasks at the same time.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

namespace morvantix::parallel {

// 0: as many threads as the machine has cores; otherwise at most this many (1 runs every loop on
// the calling thread). Meant for tests and benchmarks that compare thread counts.
inline std::atomic<std::size_t> thread_limit{0};

// The machine's cores (1 when unknown), within thread_limit.
std::size_t thread_count();

namespace detail {

// A borrowed callable taking (piece, participant).
struct PieceBody {
  void* object;
  void (*call)(void* object, std::size_t piece, unsigned participant);
};

// Calls body(piece, participant) for every piece in [0, pieces), each exactly once, on the
// calling thread (participant 0) and on up to participants - 1 free pool threads (participants
// 1, 2, ..., each number held by one thread for the whole call); returns when every piece is done.
void run_pieces(std::size_t pieces, std::size_t participants, PieceBody body);

template <class F>
void run_pieces(std::size_t pieces, std::size_t participants, F&& f) {
  using Stored = std::remove_reference_t<F>;
  run_pieces(pieces, participants,
             PieceBody{const_cast<void*>(static_cast<const void*>(std::addressof(f))),
                       [](void* object, std::size_t piece, unsigned participant) {
                         (*static_cast<Stored*>(object))(piece, participant);
                       }});
}

}  // namespace detail

// Runs body(begin, end) over [0, count) in contiguous blocks of at least `min_block` indices, one
// per thread. Small loops run on the calling thread; the call returns when every block is done.
// `body` must not throw.
template <class Body>
void for_blocks(std::size_t count, std::size_t min_block, Body&& body) {
  if (count == 0) return;
  min_block = std::max<std::size_t>(min_block, 1);
  const std::size_t threads = std::min(thread_count(), (count + min_block - 1) / min_block);
  if (threads <= 1) {
    body(std::size_t{0}, count);
    return;
  }
  const std::size_t block = (count + threads - 1) / threads;
  detail::run_pieces(threads, threads, [&body, block, count](std::size_t piece, unsigned) {
    const std::size_t begin = std::min(count, piece * block);
    const std::size_t end = std::min(count, begin + block);
    if (begin < end) body(begin, end);
  });
}

// ---- fixed chunks with worker numbers ----

// Inputs below this size are processed on the calling thread.
inline constexpr std::size_t kMinParallelSize = std::size_t{1} << 16;

// The number of workers of for_chunks (1 to 8).
unsigned worker_count();

// Calls body(worker, begin, end) for the chunks [k * chunk, min((k + 1) * chunk, n)) of [0, n),
// on up to worker_count() threads (worker in 0 .. worker_count() - 1, one chunk at a time per
// worker) and returns when all are done. Chunks run in no particular order.
void for_chunks(std::size_t n, std::size_t chunk,
                const std::function<void(unsigned worker, std::size_t begin, std::size_t end)>& body);

// A chunk size that cuts n items into at most 32 chunks of at least `minimum` items.
std::size_t chunk_size(std::size_t n, std::size_t minimum = std::size_t{1} << 15);

// Runs the tasks at the same time on up to thread_count() threads, the calling thread among them,
// and waits for all. The tasks must not wait for one another.
void run_together(std::span<const std::function<void()>> tasks);

// ---- items one at a time ----

// Calls body(k) for k in [0, count), each on one of up to thread_count() threads, which take the
// next item as soon as they are free. `body` must not throw.
template <class Body>
void for_each_item(std::size_t count, Body&& body) {
  detail::run_pieces(count, std::min(thread_count(), count), [&body](std::size_t k, unsigned) { body(k); });
}

// ---- fixed blocks, in runs taken one at a time ----

// Calls body(b, begin, end) for the blocks [b * block, min((b + 1) * block, n)) of [0, n), in runs
// of `min_blocks` consecutive blocks that up to thread_count() threads take one at a time as soon
// as they are free, so a core held up by other work holds up one run only. `body` must not throw.
template <class Body>
void for_each_block(std::size_t n, std::size_t block, Body&& body, std::size_t min_blocks = 1) {
  block = std::max<std::size_t>(block, 1);
  min_blocks = std::max<std::size_t>(min_blocks, 1);
  const std::size_t blocks = (n + block - 1) / block;
  const std::size_t runs = (blocks + min_blocks - 1) / min_blocks;
  auto run = [&body, block, blocks, min_blocks, n](std::size_t r) {
    const std::size_t last = std::min(blocks, (r + 1) * min_blocks);
    for (std::size_t b = r * min_blocks; b < last; ++b) body(b, b * block, std::min(n, (b + 1) * block));
  };
  for_each_item(runs, run);
}

// ---- items one at a time, in rounds ----

// For round = 0 .. rounds - 1: calls body(round, k) for every k in [0, count), the items taken one
// at a time by up to thread_count() threads, then between(round) on the calling thread alone once
// every item of the round is done; a `between` that answers a bool ends the rounds early by
// answering false. `body` and `between` must not throw.
template <class Body, class Between>
void for_each_item_in_rounds(std::size_t rounds, std::size_t count, Body&& body, Between&& between) {
  auto go_on = [&](std::size_t round) {
    if constexpr (std::is_same_v<decltype(between(round)), bool>) {
      return between(round);
    } else {
      between(round);
      return true;
    }
  };
  const std::size_t threads = std::min(thread_count(), count);
  for (std::size_t round = 0; round < rounds; ++round) {
    detail::run_pieces(count, threads, [&body, round](std::size_t k, unsigned) { body(round, k); });
    if (!go_on(round)) return;
  }
}

// ---- consecutive chunks, one thread each ----

// Chunks of max(items / workers, min_chunk) items with workers = min(max(threads, 1), max(items, 1));
// one chunk (of all items, at least 1) when there is a single worker or the chunk covers every item.
struct ChunkPlan {
  std::size_t chunk = 0;
  std::size_t chunks = 0;
};
ChunkPlan plan_chunks(std::size_t items, std::size_t threads, std::size_t min_chunk);

// Runs body(begin, end) over every chunk of the plan of [0, items): inline for one chunk,
// otherwise on up to one thread per chunk, waiting for all of them. Answers the failure of the run:
// that of the first chunk (in chunk order) whose body threw; none when every chunk ran through.
std::exception_ptr run_chunks(std::size_t items, const ChunkPlan& plan,
                              const std::function<void(std::size_t begin, std::size_t end)>& body);

}  // namespace morvantix::parallel
