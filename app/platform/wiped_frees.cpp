/*
 * Replaces the global operator new and delete so that a thread can have the blocks it frees wiped.
 * The forms of new go through the two allocate functions, the nothrow ones by way of
 * allocate_or_null, and the forms of delete end in release. A WipedFrees object sets a per-thread
 * flag, which release reads to choose between free_wiped and plain free. Blocks come from malloc
 * or aligned_alloc, and free takes both.
 */
#include "app/platform/wiped_frees.hpp"

#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "app/platform/secret_string.hpp"

namespace morvantix::platform {

namespace {

thread_local bool t_wiping = false;

void* allocate(std::size_t size) {
  // malloc(0) may return null, which the loop below would take for a lack of memory; one byte
  // gives a real block.
  if (size == 0) size = 1;
  for (;;) {
    if (void* block = std::malloc(size)) return block;
    const std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    // The handler has to free some memory, throw or end the program: when it returns, malloc is
    // asked again.
    handler();
  }
}

// A size of 100 at alignment 64 becomes 163 / 64 * 64 = 128, and a size of 0 becomes one whole
// alignment.
void* allocate(std::size_t size, std::align_val_t alignment) {
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc takes a size that is a multiple of the alignment.
  size = size == 0 ? align : (size + align - 1) / align * align;
  for (;;) {
    if (void* block = std::aligned_alloc(align, size)) return block;
    const std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

template <class... Alignment>
void* allocate_or_null(std::size_t size, Alignment... alignment) noexcept {
  try {
    return allocate(size, alignment...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void release(void* block) noexcept {
  if (t_wiping) return free_wiped(block);
  std::free(block);
}

}  // namespace

void free_wiped(void* block) noexcept {
  if (!block) return;
  secure_zero(block, ::malloc_usable_size(block));
  std::free(block);
}

// The former flag is kept so that scopes nest: when an inner one ends inside an outer one, wiping
// stays on. Scopes must end on the thread that made them, innermost first.
WipedFrees::WipedFrees() : outer_(t_wiping) { t_wiping = true; }
WipedFrees::~WipedFrees() { t_wiping = outer_; }
bool WipedFrees::active() { return t_wiping; }

}  // namespace morvantix::platform

// The replaceable global allocation functions: malloc and free, as the standard library's own,
// with the wiping above.
using morvantix::platform::allocate;
using morvantix::platform::allocate_or_null;
using morvantix::platform::release;

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocate(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocate(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, alignment);
}

void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
// The size and alignment arguments go unused: free works from the pointer alone, and free_wiped
// asks malloc for the size.
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
