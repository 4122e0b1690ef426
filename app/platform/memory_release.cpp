/*
 * Limits the allocator's arenas at start-up and later returns freed memory in one delayed trim,
 * with an atomic flag that folds requests made meanwhile into the pending one.
 */
#include "app/platform/memory_release.hpp"

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "app/platform/runtime.hpp"
#include "core/common/large_buffer.hpp"

namespace morvantix::platform {

namespace {
std::atomic<bool> trim_pending{false};
}  // namespace

void configure_allocator() {
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (std::getenv("MALLOC_ARENA_MAX") || (tunables && std::strstr(tunables, "arena_max"))) return;
  ::mallopt(M_ARENA_MAX, kMaxAllocatorArenas);
}

void release_free_memory_soon() {
  if (trim_pending.exchange(true)) return;
  try {
    // A moment's wait gathers the releases of one eviction (a file and its compensated copies).
    Runtime::get().after(std::chrono::milliseconds(200), [] {
      Runtime::get().spawn_blocking([] {
        // Cleared before the work, so that memory freed during the trim can ask for another.
        trim_pending = false;
        memory::release_spare_scratch_blocks();
        ::malloc_trim(0);
      });
    });
  } catch (const std::system_error&) {
    // Nothing was scheduled; left set, the flag would block later requests.
    trim_pending = false;
  }
}

}  // namespace morvantix::platform
