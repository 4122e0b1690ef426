// Memory freed by work on files goes back to the system once a file is closed.

#include <malloc.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/memory_release.hpp"
#include "app/tests/command_runner.hpp"
#include "app/tests/fcs_files.hpp"

namespace morvantix::app {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizerAllocator = true;
#else
constexpr bool kSanitizerAllocator = false;
#endif
#else
constexpr bool kSanitizerAllocator = false;
#endif

std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

TEST(MemoryRelease, ClosingAFileHandsTheFreeMemoryOfTheHeapBack) {
  if (kSanitizerAllocator) GTEST_SKIP() << "the sanitizer's allocator keeps freed memory on purpose";
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  constexpr int kBlocks = 256;
  // What work on a large file leaves behind: once a block of some 32 MiB has been freed, the
  // allocator serves blocks up to that size from its heap (set here at once); many such blocks
  // freed between small ones that stay cannot be given back from the heap's end.
  ASSERT_EQ(::mallopt(M_MMAP_THRESHOLD, 32 << 20), 1);
  std::vector<void*> blocks;
  std::vector<void*> pins;
  for (int i = 0; i < kBlocks; ++i) {
    blocks.push_back(std::malloc(kBlock));
    // Written through a volatile pointer: the writes to memory freed unread are not optimised away.
    volatile char* bytes = static_cast<char*>(blocks.back());
    for (std::size_t b = 0; b < kBlock; b += 4096) bytes[b] = 1;
    pins.push_back(std::malloc(64));
  }
  for (void* block : blocks) std::free(block);
  const std::size_t before = resident_bytes();

  morvantix::testing::TempDir dir;
  const std::string path = testing::write_fcs(dir, "a.fcs", {"FSC-A", "SSC-A"}, {1, 2, 3, 4});
  testing::answer_of("open_fcs_file", {{"path", path}});
  testing::answer_of("evict_fcs_file", {{"path", path}});

  // Given back shortly after the file goes (waited for, with room to spare).
  bool returned = false;
  for (int i = 0; i < 200 && !returned; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    returned = resident_bytes() + kBlocks / 2 * kBlock < before;
  }
  EXPECT_TRUE(returned) << "resident before the close: " << before << " bytes, now " << resident_bytes();
  for (void* pin : pins) std::free(pin);
}

// The allocator's arenas as it lists them: one "<heap nr=...>" each.
int allocator_arenas() {
  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* out = ::open_memstream(&text, &length);
  if (out == nullptr) return -1;
  ::malloc_info(0, out);
  std::fclose(out);
  const std::string info(text, length);
  std::free(text);
  int arenas = 0;
  for (auto at = info.find("<heap nr="); at != std::string::npos; at = info.find("<heap nr=", at + 1)) ++arenas;
  return arenas;
}

TEST(MemoryRelease, ManyThreadsShareAFewAllocatorArenas) {
  if (kSanitizerAllocator) GTEST_SKIP() << "the sanitizer has an allocator of its own";
  if (std::getenv("MALLOC_ARENA_MAX") != nullptr || std::getenv("GLIBC_TUNABLES") != nullptr) {
    GTEST_SKIP() << "the environment sets the allocator's arenas";
  }
  platform::configure_allocator();
  // Sixteen threads that allocate at once and hold on: without a limit each would get an arena.
  // Arenas made before (by tests run earlier in this process) stay and count.
  const int before = allocator_arenas();
  constexpr int kThreads = 16;
  std::latch allocated(kThreads + 1);
  std::latch done(1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      void* block = std::malloc(1000);
      static_cast<volatile char*>(block)[0] = 1;
      allocated.count_down();
      done.wait();
      std::free(block);
    });
  }
  allocated.arrive_and_wait();
  const int arenas = allocator_arenas();
  done.count_down();
  for (auto& thread : threads) thread.join();
  EXPECT_GE(arenas, 1);
  EXPECT_LE(arenas, std::max(before, platform::kMaxAllocatorArenas)) << "arenas before the threads: " << before;
}

}  // namespace
}  // namespace morvantix::app
