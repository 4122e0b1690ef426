/*
 * Keeps the stop in one atomic flag, set and read relaxed, so it orders no other memory.
 */
#include "core/common/program_stop.hpp"

#include <atomic>

namespace morvantix {

namespace {
std::atomic<bool> stopping{false};
}  // namespace

void raise_program_stop() { stopping.store(true, std::memory_order_relaxed); }

bool program_stopping() { return stopping.load(std::memory_order_relaxed); }

}  // namespace morvantix
