#pragma once
// Giving freed memory back to the system. The allocator keeps the memory of freed blocks for
// later use; after a large file or matrix goes, the work done on it has left much of that behind,
// spread over the arenas of many threads, and a desktop program that has closed its files should
// not go on holding it.

#include <memory>
#include <utility>

namespace morvantix::platform {

// Allocator arenas for the whole process: at most this many. Each arena keeps the free memory at
// its end for later use, out of reach of a trim; with one arena per thread (the allocator's own
// choice, up to eight per core), the memory a closed file leaves behind multiplies by the number
// of threads that worked on it. The work over events allocates nothing per event, so a few arenas
// cost no waiting.
inline constexpr int kMaxAllocatorArenas = 4;

// Sets the arena limit; called first in main, before any thread starts. The environment's own
// setting (MALLOC_ARENA_MAX, GLIBC_TUNABLES) wins.
void configure_allocator();

// Shortly afterwards, hands every arena's free memory back to the system (on the blocking pool);
// many calls within that moment give one trim.
void release_free_memory_soon();

// A shared immutable value whose release by its last holder is followed by release_free_memory_soon:
// for what holds, or made way for, large amounts of memory (open files, event matrices).
template <class T>
std::shared_ptr<const T> share_releasing_memory(T value) {
  return std::shared_ptr<const T>(new T(std::move(value)), [](const T* released) {
    delete released;
    release_free_memory_soon();
  });
}

}  // namespace morvantix::platform
