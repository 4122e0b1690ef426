/*
 * Splits a range of cells into consecutive chunks and runs a callback over them, turning whatever
 * the callback throws into an error result. plan_chunks fixes the chunk length and count;
 * run_chunked follows that plan, inline for a single chunk and with a thread per chunk otherwise,
 * and joins its threads before it looks at the errors.
 */
#include "core/model/parallel.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

#include "core/common/parallel.hpp"

namespace morvantix::model {

namespace {

std::string describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

CoreError task_failed(const std::exception_ptr& error) {
  return CoreError::model(fmt::format("the gating model task failed to complete: {}", describe(error)));
}

}  // namespace

ChunkPlan plan_chunks(std::size_t cells, std::size_t processors) {
  const std::size_t workers = std::min(std::max<std::size_t>(processors, 1), std::max<std::size_t>(cells, 1));
  const std::size_t chunk = std::max(cells / workers, kMinCellsPerChunk);
  if (workers < 2 || chunk >= cells) return {std::max<std::size_t>(cells, 1), 1};
  // Rounding up gives a remainder its own chunk, so there can be more chunks than workers: 10000
  // cells on 3 processors give chunks of 3333 and a fourth one of 1 cell.
  return {chunk, (cells + chunk - 1) / chunk};
}

std::size_t processor_count() { return parallel::thread_count(); }

Result<void> run_chunked(std::size_t cells, const std::function<void(std::size_t, std::size_t)>& body,
                         std::size_t processors) {
  const ChunkPlan plan = plan_chunks(cells, processors);
  if (plan.chunks <= 1) {
    try {
      body(0, cells);
    } catch (...) {
      return fail(task_failed(std::current_exception()));
    }
    return {};
  }
  // One slot per chunk, sized before the first thread starts, so workers store errors without a
  // lock.
  std::vector<std::exception_ptr> errors(plan.chunks);
  std::vector<std::thread> threads;
  std::exception_ptr start_error;
  try {
    threads.reserve(plan.chunks);
    for (std::size_t i = 0; i < plan.chunks; ++i) {
      const std::size_t begin = i * plan.chunk;
      const std::size_t end = std::min(cells, begin + plan.chunk);
      threads.emplace_back([&body, &errors, i, begin, end] {
        try {
          body(begin, end);
        } catch (...) {
          errors[i] = std::current_exception();
        }
      });
    }
  } catch (...) {
    start_error = std::current_exception();
  }
  // Joined even when a later thread failed to start: the running ones hold references to body and
  // errors, and destroying a joinable std::thread terminates the process.
  for (auto& thread : threads) thread.join();
  if (start_error) return fail(task_failed(start_error));
  for (const auto& error : errors) {
    if (error) return fail(task_failed(error));
  }
  return {};
}

}  // namespace morvantix::model
