#pragma once
// The parallel loops of the statistics: fixed blocks of events, and items taken one at a time.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "core/common/parallel.hpp"

namespace morvantix::app {

inline constexpr std::size_t kStatsBlock = std::size_t{1} << 16;  // events per block

// Calls body(block, begin, end) for the fixed blocks of kStatsBlock items of [0, n), several
// blocks at a time; the blocks do not depend on the number of threads.
template <class Body>
void for_each_event_block(std::size_t n, Body&& body) {
  const std::size_t blocks = (n + kStatsBlock - 1) / kStatsBlock;
  parallel::for_blocks(blocks, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t b = first; b < last; ++b) body(b, b * kStatsBlock, std::min(n, (b + 1) * kStatsBlock));
  });
}

// Calls body(k) for k in [0, count), each on one of up to parallel::thread_count() threads, which
// take the next item as soon as they are free. `body` must not throw.
template <class Body>
void for_each_item(std::size_t count, Body&& body) {
  const std::size_t threads = std::min(parallel::thread_count(), count);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t k = next.fetch_add(1); k < count; k = next.fetch_add(1)) body(k);
  };
  std::vector<std::thread> workers;
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      workers.emplace_back(work);
    } catch (...) {
      break;  // no thread available: the others share the work
    }
  }
  work();
  for (auto& worker : workers) worker.join();
}

}  // namespace morvantix::app
