#include "core/common/large_buffer.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "core/common/parallel.hpp"

namespace morvantix::memory {
namespace {

constexpr std::size_t kCacheLine = 64;
// Each thread of a copy or a clear gets at least this much.
constexpr std::size_t kMinBytesPerThread = std::size_t{4} << 20;

std::size_t round_up(std::size_t value, std::size_t unit) { return (value + unit - 1) / unit * unit; }

}  // namespace

LargeBlock LargeBlock::allocate(std::size_t bytes) noexcept {
  LargeBlock block;
  if (bytes == 0) return block;
  if (bytes < kHugePage) {
    block.data_ = ::operator new (round_up(bytes, kCacheLine), std::align_val_t{kCacheLine}, std::nothrow);
    if (block.data_ != nullptr) block.bytes_ = bytes;
    return block;
  }
  if (bytes > SIZE_MAX - 2 * kHugePage) return block;
  const std::size_t length = round_up(bytes, kHugePage);
  // Map one huge page more than needed, then give back the unaligned ends.
  const std::size_t reserve = length + kHugePage;
  void* raw = ::mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return block;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = round_up(start, kHugePage);
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::uintptr_t end = start + reserve;
  if (end > aligned + length) ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
  void* data = reinterpret_cast<void*>(aligned);
  ::madvise(data, length, MADV_HUGEPAGE);  // a request only: without it the pages are small
  block.data_ = data;
  block.bytes_ = bytes;
  block.mapped_ = length;
  return block;
}

void LargeBlock::release() noexcept {
  if (data_ == nullptr) return;
  if (mapped_ != 0) {
    ::munmap(data_, mapped_);
  } else {
    ::operator delete (data_, std::align_val_t{kCacheLine});
  }
  data_ = nullptr;
  bytes_ = 0;
  mapped_ = 0;
}

namespace {

struct SpareBlocks {
  std::mutex mutex;
  std::vector<LargeBlock> blocks;
  std::size_t bytes = 0;  // of all the blocks
};

SpareBlocks& spare_blocks() {
  static SpareBlocks* spares = new SpareBlocks;  // never destroyed: arrays may be given back during exit
  return *spares;
}

}  // namespace

LargeBlock detail::take_scratch_block(std::size_t bytes) noexcept {
  if (bytes >= kHugePage) {
    SpareBlocks& spares = spare_blocks();
    const std::lock_guard lock(spares.mutex);
    auto best = spares.blocks.end();
    for (auto it = spares.blocks.begin(); it != spares.blocks.end(); ++it) {
      if (it->bytes() >= bytes && (best == spares.blocks.end() || it->bytes() < best->bytes())) best = it;
    }
    if (best != spares.blocks.end()) {
      LargeBlock block = std::move(*best);
      spares.blocks.erase(best);
      spares.bytes -= block.bytes();
      return block;
    }
  }
  return LargeBlock::allocate(bytes);
}

void detail::give_back_scratch_block(LargeBlock block) noexcept {
  // A heap block (the allocator keeps its own) or an empty one is simply freed.
  if (block.bytes() < kHugePage || block.bytes() > kSpareScratchBytes) return;
  SpareBlocks& spares = spare_blocks();
  try {
    const std::lock_guard lock(spares.mutex);
    if (spares.bytes + block.bytes() > kSpareScratchBytes) return;  // freed below, outside the lock
    spares.blocks.push_back(std::move(block));
    spares.bytes += spares.blocks.back().bytes();
  } catch (...) {  // no room to note the spare (the block is freed)
  }
}

void release_spare_scratch_blocks() noexcept {
  std::vector<LargeBlock> released;
  SpareBlocks& spares = spare_blocks();
  {
    const std::lock_guard lock(spares.mutex);
    released.swap(spares.blocks);
    spares.bytes = 0;
  }
}

void parallel_copy(void* target, const void* source, std::size_t bytes) {
  auto* to = static_cast<unsigned char*>(target);
  const auto* from = static_cast<const unsigned char*>(source);
  parallel::for_blocks(bytes, kMinBytesPerThread,
                       [&](std::size_t begin, std::size_t end) { std::memcpy(to + begin, from + begin, end - begin); });
}

void parallel_zero(void* target, std::size_t bytes) {
  auto* to = static_cast<unsigned char*>(target);
  parallel::for_blocks(bytes, kMinBytesPerThread,
                       [&](std::size_t begin, std::size_t end) { std::memset(to + begin, 0, end - begin); });
}

}  // namespace morvantix::memory
