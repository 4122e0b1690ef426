#pragma once
// Splitting a loop over many events into contiguous blocks run on several threads.
//
// Each index is visited exactly once, by one thread, and blocks never share output, so a loop whose
// iterations are independent gives the same result bit for bit whatever the number of threads.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace morvantix::parallel {

// 0: as many threads as the machine has cores; otherwise at most this many (1 runs every loop on
// the calling thread). Meant for tests that compare single- and multi-threaded results.
inline std::atomic<std::size_t> thread_limit{0};

inline std::size_t thread_count() {
  std::size_t threads = std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
  const std::size_t limit = thread_limit.load(std::memory_order_relaxed);
  if (limit > 0) threads = std::min(threads, limit);
  return threads;
}

// Runs body(begin, end) over [0, count) in contiguous blocks of at least `min_block` indices.
// Small loops run on the calling thread; the call returns when every block is done.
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
  std::vector<std::thread> workers;
  workers.reserve(threads - 1);
  for (std::size_t t = 1; t < threads; ++t) {
    const std::size_t begin = std::min(count, t * block);
    const std::size_t end = std::min(count, begin + block);
    if (begin == end) break;
    try {
      workers.emplace_back([&body, begin, end] { body(begin, end); });
    } catch (...) {
      body(begin, end);  // no thread available: do the block here
    }
  }
  body(std::size_t{0}, std::min(count, block));
  for (auto& worker : workers) worker.join();
}

}  // namespace morvantix::parallel
