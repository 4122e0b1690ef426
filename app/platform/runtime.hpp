#pragma once
// The program's asynchronous runtime: a worker pool for command tasks, a separate blocking pool
// for long jobs, a bounded pool for exchanges with remote services (a provider may take minutes
// to answer, and must never hold a worker that other commands wait for), timers, and an
// asynchronous lock. Created on first use; at exit the program stops it (Runtime::stop): new work
// is refused, the work in hand finishes or ends as its caller gone, and the threads are joined
// within a limit, so a stuck job cannot hold the exit up.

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
#include <stdexcept>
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
    const bool taken = post_blocking([task, flag = current_cancel_flag()] {
      const CancelScope scope(flag);
      (*task)();
    });
    if (!taken) {
      std::promise<R> refused;
      refused.set_exception(std::make_exception_ptr(std::runtime_error(kStoppingText)));
      return refused.get_future();
    }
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
  static constexpr std::size_t kBlockingThreads = 32;

  // The failure of a blocking job handed over once the stop has begun.
  static constexpr const char* kStoppingText = "the program is stopping: the job was not started";

  // What the stop found.
  struct StopOutcome {
    bool joined = false;           // every thread of the three pools has ended
    std::size_t left_running = 0;  // tasks still running when the limit passed
    std::size_t left_waiting = 0;  // tasks handed over before the stop that never started
  };
  // The stop at exit, in order: from now on no new work is taken (spawn, spawn_exchange and after
  // drop it; a blocking job's future fails with kStoppingText); the program's stop is raised, so
  // every call counts its caller as gone (an exchange ends, a long command stops at its next step);
  // the work handed over before finishes; then the pools' threads are joined. All within `limit`:
  // work still running then is left to end with the process, and a warning on the standard error
  // stream says how much. For a thread that is none of the runtime's (the program's main thread);
  // a later call finds the runtime stopped and returns what is left.
  StopOutcome stop(std::chrono::steady_clock::duration limit);
  // Stops the runtime when it was ever created (what the stop found); does nothing otherwise.
  static std::optional<StopOutcome> stop_if_started(std::chrono::steady_clock::duration limit);

 private:
  Runtime();
  // Counts the task while it waits and runs; false (the task dropped) once the stop has begun.
  bool post_counted(asio::thread_pool& pool, std::function<void()> task);
  bool post_blocking(std::function<void()> task);
  void task_started();
  void task_ended();

  std::size_t worker_count_;
  std::mutex tasks_mutex_;
  std::condition_variable tasks_done_;
  bool stopping_ = false;               // guarded by tasks_mutex_
  std::size_t handed_over_ = 0;         // tasks waiting or running; guarded by tasks_mutex_
  std::size_t running_ = 0;             // guarded by tasks_mutex_
  std::optional<StopOutcome> stopped_;  // guarded by tasks_mutex_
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
