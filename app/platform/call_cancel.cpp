/*
 * Keeps the running call's flag in a thread-local variable that scopes set and restore, and
 * forwards the program's stop to the core.
 */
#include "app/platform/call_cancel.hpp"

#include <utility>

#include "core/common/program_stop.hpp"

namespace morvantix::platform {

namespace {
thread_local CancelFlag current_flag;
}  // namespace

const CancelFlag& current_cancel_flag() { return current_flag; }

bool current_call_cancelled() {
  return program_stopping() || (current_flag && current_flag->load(std::memory_order_relaxed));
}

void raise_program_stop() { morvantix::raise_program_stop(); }

bool program_stopping() { return morvantix::program_stopping(); }

// The flag it replaces is kept, so nested scopes hand back the outer call's flag as they end.
CancelScope::CancelScope(CancelFlag flag) : previous_(std::exchange(current_flag, std::move(flag))) {}

CancelScope::~CancelScope() { current_flag = std::move(previous_); }

}  // namespace morvantix::platform
