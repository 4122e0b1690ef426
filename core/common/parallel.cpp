#include "core/common/parallel.hpp"

#include <chrono>
#include <mutex>
#include <thread>

namespace morvantix::parallel {

namespace {

std::size_t machine_threads() {
  static const std::size_t count = std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
  return count;
}

// How long a thread out of work keeps looking before it sleeps: loops called one after another (the
// rounds of a fit, the stages of a proposer) then find the threads awake instead of waking each one,
// which on a virtual machine takes tens of microseconds.
constexpr auto kSpin = std::chrono::microseconds(200);

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Spins until `done()` or kSpin has passed; answers done().
template <class Done>
bool spin_until(Done&& done) {
  const auto deadline = std::chrono::steady_clock::now() + kSpin;
  for (;;) {
    for (int k = 0; k < 64; ++k) {
      if (done()) return true;
      relax();
    }
    if (std::chrono::steady_clock::now() >= deadline) return done();
  }
}

// A lock held for a few instructions at a time. Threads that find it taken spin instead of sleeping
// in the kernel: a whole pool waking at once would otherwise queue up on a mutex and be woken one by
// one. A holder held up by the scheduler is waited for with yields.
class SpinLock {
 public:
  void lock() noexcept {
    for (unsigned tries = 0; held_.exchange(true, std::memory_order_acquire); ++tries) {
      while (held_.load(std::memory_order_relaxed)) {
        if (++tries < 1024) {
          relax();
        } else {
          std::this_thread::yield();
        }
      }
    }
  }
  void unlock() noexcept { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

// What threads that ran out of spinning sleep on until a condition holds: whoever makes it hold
// raises the count and wakes the sleepers, if any. A sleeper counts itself and reads the count
// before it looks at the condition, so a raise in between is never missed.
class Signal {
 public:
  template <class Done>
  void wait_until(Done&& done) {
    if (spin_until(done)) return;
    ++sleepers_;
    for (;;) {
      const unsigned seen = raised_.load();
      if (done()) break;
      raised_.wait(seen);
    }
    --sleepers_;
  }

  void raise() {
    raised_.fetch_add(1);
    if (sleepers_.load() > 0) raised_.notify_all();
  }

 private:
  std::atomic<unsigned> raised_{0};
  std::atomic<unsigned> sleepers_{0};
};

// One call's pieces, shared by the caller and the pool threads that join it.
struct Job {
  detail::PieceBody body;
  std::size_t pieces = 0;
  alignas(64) std::atomic<std::size_t> next{0};
  // Under the pool's lock:
  alignas(64) unsigned capacity = 1;  // participants wanted, the caller included
  unsigned joined = 1;                // participant numbers handed out
  bool queued = false;                // still on the pool's list of jobs to join
  std::atomic<unsigned> active{0};    // pool threads inside the job (raised under the lock)

  std::exception_ptr error;  // the first failure, written by the piece that set `failed`
  std::atomic<bool> failed{false};

  // Runs pieces until none is left. A piece that throws ends the job: no further piece starts,
  // and the caller gets the exception once the pieces already running are done.
  void take_pieces(unsigned participant) noexcept {
    try {
      for (std::size_t k = next.fetch_add(1, std::memory_order_relaxed); k < pieces;
           k = next.fetch_add(1, std::memory_order_relaxed)) {
        body.call(body.object, k, participant);
      }
    } catch (...) {
      if (!failed.exchange(true)) error = std::current_exception();
      next.store(pieces);
    }
  }
};

// Threads started once, each looking for a job it can join. A job leaves the list when it has all
// the participants it wants or no piece is left to take; its caller waits only for the pool
// threads already inside it, each of which is running pieces it took. Threads out of work look for
// a while, then sleep until a job is listed; a caller whose helpers are still busy waits the same
// way for the last of them to leave.
class Pool {
 public:
  Pool() {
    const std::size_t wanted = machine_threads() - 1;
    for (std::size_t t = 0; t < wanted; ++t) {
      try {
        std::thread(&Pool::serve, this).detach();
        ++threads_;
      } catch (...) {
        break;  // fewer threads: callers take more pieces themselves
      }
    }
  }

  void run(Job& job) {
    if (threads_ > 0) {
      {
        const std::lock_guard lock(lock_);
        jobs_.push_back(&job);
        job.queued = true;
        listed_.store(jobs_.size(), std::memory_order_relaxed);
      }
      listed_signal_.raise();
    }
    job.take_pieces(0);
    {
      const std::lock_guard lock(lock_);
      unlist(job);
    }
    // The others are finishing their last pieces: usually sooner than a sleep and a wake-up.
    left_signal_.wait_until([&] { return job.active.load(std::memory_order_acquire) == 0; });
    if (job.error) std::rethrow_exception(job.error);
  }

 private:
  // Under the lock.
  void unlist(Job& job) {
    if (!job.queued) return;
    jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
    job.queued = false;
    listed_.store(jobs_.size(), std::memory_order_relaxed);
  }

  [[noreturn]] void serve() {
    for (;;) {
      listed_signal_.wait_until([&] { return listed_.load(std::memory_order_relaxed) != 0; });
      Job* job = nullptr;
      unsigned participant = 0;
      {
        const std::lock_guard lock(lock_);
        if (jobs_.empty()) continue;  // taken by others first
        job = jobs_.front();
        participant = job->joined++;
        job->active.fetch_add(1, std::memory_order_relaxed);
        if (job->joined >= job->capacity) unlist(*job);
      }
      job->take_pieces(participant);
      {
        const std::lock_guard lock(lock_);
        unlist(*job);  // every piece is taken: nobody else need join
      }
      // The caller may see the count reach 0 and leave: the job is not touched after.
      if (job->active.fetch_sub(1, std::memory_order_acq_rel) == 1) left_signal_.raise();
    }
  }

  SpinLock lock_;
  std::vector<Job*> jobs_;              // under lock_
  std::atomic<std::size_t> listed_{0};  // jobs_.size(), for the threads looking without the lock
  Signal listed_signal_;                // a job was listed
  Signal left_signal_;                  // a job's last pool thread left it
  std::size_t threads_ = 0;
};

Pool& pool() {
  // Never destroyed: its threads wait for work until the process ends.
  static Pool* const instance = new Pool();
  return *instance;
}

}  // namespace

namespace detail {

void run_pieces(std::size_t pieces, std::size_t participants, PieceBody body) {
  participants = std::min(participants, pieces);
  if (participants <= 1) {  // a throwing piece ends the loop here too
    for (std::size_t k = 0; k < pieces; ++k) body.call(body.object, k, 0);
    return;
  }
  Job job;
  job.body = body;
  job.pieces = pieces;
  job.capacity = static_cast<unsigned>(std::min<std::size_t>(participants, machine_threads()));
  pool().run(job);
}

}  // namespace detail

std::size_t thread_count() {
  std::size_t threads = machine_threads();
  const std::size_t limit = thread_limit.load(std::memory_order_relaxed);
  if (limit > 0) threads = std::min(threads, limit);
  return threads;
}

unsigned worker_count() { return static_cast<unsigned>(std::clamp<std::size_t>(thread_count(), 1, 8)); }

std::size_t chunk_size(std::size_t n, std::size_t minimum) {
  // Fixed by n alone: the chunk bounds must not depend on the machine.
  return std::max(minimum, (n + 31) / 32);
}

void for_chunks(std::size_t n, std::size_t chunk, const std::function<void(unsigned, std::size_t, std::size_t)>& body) {
  if (n == 0) return;
  chunk = std::max<std::size_t>(chunk, 1);
  const std::size_t chunks = (n + chunk - 1) / chunk;
  detail::run_pieces(chunks, worker_count(),
                     [&](std::size_t k, unsigned worker) { body(worker, k * chunk, std::min(n, (k + 1) * chunk)); });
}

void run_together(std::span<const std::function<void()>> tasks) {
  detail::run_pieces(tasks.size(), thread_count(), [&](std::size_t k, unsigned) { tasks[k](); });
}

ChunkPlan plan_chunks(std::size_t items, std::size_t threads, std::size_t min_chunk) {
  const std::size_t workers = std::min(std::max<std::size_t>(threads, 1), std::max<std::size_t>(items, 1));
  const std::size_t chunk = std::max(items / workers, min_chunk);
  if (workers < 2 || chunk >= items) return {std::max<std::size_t>(items, 1), 1};
  return {chunk, (items + chunk - 1) / chunk};
}

std::exception_ptr run_chunks(std::size_t items, const ChunkPlan& plan,
                              const std::function<void(std::size_t, std::size_t)>& body) {
  if (plan.chunks <= 1) {
    try {
      body(0, items);
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }
  std::vector<std::exception_ptr> errors(plan.chunks);
  detail::run_pieces(plan.chunks, plan.chunks, [&](std::size_t i, unsigned) {
    const std::size_t begin = i * plan.chunk;
    try {
      body(begin, std::min(items, begin + plan.chunk));
    } catch (...) {
      errors[i] = std::current_exception();
    }
  });
  for (const auto& error : errors) {
    if (error) return error;
  }
  return nullptr;
}

}  // namespace morvantix::parallel
