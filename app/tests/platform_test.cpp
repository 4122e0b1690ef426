/*
 * Exercises the platform layer against the real system: environment overrides, files in a
 * temporary folder, child processes, and tasks on the shared runtime. Child output goes to a file
 * that is read after the child has been waited for, since it is complete only then. Tests of
 * asynchronous work wait on a promise or join the thread before they end, because the callbacks
 * capture their locals by reference.
 */
#include <gtest/gtest.h>

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "app/platform/app_paths.hpp"
#include "app/platform/atomic_write.hpp"
#include "app/platform/base64.hpp"
#include "app/platform/process.hpp"
#include "app/platform/runtime.hpp"
#include "app/tests/temp_folder.hpp"

namespace morvantix::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using app::testing::ScopedEnv;
using app::testing::TempFolder;

TEST(AppPaths, FollowXdgDataHomeThenHome) {
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/data/home");
    EXPECT_EQ(*app_data_dir(), fs::path("/data/home/com.morvantix.fcs"));
    EXPECT_EQ(engine_dir(), fs::path("/data/home/com.morvantix.fcs/bin"));
    EXPECT_EQ(legacy_engine_dir(), fs::path("/data/home/morvantix/bin"));
  }
  ScopedEnv xdg("XDG_DATA_HOME", "relative");  // not absolute: ignored
  ScopedEnv home("HOME", "/home/analyst");
  EXPECT_EQ(*app_data_dir(), fs::path("/home/analyst/.local/share/com.morvantix.fcs"));
}

TEST(AtomicWrite, ReplacesAndLeavesNoTemporaryFile) {
  TempFolder dir;
  const fs::path target = dir.path() / "settings.json";
  ASSERT_TRUE(replace_file(target, "one"));
  ASSERT_TRUE(replace_file(target, "two"));
  EXPECT_EQ(app::testing::read_file(target), "two");
  // The new content goes to a file named like the target plus .tmp, which is then renamed over it,
  // so after a success no such file may remain.
  EXPECT_FALSE(fs::exists(dir.path() / "settings.json.tmp"));
  const auto missing = replace_file(dir.path() / "no" / "file", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().path, dir.path() / "no" / "file.tmp");
  // The folder does not exist, so the failure comes while the temporary file is being made, before
  // the rename.
  EXPECT_FALSE(missing.error().during_rename);
  // A name cut short by a NUL would reach another file: refused, nothing written.
  const auto nul = replace_file(fs::path(dir.path().string() + "/a.json" + std::string(1, '\0') + "b"), "x");
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().code, std::errc::invalid_argument);
  EXPECT_FALSE(fs::exists(dir.path() / "a.json"));
  EXPECT_FALSE(fs::exists(dir.path() / "a.json.tmp"));
}

TEST(Base64, RoundTripsAndRefusesNonCanonicalText) {
  // Lengths 0 to 6 cover each remainder modulo 3, so encodings with two, one and no padding
  // characters are met.
  for (std::string text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    const auto encoded = base64_encode(text);
    const auto decoded = base64_decode(encoded);
    ASSERT_TRUE(decoded) << encoded;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), text);
  }
  EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
  // In turn: a length that is not a multiple of 4, padding inside the group, a trailing newline, a
  // character outside the alphabet, and leading padding.
  for (const char* bad : {"Zm9", "Zm=v", "Zm9v\n", "Z!9v", "=Zm9"}) EXPECT_FALSE(base64_decode(bad)) << bad;
}

TEST(Process, LaunchesWithAnArgumentListAndNoShell) {
  TempFolder dir;
  const fs::path out = dir.path() / "out.txt";
  LaunchOptions options;
  options.stdout_file = out;
  options.environment = {{"MORVANTIX_PROBE", "value with $HOME"}};
  // After the -c script, sh takes the next word as $0, so the text with the semicolon becomes $1.
  // Had another shell parsed the list, echo b would have run as a command.
  auto child = launch_process("/bin/sh", {"-c", "printf '%s|%s' \"$1\" \"$MORVANTIX_PROBE\"", "sh", "a; echo b"},
                              options);
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(child->wait(), 0);
  EXPECT_EQ(app::testing::read_file(out), "a; echo b|value with $HOME") << "arguments pass through unchanged";

  auto failing = launch_process("false", {});
  ASSERT_TRUE(failing);
  EXPECT_EQ(failing->wait(), 1);
  const auto missing = launch_process("/no/such/program", {});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Could not start /no/such/program: ")) << missing.error();

  auto sleeper = launch_process("sleep", {"30"});
  ASSERT_TRUE(sleeper);
  EXPECT_EQ(sleeper->wait_for(10ms), std::nullopt);
  EXPECT_TRUE(sleeper->terminate());
  // wait folds a death by signal into 128 plus its number: SIGTERM is 15, giving 143.
  EXPECT_EQ(sleeper->wait(), 128 + 15);
}

TEST(Process, AChildGetsOnlyItsThreeStandardDescriptorsAndTheSignalThatEndedIt) {
  TempFolder dir;
  const int opened = ::open(dir.path().c_str(), O_RDONLY);
  // dup2 clears that flag on the new descriptor, so 42 would survive exec unless the launch closes
  // it.
  const int inherited = ::dup2(opened, 42);  // not close-on-exec
  ASSERT_EQ(inherited, 42);
  ::close(opened);
  for (const bool tied : {false, true}) {
    const fs::path out = dir.path() / (tied ? "tied" : "plain");
    LaunchOptions options;
    options.stdout_file = out;
    options.die_with_parent = tied;
    // The shell lists its own open descriptors by number, then reads standard input; on /dev/null
    // that is end of file at once, so read fails and eof is printed.
    auto child = launch_process("/bin/sh", {"-c", "for f in /proc/$$/fd/*; do echo ${f##*/}; done; read x || echo eof"},
                                options);
    ASSERT_TRUE(child) << child.error();
    EXPECT_EQ(child->wait(), 0);
    const std::string listed = app::testing::read_file(out);
    EXPECT_TRUE(listed.starts_with("0\n1\n2\n")) << listed;
    EXPECT_EQ(listed.find("42\n"), std::string::npos) << (tied ? "tied" : "plain") << ": " << listed;
    EXPECT_TRUE(listed.ends_with("eof\n")) << "stdin is /dev/null";
  }
  ::close(inherited);
  auto killed = launch_process("/bin/sleep", {"30"});
  ASSERT_TRUE(killed);
  EXPECT_TRUE(killed->kill());
  const ExitStatus status = killed->wait_status();
  EXPECT_EQ(status, (ExitStatus{true, 9}));
  EXPECT_EQ(status.text(), "signal 9");
  EXPECT_EQ((ExitStatus{false, 3}).text(), "exit code: 3");
  EXPECT_TRUE(killed->kill()) << "a child that has ended counts as ended";
  EXPECT_EQ(find_on_path("sh").value_or("").filename(), "sh");
  // These entries are the current folder, bin below it, and an empty entry, which by convention
  // also means the current folder.
  ScopedEnv relative("PATH", ".:bin:");
  EXPECT_EQ(find_on_path("sh"), std::nullopt) << "relative PATH entries are never searched";
}

TEST(Runtime, ATaskThatThrowsDoesNotStopTheRuntime) {
  auto& runtime = Runtime::get();
  runtime.spawn([] { throw std::runtime_error("task failure"); });
  std::promise<int> after;
  runtime.spawn([&] { after.set_value(7); });
  // Waiting here shows that the runtime outlived the first task, and keeps the promise alive until
  // the second has set it.
  EXPECT_EQ(after.get_future().get(), 7);
  EXPECT_EQ(runtime.run_blocking([] { return 42; }), 42);
  auto failing = runtime.spawn_blocking([]() -> int { throw std::runtime_error("blocking failure"); });
  EXPECT_THROW(failing.get(), std::runtime_error);
  std::promise<void> fired;
  runtime.after(5ms, [&] { fired.set_value(); });
  EXPECT_EQ(fired.get_future().wait_for(10s), std::future_status::ready);
}

TEST(AsyncLock, ServesWaitersInOrderAndTimesOut) {
  AsyncLock lock;
  auto held = lock.lock();
  EXPECT_FALSE(lock.try_lock());
  EXPECT_FALSE(lock.lock_for(20ms)) << "the holder keeps it";

  std::mutex order_mutex;
  std::vector<int> order;
  std::promise<void> all;
  std::atomic<int> done{0};
  for (int i = 0; i < 3; ++i) {
    // i is captured by value since the callbacks run after the loop has moved on; the lock is held
    // until then, so the three queue up as 0, 1, 2.
    lock.async_lock([&, i](AsyncLock::Guard guard) {
      {
        std::lock_guard l(order_mutex);
        order.push_back(i);
      }
      // Releasing before counting means the lock is free once the third callback sets the promise,
      // which lock_for below relies on.
      guard.release();
      if (++done == 3) all.set_value();
    });
  }
  held.release();
  ASSERT_EQ(all.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  auto again = lock.lock_for(1s);
  EXPECT_TRUE(again.has_value());
}

TEST(AsyncLock, ABlockedWaiterGetsTheLockWhenReleased) {
  AsyncLock lock;
  auto held = lock.lock();
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    auto guard = lock.lock_for(10s);
    got = guard.has_value();
  });
  // The pause lets the thread block first; should it start late, it finds the lock free and the
  // test still passes.
  std::this_thread::sleep_for(20ms);
  held.release();
  waiter.join();
  EXPECT_TRUE(got);
}

}  // namespace
}  // namespace morvantix::platform
