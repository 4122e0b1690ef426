// The runtime's stop at exit: the work in hand finishes and every pool thread is joined; a running
// call counts its caller as gone and an exchange in flight ends; new work is refused; a stuck task
// leaves the exit to the limit, with a warning that says what was left. The stop is for the whole
// process, so each case runs in a child process of its own.

#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/call_cancel.hpp"
#include "app/platform/http_client.hpp"
#include "app/platform/runtime.hpp"
#include "test_support/local_http_server.hpp"

namespace morvantix::platform {
namespace {

using namespace std::chrono_literals;

std::size_t thread_count() {
  std::size_t n = 0;
  if (DIR* dir = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(dir)) n += entry->d_name[0] != '.';
    ::closedir(dir);
  }
  return n;
}

// Waits (ten seconds at most) until `done` holds.
template <class F>
bool eventually(F done) {
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(10ms);
  return done();
}

class RuntimeStopDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(RuntimeStopDeathTest, WorkInHandFinishesAndEveryPoolThreadIsJoined) {
  EXPECT_EXIT(
      {
        auto& runtime = Runtime::get();
        const std::size_t pool_threads = runtime.worker_count() + Runtime::kBlockingThreads + Runtime::kExchangeThreads;
        const std::size_t before = thread_count();
        if (before < pool_threads + 1) std::_Exit(2);
        std::atomic<int> finished{0};
        // More than one pool's threads of work, each slow enough to be running or waiting when the
        // stop begins.
        for (int i = 0; i < 100; ++i) {
          runtime.spawn([&] {
            std::this_thread::sleep_for(20ms);
            ++finished;
          });
          runtime.spawn_exchange([&] {
            std::this_thread::sleep_for(20ms);
            ++finished;
          });
        }
        auto blocking = runtime.spawn_blocking([] {
          std::this_thread::sleep_for(100ms);
          return 7;
        });
        const auto outcome = runtime.stop(20s);
        if (!outcome.joined || outcome.left_running != 0 || outcome.left_waiting != 0) std::_Exit(3);
        if (finished.load() != 200 || blocking.get() != 7) std::_Exit(4);
        // The joining thread itself ends just after it reports.
        if (!eventually([&] { return thread_count() <= before - pool_threads; })) std::_Exit(5);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(RuntimeStopDeathTest, ARunningCallSeesItsCallerGoneAndAnExchangeEnds) {
  EXPECT_EXIT(
      {
        std::atomic<bool> release{false};
        morvantix::testing::LocalHttpServer server([&](httplib::Server& s) {
          s.Get("/silent", [&](const httplib::Request&, httplib::Response& response) {
            for (int i = 0; i < 3000 && !release; ++i) std::this_thread::sleep_for(10ms);
            response.set_content("late", "text/plain");
          });
        });
        auto& runtime = Runtime::get();
        std::atomic<int> started{0};
        std::atomic<int> exchange_kind{-1};
        std::atomic<bool> loop_ended{false};
        runtime.spawn_exchange([&] {
          // A call of its own whose caller stays: only the stop ends its exchange.
          const CancelScope call(std::make_shared<std::atomic<bool>>(false));
          ++started;
          HttpOptions options;
          options.connect_timeout = 2s;
          options.stall_timeout = 0s;
          auto reply = HttpClient(options).send({"GET", server.origin() + "/silent", {}, "", {}});
          exchange_kind = reply ? 100 : static_cast<int>(reply.error().kind);
        });
        runtime.spawn([&] {
          ++started;
          while (!current_call_cancelled()) std::this_thread::sleep_for(5ms);  // a long command's steps
          loop_ended = true;
        });
        if (!eventually([&] { return started.load() == 2; })) std::_Exit(2);
        std::this_thread::sleep_for(200ms);  // the exchange is waiting for its reply
        const auto outcome = runtime.stop(20s);
        release = true;
        if (!outcome.joined || outcome.left_running != 0) std::_Exit(3);
        if (!loop_ended.load()) std::_Exit(4);
        if (exchange_kind.load() != static_cast<int>(HttpFailure::Cancelled)) std::_Exit(5);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(RuntimeStopDeathTest, NewWorkAfterTheStopIsRefused) {
  EXPECT_EXIT(
      {
        auto& runtime = Runtime::get();
        if (!runtime.stop(1s).joined) std::_Exit(2);
        std::atomic<int> ran{0};
        runtime.spawn([&] { ++ran; });
        runtime.spawn_exchange([&] { ++ran; });
        runtime.after(1ms, [&] { ++ran; });
        auto job = runtime.spawn_blocking([] { return 1; });
        try {
          job.get();
          std::_Exit(3);
        } catch (const std::runtime_error& e) {
          if (std::string(e.what()) != Runtime::kStoppingText) std::_Exit(4);
        }
        std::this_thread::sleep_for(100ms);
        if (ran.load() != 0) std::_Exit(5);
        // A second stop finds nothing left.
        const auto again = runtime.stop(1s);
        std::_Exit(again.joined && again.left_running == 0 ? 0 : 6);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(RuntimeStopDeathTest, AStuckTaskLeavesTheExitToTheLimitAndIsReported) {
  static_assert(Runtime::kBlockingThreads == 32, "the warning below counts 1 + 32 running tasks");
  EXPECT_EXIT(
      {
        auto& runtime = Runtime::get();
        std::promise<void> never;
        auto forever = never.get_future().share();
        std::atomic<int> started{0};
        // A worker task that ignores the stop, and one blocking job more than the pool has threads.
        runtime.spawn([&, forever] {
          ++started;
          forever.wait();
        });
        std::vector<std::future<void>> jobs;
        for (std::size_t i = 0; i < Runtime::kBlockingThreads + 1; ++i) {
          jobs.push_back(runtime.spawn_blocking([&, forever] {
            ++started;
            forever.wait();
          }));
        }
        const int running = 1 + static_cast<int>(Runtime::kBlockingThreads);
        if (!eventually([&] { return started.load() == running; })) std::_Exit(2);
        const auto outcome = runtime.stop(300ms);
        if (outcome.joined || outcome.left_running != static_cast<std::size_t>(running) || outcome.left_waiting != 1)
          std::_Exit(3);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0),
      "WARNING: the program stopped with 33 background task\\(s\\) still running after 0.3 s and 1 never "
      "started; they end with the process");
}

}  // namespace
}  // namespace morvantix::platform
