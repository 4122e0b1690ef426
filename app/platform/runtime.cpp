#include "app/platform/runtime.hpp"

#include <algorithm>
#include <cstdio>
#include <thread>

#include <asio/steady_timer.hpp>

namespace morvantix::platform {

namespace {
std::size_t default_workers() { return std::max<std::size_t>(2, std::thread::hardware_concurrency()); }
constexpr std::size_t kBlockingThreads = 32;

void report_task_failure(const char* what) { std::fprintf(stderr, "WARNING: a background task failed: %s\n", what); }
}  // namespace

Runtime& Runtime::get() {
  static Runtime* runtime = new Runtime();  // never destroyed: see the header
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

void Runtime::spawn(std::function<void()> task) { asio::post(workers_, guarded(std::move(task))); }

void Runtime::spawn_exchange(std::function<void()> task) { asio::post(exchanges_, guarded(std::move(task))); }

void Runtime::after(std::chrono::steady_clock::duration delay, std::function<void()> callback) {
  auto timer = std::make_shared<asio::steady_timer>(workers_.get_executor(), delay);
  timer->async_wait([timer, callback = guarded(std::move(callback))](const std::error_code& ec) {
    if (!ec) callback();
  });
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
