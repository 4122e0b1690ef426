// The orderly stop on SIGINT and SIGTERM: the first signal runs the stop action of the scope in
// force (once, whichever thread the signal reaches), a signal before any scope is kept for the
// next one, leaving a scope waits for its running action, and a second signal ends the process at
// once. Each case runs in a child process of its own, so its handlers never reach the test runner.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/platform/stop_signals.hpp"

namespace morvantix::platform {
namespace {

// Waits (ten seconds at most) until `flag` is set.
bool wait_for(const std::atomic<int>& flag, int value) {
  for (int i = 0; i < 1000 && flag.load() < value; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return flag.load() >= value;
}

class StopSignalsDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StopSignalsDeathTest, TheFirstSignalRunsTheStopOnceAndASecondEndsTheProcess) {
  EXPECT_EXIT(
      {
        install_stop_signals();
        std::atomic<int> stops{0};
        {
          const StopSignalScope scope([&] { ++stops; });
          // From another thread, as a signal reaches whichever thread the system picks.
          std::thread([] { ::kill(::getpid(), SIGTERM); }).join();
          if (!wait_for(stops, 1)) std::_Exit(2);
        }
        {
          const StopSignalScope later([&] { ++stops; });  // the stop has run: no second one
        }
        if (stops.load() != 1) std::_Exit(3);
        ::kill(::getpid(), SIGINT);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        std::_Exit(4);
      },
      ::testing::ExitedWithCode(128 + SIGINT), "");
}

TEST_F(StopSignalsDeathTest, ASignalBeforeAnyScopeIsKeptForTheNext) {
  EXPECT_EXIT(
      {
        install_stop_signals();
        ::kill(::getpid(), SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the watcher has it, no scope yet
        std::atomic<int> stops{0};
        const StopSignalScope scope([&] { ++stops; });
        std::_Exit(wait_for(stops, 1) ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(StopSignalsDeathTest, LeavingAScopeWaitsForItsRunningStop) {
  EXPECT_EXIT(
      {
        install_stop_signals();
        std::atomic<int> stage{0};
        {
          const StopSignalScope scope([&] {
            stage = 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stage = 2;
          });
          ::kill(::getpid(), SIGTERM);
          if (!wait_for(stage, 1)) std::_Exit(6);
        }
        std::_Exit(stage.load() == 2 ? 0 : 7);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace morvantix::platform
