#include "app/platform/stop_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

namespace morvantix::platform {

namespace {

// Never destroyed: the watcher may still read it while the process exits.
struct StopState {
  std::mutex mutex;
  std::function<void()> stop;  // the action of the scope in force; guarded by mutex
  bool received = false;       // a stop signal has come; guarded by mutex
  bool done = false;           // the action has run; guarded by mutex
  int pipe[2] = {-1, -1};
};

StopState& state() {
  static StopState* s = new StopState();
  return *s;
}

void on_signal(int signal) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  // A full pipe means a signal is already on its way: nothing is lost.
  [[maybe_unused]] const ssize_t written = ::write(state().pipe[1], &byte, 1);
  errno = saved;
}

void watch() {
  StopState& s = state();
  for (;;) {
    unsigned char byte = 0;
    const ssize_t n = ::read(s.pipe[0], &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) return;
    std::lock_guard lock(s.mutex);
    if (s.received) {
      // A second stop signal while the stop runs (or after it): the user wants out now.
      std::fflush(nullptr);
      ::_exit(128 + byte);
    }
    s.received = true;
    if (s.stop) {
      s.done = true;
      s.stop();
    }
  }
}

}  // namespace

void install_stop_signals() {
  static std::once_flag once;
  std::call_once(once, [] {
    StopState& s = state();
    if (::pipe2(s.pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
      std::perror("WARNING: no orderly stop on SIGINT and SIGTERM");
      return;
    }
    // The watcher blocks on its end; only the handler's end may never block.
    ::fcntl(s.pipe[0], F_SETFL, ::fcntl(s.pipe[0], F_GETFL) & ~O_NONBLOCK);
    std::thread(watch).detach();
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
  });
}

StopSignalScope::StopSignalScope(std::function<void()> stop) {
  StopState& s = state();
  std::lock_guard lock(s.mutex);
  s.stop = std::move(stop);
  if (s.received && !s.done) {
    s.done = true;
    s.stop();
  }
}

StopSignalScope::~StopSignalScope() {
  StopState& s = state();
  std::lock_guard lock(s.mutex);  // waits for an action that is running
  s.stop = nullptr;
}

}  // namespace morvantix::platform
