/*
 * Keeps three callbacks in one process-wide set of slots behind a mutex and runs them on request.
 * A caller copies the callback under the lock and runs the copy after releasing it, so a slow
 * callback does not hold up the setters and may itself call them. An empty slot turns the call
 * into a no-op.
 */
#include "app/ai/engine/engine_hooks.hpp"

#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace morvantix::app {

namespace {

struct Slots {
  std::mutex mutex;
  std::function<void()> shutdown;
  std::function<void(const std::filesystem::path&)> sweep;
  std::once_flag notifier_once;
  std::function<void()> notifier;  // written once, under notifier_once
  bool notifier_ready = false;
};

// Allocated and not freed, so a detached thread that still runs at exit finds the slots and the
// mutex alive.
Slots& slots() {
  static Slots* s = new Slots();
  return *s;
}

}  // namespace

void set_engine_shutdown(std::function<void()> shutdown) {
  std::lock_guard lock(slots().mutex);
  slots().shutdown = std::move(shutdown);
}

void set_orphan_sweep(std::function<void(const std::filesystem::path&)> sweep) {
  std::lock_guard lock(slots().mutex);
  slots().sweep = std::move(sweep);
}

void sweep_orphans(const std::filesystem::path& engine_dir) {
  std::function<void(const std::filesystem::path&)> sweep;
  {
    std::lock_guard lock(slots().mutex);
    sweep = slots().sweep;
  }
  if (sweep) sweep(engine_dir);
}

void bounded_engine_stop(std::chrono::steady_clock::duration limit) {
  std::function<void()> shutdown;
  {
    std::lock_guard lock(slots().mutex);
    shutdown = slots().shutdown;
  }
  if (!shutdown) return;
  // Shared with the thread, which may outlive this call: after a timeout it still has a promise to
  // fulfil.
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  try {
    std::thread([shutdown = std::move(shutdown), done] {
      try {
        shutdown();
      } catch (...) {
      }
      // Reached after a throw as well, so a failed shutdown ends the wait early.
      done->set_value();
    }).detach();
  } catch (const std::system_error&) {
    return;  // no thread: nothing is stopped
  }
  finished.wait_for(limit);
}

bool install_engine_state_notifier(std::function<void()> notifier) {
  bool installed = false;
  std::call_once(slots().notifier_once, [&] {
    std::lock_guard lock(slots().mutex);
    slots().notifier = std::move(notifier);
    slots().notifier_ready = true;
    installed = true;
  });
  return installed;
}

void notify_engine_state() {
  std::function<void()> notifier;
  {
    std::lock_guard lock(slots().mutex);
    if (!slots().notifier_ready) return;
    notifier = slots().notifier;
  }
  try {
    notifier();
  } catch (...) {
    // a failure to emit is ignored
  }
}

}  // namespace morvantix::app
