#include "core/common/parallel.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace morvantix::parallel {

namespace {

std::size_t machine_threads() {
  static const std::size_t count = std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
  return count;
}

// One call's pieces, shared by the caller and the pool threads that join it.
struct Job {
  detail::PieceBody body;
  std::size_t pieces = 0;
  std::atomic<std::size_t> next{0};
  // Under the pool's mutex:
  unsigned capacity = 1;   // participants wanted, the caller included
  unsigned joined = 1;     // participant numbers handed out
  unsigned active = 0;     // pool threads inside the job
  bool queued = false;     // still on the pool's list of jobs to join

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

// Threads started once, each waiting for a job it can join. A job leaves the list when it has all
// the participants it wants or no piece is left to take; its caller waits only for the pool
// threads already inside it, each of which is running pieces it took.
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
        const std::lock_guard lock(mutex_);
        jobs_.push_back(&job);
        job.queued = true;
      }
      if (job.capacity > 2) {
        work_.notify_all();
      } else {
        work_.notify_one();
      }
    }
    job.take_pieces(0);
    std::unique_lock lock(mutex_);
    unlist(job);
    left_.wait(lock, [&] { return job.active == 0; });
    if (job.error) std::rethrow_exception(job.error);
  }

 private:
  void unlist(Job& job) {
    if (!job.queued) return;
    jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
    job.queued = false;
  }

  [[noreturn]] void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return !jobs_.empty(); });
      Job& job = *jobs_.front();
      const unsigned participant = job.joined++;
      ++job.active;
      if (job.joined >= job.capacity) unlist(job);
      lock.unlock();
      job.take_pieces(participant);
      lock.lock();
      unlist(job);  // every piece is taken: nobody else need join
      if (--job.active == 0) left_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_;  // a job was listed
  std::condition_variable left_;  // a job's last pool thread left it
  std::vector<Job*> jobs_;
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

void for_chunks(std::size_t n, std::size_t chunk,
                const std::function<void(unsigned, std::size_t, std::size_t)>& body) {
  if (n == 0) return;
  chunk = std::max<std::size_t>(chunk, 1);
  const std::size_t chunks = (n + chunk - 1) / chunk;
  detail::run_pieces(chunks, worker_count(), [&](std::size_t k, unsigned worker) {
    body(worker, k * chunk, std::min(n, (k + 1) * chunk));
  });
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
