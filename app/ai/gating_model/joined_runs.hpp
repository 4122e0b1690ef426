#pragma once
// Long computations keyed by what they compute: a caller whose key equals that of a run still
// going on waits for that run and shares its outcome instead of starting a second one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace morvantix::app {

template <class Key, class Value>
class JoinedRuns {
 public:
  using Start = std::function<void(std::function<void()>)>;

  // The outcome of `job` for `key`. When no run of an equal key is going on, `start` is handed the
  // run (to run it, for instance, on the blocking pool) and later callers with an equal key join it
  // until it ends. Blocks until the outcome is there; an exception of the job is rethrown to every
  // caller that waited for it.
  Value run(const Key& key, std::function<Value()> job, const Start& start) {
    std::shared_future<Value> outcome;
    std::shared_ptr<std::promise<Value>> promise;
    std::uint64_t id = 0;
    {
      std::lock_guard lock(mutex_);
      for (Running& r : running_) {
        if (r.key == key) {
          outcome = r.outcome;
          ++r.callers;
        }
      }
      if (!outcome.valid()) {
        promise = std::make_shared<std::promise<Value>>();
        outcome = promise->get_future().share();
        id = ++last_id_;
        running_.push_back({key, outcome, id, 1});
      }
    }
    if (promise) {
      try {
        start([this, promise, id, job = std::move(job)] {
          // The run leaves the table before its outcome is there, so that a caller who sees the
          // outcome and asks again starts a new run instead of joining the finished one.
          std::optional<Value> value;
          std::exception_ptr error;
          try {
            value.emplace(job());
          } catch (...) {
            error = std::current_exception();
          }
          forget(id);
          if (error) {
            promise->set_exception(error);
          } else {
            promise->set_value(std::move(*value));
          }
        });
      } catch (...) {
        forget(id);
        promise->set_exception(std::current_exception());
        throw;
      }
    }
    return outcome.get();
  }

  // How many runs are going on.
  std::size_t running() {
    std::lock_guard lock(mutex_);
    return running_.size();
  }

  // How many callers wait for the run of `key` (0 when none is going on).
  std::size_t callers(const Key& key) {
    std::lock_guard lock(mutex_);
    for (const Running& r : running_) {
      if (r.key == key) return r.callers;
    }
    return 0;
  }

 private:
  struct Running {
    Key key;
    std::shared_future<Value> outcome;
    std::uint64_t id;
    std::size_t callers;
  };

  void forget(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    std::erase_if(running_, [&](const Running& r) { return r.id == id; });
  }

  std::mutex mutex_;
  std::vector<Running> running_;
  std::uint64_t last_id_ = 0;
};

}  // namespace morvantix::app
