#pragma once
// Memory for the large arrays of numbers (event matrices and their copies).
//
// A block of 2 MiB or more gets a mapping of its own, aligned to 2 MiB and marked for transparent
// huge pages, so that the first touch of a fresh matrix costs one fault per 2 MiB instead of one per
// 4 KiB, and the memory goes back to the system as soon as the block is freed. Smaller blocks come
// from the heap, aligned to a cache line. The contents of a fresh block are not initialised (a
// mapped one happens to be zero, which `zeroed` reports so that callers can skip clearing it).

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace morvantix::memory {

// Blocks of at least this many bytes are mapped on their own.
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

class LargeBlock {
 public:
  LargeBlock() = default;
  // A block of `bytes` bytes; empty (data() null) when the memory is not available. Zero bytes
  // give an empty block that counts as allocated.
  static LargeBlock allocate(std::size_t bytes) noexcept;

  LargeBlock(LargeBlock&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        bytes_(std::exchange(other.bytes_, 0)),
        mapped_(std::exchange(other.mapped_, 0)) {}
  LargeBlock& operator=(LargeBlock&& other) noexcept {
    if (this != &other) {
      release();
      data_ = std::exchange(other.data_, nullptr);
      bytes_ = std::exchange(other.bytes_, 0);
      mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
  }
  LargeBlock(const LargeBlock&) = delete;
  LargeBlock& operator=(const LargeBlock&) = delete;
  ~LargeBlock() { release(); }

  void* data() const { return data_; }
  std::size_t bytes() const { return bytes_; }
  // True for a freshly mapped block, whose bytes are all zero until written.
  bool zeroed() const { return mapped_ != 0; }

 private:
  void release() noexcept;
  void* data_ = nullptr;
  std::size_t bytes_ = 0;
  std::size_t mapped_ = 0;  // length of the mapping, 0 for a heap block
};

// An array of `count` trivially copyable values in a LargeBlock, not initialised.
template <class T>
class LargeArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  LargeArray() = default;
  // Fails (returns false) when count * sizeof(T) overflows or the memory is not available.
  static bool allocate(std::size_t count, LargeArray& out) noexcept {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) return false;
    LargeBlock block = LargeBlock::allocate(count * sizeof(T));
    if (count > 0 && block.data() == nullptr) return false;
    out.block_ = std::move(block);
    out.count_ = count;
    return true;
  }

  // An array of `count` values; throws std::bad_alloc where allocate() fails.
  static LargeArray allocate_or_throw(std::size_t count) {
    LargeArray out;
    if (!allocate(count, out)) throw std::bad_alloc();
    return out;
  }

  T* data() { return static_cast<T*>(block_.data()); }
  const T* data() const { return static_cast<const T*>(block_.data()); }
  std::size_t size() const { return count_; }
  bool zeroed() const { return block_.zeroed(); }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }

 private:
  LargeBlock block_;
  std::size_t count_ = 0;
};

// ---- scratch arrays for work done again and again ----

// Spare blocks of at most this many bytes in all are kept for later scratch arrays.
inline constexpr std::size_t kSpareScratchBytes = std::size_t{32} << 20;

namespace detail {
// A block of at least `bytes` bytes for a scratch array: a spare one when one is large enough
// (the smallest such), else a fresh one (empty when the memory is not available).
LargeBlock take_scratch_block(std::size_t bytes) noexcept;
// Keeps a mapped block as a spare while the spares stay within kSpareScratchBytes; frees it otherwise.
void give_back_scratch_block(LargeBlock block) noexcept;
}  // namespace detail

// Frees every spare block (when the program gives its free memory back to the system).
void release_spare_scratch_blocks() noexcept;

// An array of `count` trivially copyable values, not initialised, for work repeated on lists of
// similar sizes (the gate fits): its block goes back to the spares when the array is done with,
// so that the next such array need not have fresh pages mapped and cleared by the system, and a
// fresh array may hold what an earlier one left. Each array has a block of its own: arrays of
// calls running at the same time never share memory.
template <class T>
class ScratchArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  ScratchArray() = default;
  ScratchArray(const ScratchArray&) = delete;
  ScratchArray& operator=(const ScratchArray&) = delete;
  ~ScratchArray() { detail::give_back_scratch_block(std::move(block_)); }

  // A block for `count` values (the one held before goes back); fails (returns false) when
  // count * sizeof(T) overflows or the memory is not available.
  bool allocate(std::size_t count) noexcept {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) return false;
    LargeBlock block = detail::take_scratch_block(count * sizeof(T));
    if (count > 0 && block.data() == nullptr) return false;
    detail::give_back_scratch_block(std::exchange(block_, std::move(block)));
    count_ = count;
    return true;
  }

  // allocate(), failing with std::bad_alloc.
  void allocate_or_throw(std::size_t count) {
    if (!allocate(count)) throw std::bad_alloc();
  }

  T* data() { return static_cast<T*>(block_.data()); }
  const T* data() const { return static_cast<const T*>(block_.data()); }
  std::size_t size() const { return count_; }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }

 private:
  LargeBlock block_;
  std::size_t count_ = 0;
};

// Copies `bytes` bytes on several threads (for blocks of many megabytes, whose fresh pages are then
// also first touched on several threads).
void parallel_copy(void* target, const void* source, std::size_t bytes);

// Sets `bytes` bytes to zero on several threads.
void parallel_zero(void* target, std::size_t bytes);

}  // namespace morvantix::memory
