#pragma once
// The program's asynchronous runtime: a worker pool for command tasks, a separate blocking pool
// for long jobs, a bounded pool for exchanges with remote services (a provider may take minutes
// to answer, and must never hold a worker that other commands wait for), timers, and an
// asynchronous lock. Created on first use, lives until the process
// ends (its threads are never joined at exit, so a long job cannot hold the exit up).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "app/platform/call_cancel.hpp"

namespace morvantix::platform {

class Runtime {
 public:
  static Runtime& get();

  // Runs `task` on a worker thread. An exception escaping it is written to the standard error
  // stream as a warning; it never ends the process.
  void spawn(std::function<void()> task);
  // Runs `task` on the exchange pool (same failure handling as spawn). Tasks beyond its threads
  // wait their turn there; the worker pool is never used for them.
  void spawn_exchange(std::function<void()> task);

  // Runs `job` on the blocking pool; the future gives its result (or rethrows its exception). The
  // job sees the caller-gone flag of the call that handed it over (current_call_cancelled).
  template <class F>
  auto spawn_blocking(F&& job) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(job));
    auto future = task->get_future();
    asio::post(blocking_, [task, flag = current_cancel_flag()] {
      const CancelScope scope(flag);
      (*task)();
    });
    return future;
  }

  // Runs `job` on the blocking pool and waits for it: for a command task that hands off a long job.
  template <class F>
  auto run_blocking(F&& job) -> std::invoke_result_t<F> {
    return spawn_blocking(std::forward<F>(job)).get();
  }

  // Calls `callback` on a worker thread once `delay` has passed.
  void after(std::chrono::steady_clock::duration delay, std::function<void()> callback);

  asio::any_io_executor worker_executor() { return workers_.get_executor(); }
  std::size_t worker_count() const { return worker_count_; }
  static constexpr std::size_t kExchangeThreads = 48;

 private:
  Runtime();
  std::size_t worker_count_;
  asio::thread_pool workers_;
  asio::thread_pool blocking_;
  asio::thread_pool exchanges_;
};

// Waits for `future` at most `limit`; the value when it completed in time, none otherwise (the
// unfinished work is abandoned where it stands).
template <class T>
std::optional<T> wait_at_most(std::future<T>& future, std::chrono::steady_clock::duration limit) {
  if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return future.get();
}
inline bool wait_at_most(std::future<void>& future, std::chrono::steady_clock::duration limit) {
  if (future.wait_for(limit) != std::future_status::ready) return false;
  future.get();
  return true;
}

// A lock whose holders may wait for it without blocking a thread (`async_lock` hands the guard to
// a callback on a worker thread) or with a time limit (`lock_for`). Waiters are served in order.
class AsyncLock {
  struct State;

 public:
  class Guard {
   public:
    Guard() = default;
    Guard(Guard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    Guard& operator=(Guard&& other) noexcept;
    ~Guard() { release(); }
    void release();
    explicit operator bool() const { return lock_ != nullptr; }

   private:
    friend class AsyncLock;
    explicit Guard(std::shared_ptr<AsyncLock::State> lock) : lock_(std::move(lock)) {}
    std::shared_ptr<AsyncLock::State> lock_;
  };

  AsyncLock();
  Guard lock();
  std::optional<Guard> try_lock();
  std::optional<Guard> lock_for(std::chrono::steady_clock::duration limit);
  void async_lock(std::function<void(Guard)> on_acquired);

 private:
  std::shared_ptr<State> state_;
};

}  // namespace morvantix::platform
