#include "app/platform/runtime.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include <fmt/format.h>

#include <asio/steady_timer.hpp>

namespace morvantix::platform {

namespace {
std::size_t default_workers() { return std::max<std::size_t>(2, std::thread::hardware_concurrency()); }

std::atomic<Runtime*> created{nullptr};

void report_task_failure(const char* what) { std::fprintf(stderr, "WARNING: a background task failed: %s\n", what); }
}  // namespace

Runtime& Runtime::get() {
  // Never destroyed: work left running by the stop may still reach it while the process ends.
  static Runtime* runtime = [] {
    auto* made = new Runtime();
    created.store(made);
    return made;
  }();
  return *runtime;
}

Runtime::Runtime()
    : worker_count_(default_workers()),
      workers_(worker_count_),
      blocking_(kBlockingThreads),
      exchanges_(kExchangeThreads) {}

namespace {
auto guarded(std::function<void()> task) {
  return [task = std::move(task)] {
    try {
      task();
    } catch (const std::exception& e) {
      report_task_failure(e.what());
    } catch (...) {
      report_task_failure("unknown exception");
    }
  };
}
}  // namespace

void Runtime::spawn(std::function<void()> task) { post_counted(workers_, guarded(std::move(task))); }

void Runtime::spawn_exchange(std::function<void()> task) { post_counted(exchanges_, guarded(std::move(task))); }

bool Runtime::post_blocking(std::function<void()> task) { return post_counted(blocking_, std::move(task)); }

bool Runtime::post_counted(asio::thread_pool& pool, std::function<void()> task) {
  {
    std::lock_guard lock(tasks_mutex_);
    if (stopping_) return false;
    ++handed_over_;
  }
  asio::post(pool, [this, task = std::move(task)] {
    task_started();
    struct Ended {
      Runtime* runtime;
      ~Ended() { runtime->task_ended(); }
    } const ended{this};
    task();
  });
  return true;
}

void Runtime::task_started() {
  std::lock_guard lock(tasks_mutex_);
  ++running_;
}

void Runtime::task_ended() {
  std::lock_guard lock(tasks_mutex_);
  --running_;
  if (--handed_over_ == 0) tasks_done_.notify_all();
}

void Runtime::after(std::chrono::steady_clock::duration delay, std::function<void()> callback) {
  {
    std::lock_guard lock(tasks_mutex_);
    if (stopping_) return;
  }
  auto timer = std::make_shared<asio::steady_timer>(workers_.get_executor(), delay);
  timer->async_wait([this, timer, callback = guarded(std::move(callback))](const std::error_code& ec) {
    if (ec) return;
    {
      // A timer that comes due during the stop is dropped, as new work is; one that came due before
      // counts as work in hand.
      std::lock_guard lock(tasks_mutex_);
      if (stopping_) return;
      ++handed_over_;
      ++running_;
    }
    struct Ended {
      Runtime* runtime;
      ~Ended() { runtime->task_ended(); }
    } const ended{this};
    callback();
  });
}

Runtime::StopOutcome Runtime::stop(std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  {
    std::unique_lock lock(tasks_mutex_);
    if (stopped_) {
      stopped_->left_running = running_;
      stopped_->left_waiting = handed_over_ - running_;
      return *stopped_;
    }
    stopping_ = true;
    raise_program_stop();
    // The work in hand: what waits in the pools still starts (and finds the stop raised).
    tasks_done_.wait_until(lock, deadline, [this] { return handed_over_ == 0; });
  }
  // What has not started by now never does; the threads end as their running tasks return.
  workers_.stop();
  blocking_.stop();
  exchanges_.stop();
  auto joined = std::make_shared<std::promise<void>>();
  auto joined_future = joined->get_future();
  StopOutcome outcome;
  try {
    // Joined on a thread of its own, so that a stuck task leaves the exit to the limit.
    std::thread([this, joined] {
      workers_.join();
      blocking_.join();
      exchanges_.join();
      joined->set_value();
    }).detach();
    // Threads whose tasks have all returned end at once: a little time for that past the limit.
    const auto join_deadline = std::max(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
    outcome.joined = joined_future.wait_until(join_deadline) == std::future_status::ready;
  } catch (const std::system_error&) {
    outcome.joined = false;  // no thread for the join: the pools are left to end with the process
  }
  std::lock_guard lock(tasks_mutex_);
  outcome.left_running = running_;
  outcome.left_waiting = handed_over_ - running_;
  if (!outcome.joined) {
    const std::string text = fmt::format(
        "WARNING: the program stopped with {} background task(s) still running after {:g} s and {} "
        "never started; they end with the process\n",
        outcome.left_running, std::chrono::duration<double>(limit).count(), outcome.left_waiting);
    std::fputs(text.c_str(), stderr);
  }
  stopped_ = outcome;
  return outcome;
}

std::optional<Runtime::StopOutcome> Runtime::stop_if_started(std::chrono::steady_clock::duration limit) {
  if (Runtime* runtime = created.load()) return runtime->stop(limit);
  return std::nullopt;
}

// ---- AsyncLock ----

struct AsyncLock::State {
  std::mutex mutex;
  std::condition_variable released;
  bool held = false;
  // Waiters in arrival order; a blocking waiter is represented by an empty function.
  std::deque<std::function<void(Guard)>> waiters;
  std::size_t handoffs_to_blocking = 0;
};

AsyncLock::AsyncLock() : state_(std::make_shared<State>()) {}

AsyncLock::Guard& AsyncLock::Guard::operator=(Guard&& other) noexcept {
  if (this != &other) {
    release();
    lock_ = std::exchange(other.lock_, nullptr);
  }
  return *this;
}

void AsyncLock::Guard::release() {
  auto state = std::exchange(lock_, nullptr);
  if (!state) return;
  std::function<void(Guard)> next;
  {
    std::lock_guard lock(state->mutex);
    if (state->waiters.empty()) {
      state->held = false;
      return;
    }
    next = std::move(state->waiters.front());
    state->waiters.pop_front();
    if (!next) {
      // The next waiter blocks in lock()/lock_for(): the lock passes to it still held.
      ++state->handoffs_to_blocking;
      state->released.notify_all();
      return;
    }
  }
  Runtime::get().spawn([state, next = std::move(next)] { next(Guard(state)); });
}

AsyncLock::Guard AsyncLock::lock() { return *lock_for(std::chrono::steady_clock::duration::max()); }

std::optional<AsyncLock::Guard> AsyncLock::try_lock() {
  std::lock_guard lock(state_->mutex);
  if (state_->held) return std::nullopt;
  state_->held = true;
  return Guard(state_);
}

std::optional<AsyncLock::Guard> AsyncLock::lock_for(std::chrono::steady_clock::duration limit) {
  std::unique_lock lock(state_->mutex);
  if (!state_->held) {
    state_->held = true;
    return Guard(state_);
  }
  state_->waiters.emplace_back();  // our place in the queue
  const auto deadline = limit == std::chrono::steady_clock::duration::max()
                            ? std::chrono::steady_clock::time_point::max()
                            : std::chrono::steady_clock::now() + limit;
  while (state_->handoffs_to_blocking == 0) {
    if (deadline == std::chrono::steady_clock::time_point::max()) {
      state_->released.wait(lock);
    } else if (state_->released.wait_until(lock, deadline) == std::cv_status::timeout &&
               state_->handoffs_to_blocking == 0) {
      // Give up our place: remove one blocking placeholder (the queue keeps the others' order).
      for (auto it = state_->waiters.begin(); it != state_->waiters.end(); ++it) {
        if (!*it) {
          state_->waiters.erase(it);
          break;
        }
      }
      return std::nullopt;
    }
  }
  --state_->handoffs_to_blocking;
  return Guard(state_);
}

void AsyncLock::async_lock(std::function<void(Guard)> on_acquired) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->held) {
      state_->waiters.push_back(std::move(on_acquired));
      return;
    }
    state_->held = true;
  }
  Runtime::get().spawn([state = state_, on_acquired = std::move(on_acquired)] { on_acquired(Guard(state)); });
}

}  // namespace morvantix::platform
