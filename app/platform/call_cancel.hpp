#pragma once
// The "caller has gone" flag of the command call running on this thread. A host that learns its
// caller went away (the page's request closed) sets the flag; the HTTP client ends any exchange
// it runs for that call, and long commands (a Copilot turn) stop at their next step.

#include <atomic>
#include <memory>

namespace morvantix::platform {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// The flag of the call whose body runs on this thread; null outside a call (or for a host that
// cannot tell).
const CancelFlag& current_cancel_flag();
// True once the current call's caller has gone, or once the program is stopping.
bool current_call_cancelled();

// The program's stop at exit: once raised (it is never lowered), every call counts its caller as
// gone, whichever thread it runs on and whether or not it has a flag of its own, and the core's long
// computations return at their next chunk (it is the core's own stop, core/common/program_stop.hpp).
void raise_program_stop();
bool program_stopping();

// Makes `flag` the current call's flag on this thread for the scope's life.
class CancelScope {
 public:
  explicit CancelScope(CancelFlag flag);
  ~CancelScope();
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

 private:
  CancelFlag previous_;
};

}  // namespace morvantix::platform
