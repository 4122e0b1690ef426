// The thread-splitting plans: every index given out exactly once whatever the number of threads,
// chunk bounds that depend on the input size alone, and the failure of a run of chunks.

#include "core/common/parallel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace morvantix::parallel {
namespace {

// Sets the thread limit for one scope.
class ThreadLimit {
 public:
  explicit ThreadLimit(std::size_t limit) { thread_limit = limit; }
  ~ThreadLimit() { thread_limit = 0; }
};

// Counts how often each index was visited.
class Visits {
 public:
  explicit Visits(std::size_t n) : counts_(n) {}
  void add(std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) counts_[i].fetch_add(1);
  }
  bool each_once() const {
    for (const auto& c : counts_)
      if (c.load() != 1) return false;
    return true;
  }

 private:
  std::vector<std::atomic<int>> counts_;
};

TEST(ParallelTest, EveryIndexOnceForEveryPlanAndThreadCount) {
  for (const std::size_t limit : {1, 2, 3, 16}) {
    ThreadLimit scope(limit);
    for (const std::size_t n : {0, 1, 1000, 65535, 65536, 200001}) {
      SCOPED_TRACE(testing::Message() << n << " items on at most " << limit << " threads");
      Visits blocks(n), chunks(n), fixed(n), items(n), consecutive(n);
      for_blocks(n, 100, [&](std::size_t b, std::size_t e) { blocks.add(b, e); });
      for_chunks(n, chunk_size(n), [&](unsigned worker, std::size_t b, std::size_t e) {
        EXPECT_LT(worker, worker_count());
        chunks.add(b, e);
      });
      for_each_block(n, 4096, [&](std::size_t block, std::size_t b, std::size_t e) {
        EXPECT_EQ(b, block * 4096);
        EXPECT_EQ(e, std::min(n, b + 4096));
        fixed.add(b, e);
      });
      for_each_item(n, [&](std::size_t k) { items.add(k, k + 1); });
      const ChunkPlan plan = plan_chunks(n, limit, 1024);
      EXPECT_EQ(run_chunks(n, plan, [&](std::size_t b, std::size_t e) { consecutive.add(b, e); }), nullptr);
      EXPECT_TRUE(blocks.each_once());
      EXPECT_TRUE(chunks.each_once());
      EXPECT_TRUE(fixed.each_once());
      EXPECT_TRUE(items.each_once());
      EXPECT_TRUE(consecutive.each_once());
    }
  }
}

// The chunks of for_chunks are the same whatever the number of threads.
TEST(ParallelTest, ChunkBoundsDependOnTheSizeAlone) {
  EXPECT_EQ(chunk_size(1000), 32768u);
  EXPECT_EQ(chunk_size(10'000'000), 312500u);
  EXPECT_EQ(chunk_size(10'000'000, 1 << 20), std::size_t{1} << 20);
  std::set<std::pair<std::size_t, std::size_t>> first;
  for (const std::size_t limit : {1, 5}) {
    ThreadLimit scope(limit);
    std::mutex mutex;
    std::set<std::pair<std::size_t, std::size_t>> bounds;
    for_chunks(100'000, 30'000, [&](unsigned, std::size_t b, std::size_t e) {
      const std::lock_guard lock(mutex);
      bounds.emplace(b, e);
    });
    const std::set<std::pair<std::size_t, std::size_t>> expected = {
        {0, 30'000}, {30'000, 60'000}, {60'000, 90'000}, {90'000, 100'000}};
    EXPECT_EQ(bounds, expected) << limit;
  }
}

TEST(ParallelTest, ConsecutiveChunkPlanAndFailures) {
  struct Case {
    std::size_t items, threads, min_chunk, chunk, chunks;
  };
  const Case cases[] = {{1000, 8, 1024, 1000, 1},  {2048, 2, 1024, 1024, 2}, {2049, 2, 1024, 1024, 3},
                        {10001, 4, 1024, 2500, 5}, {0, 8, 1024, 1, 1},       {5000, 1, 1024, 5000, 1},
                        {100, 4, 10, 25, 4}};
  for (const Case& c : cases) {
    const ChunkPlan plan = plan_chunks(c.items, c.threads, c.min_chunk);
    EXPECT_EQ(plan.chunk, c.chunk) << c.items << " on " << c.threads;
    EXPECT_EQ(plan.chunks, c.chunks) << c.items << " on " << c.threads;
  }
  // The failure of the first chunk in chunk order is the run's, however the threads finish.
  const auto error = run_chunks(100, plan_chunks(100, 4, 10), [](std::size_t begin, std::size_t) {
    if (begin >= 50) throw std::runtime_error("chunk at " + std::to_string(begin));
  });
  ASSERT_NE(error, nullptr);
  try {
    std::rethrow_exception(error);
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "chunk at 50");
  }
}

// Rounds see every item once each, `between` alone between them, and a `between` that answers
// false ends the rounds after its own: a late round count, an early stop and the first round.
TEST(ParallelTest, RoundsVisitEveryItemAndStopWhenAsked) {
  struct Case {
    std::size_t rounds, items, stop_after, expected_rounds;
  };
  const Case cases[] = {{7, 40, 100, 7}, {7, 40, 2, 3}, {7, 40, 0, 1}, {5, 1, 3, 4}, {4, 0, 100, 4}};
  for (const std::size_t limit : {1, 3, 16}) {
    ThreadLimit scope(limit);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.items << " items, stop after round " << c.stop_after << ", at most " << limit
                                      << " threads");
      std::vector<std::atomic<int>> visits(c.items);
      std::size_t rounds_done = 0;
      bool all_seen = true;
      for_each_item_in_rounds(
          c.rounds, c.items, [&](std::size_t, std::size_t k) { visits[k].fetch_add(1); },
          [&](std::size_t round) {
            for (const auto& v : visits) all_seen = all_seen && v.load() == static_cast<int>(round + 1);
            ++rounds_done;
            return round != c.stop_after;
          });
      EXPECT_EQ(rounds_done, c.expected_rounds);
      EXPECT_TRUE(all_seen);
      std::size_t plain_rounds = 0;
      for_each_item_in_rounds(
          c.rounds, c.items, [](std::size_t, std::size_t) {}, [&](std::size_t) { ++plain_rounds; });
      EXPECT_EQ(plain_rounds, c.rounds);
    }
  }
}

// Loops inside loops, and loops started from several threads at once, share the threads started
// once: every index is still visited once, and a call never has more threads than the limit.
TEST(ParallelTest, NestedCallsAndSeveralCallersShareTheThreads) {
  constexpr std::size_t kOuter = 24, kInner = 20'000;
  for (const std::size_t limit : {0, 3}) {
    ThreadLimit scope(limit);
    SCOPED_TRACE(testing::Message() << "thread limit " << limit);
    std::vector<std::unique_ptr<Visits>> inner;
    for (std::size_t k = 0; k < 4 * kOuter; ++k) inner.push_back(std::make_unique<Visits>(kInner));
    auto nested = [&](std::size_t caller) {
      for_each_item(kOuter, [&](std::size_t k) {
        Visits& visits = *inner[caller * kOuter + k];
        for_blocks(kInner, 1000, [&](std::size_t b, std::size_t e) { visits.add(b, e); });
      });
    };
    std::vector<std::thread> callers;
    for (std::size_t c = 1; c < 4; ++c) callers.emplace_back(nested, c);
    nested(0);
    for (auto& caller : callers) caller.join();
    for (std::size_t k = 0; k < inner.size(); ++k) EXPECT_TRUE(inner[k]->each_once()) << k;

    std::mutex mutex;
    std::set<std::thread::id> seen;
    for_each_item(2000, [&](std::size_t) {
      const std::lock_guard lock(mutex);
      seen.insert(std::this_thread::get_id());
    });
    EXPECT_LE(seen.size(), thread_count());
    EXPECT_GE(seen.size(), 1u);
  }
}

// A failing piece reaches the caller, on the calling thread or on another, and leaves the threads
// ready for the next loop.
TEST(ParallelTest, AFailingPieceReachesTheCallerAndTheNextLoopRuns) {
  for (const std::size_t limit : {1, 3, 0}) {
    ThreadLimit scope(limit);
    for (const std::size_t failing : {0, 7, 31}) {
      SCOPED_TRACE(testing::Message() << "chunk " << failing << " fails, at most " << limit << " threads");
      Visits visits(32 * 1000);
      EXPECT_THROW(for_chunks(32 * 1000, 1000,
                              [&](unsigned, std::size_t b, std::size_t e) {
                                visits.add(b, e);
                                if (b == failing * 1000) throw std::runtime_error("chunk failed");
                              }),
                   std::runtime_error);
      Visits after(100'000);
      for_blocks(100'000, 100, [&](std::size_t b, std::size_t e) { after.add(b, e); });
      EXPECT_TRUE(after.each_once());
    }
  }
}

// Loops far apart find the pool's threads asleep and wake them; a loop whose last piece runs long
// has its caller wait for the thread running it. Every piece runs once either way, the woken
// threads take part, and nothing is left waiting (a lost wake-up would hang here).
TEST(ParallelTest, ThreadsWokenFromSleepJoinAndALongLastPieceIsWaitedFor) {
  const std::size_t threads = thread_count();
  std::set<std::thread::id> seen;
  for (int rep = 0; rep < 12; ++rep) {
    std::this_thread::sleep_for(std::chrono::milliseconds(rep % 2 == 0 ? 3 : 0));
    const std::size_t items = 2 * threads + 1;
    std::vector<std::atomic<int>> runs(items);
    std::mutex mutex;
    for_each_item(items, [&](std::size_t k) {
      runs[k].fetch_add(1);
      {
        const std::lock_guard lock(mutex);
        seen.insert(std::this_thread::get_id());
      }
      std::this_thread::sleep_for(std::chrono::microseconds(k + 1 == items ? 3000 : 50));
    });
    for (std::size_t k = 0; k < items; ++k) EXPECT_EQ(runs[k].load(), 1) << "item " << k << ", repetition " << rep;
  }
  if (threads > 1) EXPECT_GT(seen.size(), 1u);
}

}  // namespace
}  // namespace morvantix::parallel
