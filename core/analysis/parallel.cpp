/*
 * Threads claim chunk numbers from one atomic counter until none are left, with the calling thread
 * as worker 0, and the jthread destructors do the waiting.
 */
#include "core/analysis/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace morvantix::analysis::parallel {

unsigned worker_count() {
  static const unsigned count = [] {
    // hardware_concurrency may return 0 when the count is unknown; the clamp lifts that to 1.
    const unsigned hw = std::thread::hardware_concurrency();
    return std::clamp(hw, 1u, 8u);
  }();
  return count;
}

std::size_t chunk_size(std::size_t n, std::size_t minimum) {
  // Fixed by n alone: the chunk bounds must not depend on the machine.
  return std::max(minimum, (n + 31) / 32);
}

void for_chunks(std::size_t n, std::size_t chunk,
                const std::function<void(unsigned, std::size_t, std::size_t)>& body) {
  if (n == 0) return;
  // A zero chunk would divide by zero below.
  chunk = std::max<std::size_t>(chunk, 1);
  const std::size_t chunks = (n + chunk - 1) / chunk;
  const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(worker_count(), chunks));
  std::atomic<std::size_t> next{0};
  auto work = [&](unsigned worker) {
    for (std::size_t k = next.fetch_add(1); k < chunks; k = next.fetch_add(1)) {
      body(worker, k * chunk, std::min(n, (k + 1) * chunk));
    }
  };
  if (workers <= 1) {
    work(0);
    return;
  }
  // Declared after next and work, so the threads are joined before the objects they refer to are
  // destroyed.
  std::vector<std::jthread> threads;
  threads.reserve(workers - 1);
  for (unsigned w = 1; w < workers; ++w) threads.emplace_back(work, w);
  work(0);
}

void run_together(std::span<const std::function<void()>> tasks) {
  // Also keeps tasks.size() - 1 from wrapping around.
  if (tasks.empty()) return;
  std::vector<std::jthread> threads;
  threads.reserve(tasks.size() - 1);
  for (std::size_t i = 1; i < tasks.size(); ++i) threads.emplace_back(tasks[i]);
  tasks[0]();
}

}  // namespace morvantix::analysis::parallel
