#include "app/platform/call_cancel.hpp"

#include <utility>

namespace morvantix::platform {

namespace {
thread_local CancelFlag current_flag;
std::atomic<bool> stopping{false};
}  // namespace

const CancelFlag& current_cancel_flag() { return current_flag; }

bool current_call_cancelled() {
  return program_stopping() || (current_flag && current_flag->load(std::memory_order_relaxed));
}

void raise_program_stop() { stopping.store(true, std::memory_order_relaxed); }

bool program_stopping() { return stopping.load(std::memory_order_relaxed); }

CancelScope::CancelScope(CancelFlag flag) : previous_(std::exchange(current_flag, std::move(flag))) {}

CancelScope::~CancelScope() { current_flag = std::move(previous_); }

}  // namespace morvantix::platform
