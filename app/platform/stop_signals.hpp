#pragma once
// The program's one orderly stop on SIGINT and SIGTERM, in the window and in browser mode alike.
// install_stop_signals sets a handler for both signals for the whole process (every thread, those
// started before it included, and never the programs it starts: a handler is reset by exec) that
// only hands the signal to a watcher thread of its own. The watcher runs the stop action of the
// scope in force once; a later signal ends the process at once with status 128 + the signal's
// number. A signal that arrives while no scope is in force is kept for the next one.

#include <functional>

namespace morvantix::platform {

// Sets the handlers and starts the watcher; later calls do nothing.
void install_stop_signals();

// Makes `stop` the action of the next (or an already received) stop signal for the scope's life.
// Leaving the scope waits for a running action to finish, so whatever the action uses may be
// destroyed right after it.
class StopSignalScope {
 public:
  explicit StopSignalScope(std::function<void()> stop);
  ~StopSignalScope();
  StopSignalScope(const StopSignalScope&) = delete;
  StopSignalScope& operator=(const StopSignalScope&) = delete;
};

}  // namespace morvantix::platform
