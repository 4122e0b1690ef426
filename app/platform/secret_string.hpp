#pragma once
// A text that holds a secret (an API key, an access key, a token). Its storage is its own heap
// block, never a small-string buffer inside the object, so that moving it moves the pointer and
// no copy of the bytes is left behind; every block it gives up (on release, on replacement, on
// growth) is overwritten with zero bytes over its whole capacity before it is freed.
//
// A secret has no conversion to std::string and no stream output: reading it takes view() or
// c_str() on purpose, where it is handed to the one place that needs it.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/common/json_reader.hpp"

namespace morvantix::platform {

// Overwrites `size` bytes at `data` with zero bytes in a way the compiler keeps.
void secure_zero(void* data, std::size_t size);

// Overwrites the whole capacity of `text` with zero bytes and empties it: for ordinary strings
// that held a secret for a moment (a file read, a parsed JSON value).
void wipe(std::string& text);

// An allocator whose every block is overwritten with zero bytes before it is freed, for the
// containers that may hold a secret and grow while they fill (a request as it is read): the
// blocks they leave behind on growth are wiped along with the last one.
template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
  void deallocate(T* block, std::size_t count) noexcept {
    secure_zero(block, count * sizeof(T));
    std::allocator<T>().deallocate(block, count);
  }
  template <class U>
  friend bool operator==(const WipingAllocator&, const WipingAllocator<U>&) noexcept {
    return true;
  }
};

// A text in wiped blocks. Its bytes inside the object itself (a short text) are not: wipe() them.
using WipedString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

// Overwrites the whole capacity of `text` with zero bytes and gives its block back.
void wipe(WipedString& text);

class SecretString {
 public:
  SecretString() = default;
  explicit SecretString(std::string_view text) { assign(text); }
  SecretString(const SecretString& other) { assign(other.view()); }
  SecretString(SecretString&& other) noexcept;
  SecretString& operator=(const SecretString& other);
  SecretString& operator=(SecretString&& other) noexcept;
  ~SecretString() { release(); }

  // Replaces the text; the old block is wiped before it is freed.
  void assign(std::string_view text);
  // Appends; a block that must grow is copied into a new one and the old one wiped.
  void append(std::string_view text);
  // Wipes and frees the block.
  void clear() { release(); }

  std::string_view view() const { return {data_ ? data_ : "", size_}; }
  const char* c_str() const { return data_ ? data_ : ""; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The address of the block (none when nothing was ever stored): for tests of the wiping.
  const char* block() const { return data_; }
  std::size_t capacity() const { return capacity_; }

  friend bool operator==(const SecretString& a, const SecretString& b) { return a.view() == b.view(); }

 private:
  void release() noexcept;
  void reserve_exactly(std::size_t capacity);

  char* data_ = nullptr;  // NUL-terminated, capacity_ + 1 bytes
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Reads a JSON string into a secret (the JSON value keeps its own copy; callers that own the
// value wipe it afterwards).
json::ReadStatus read_value(const json::Json& value, SecretString& out);

}  // namespace morvantix::platform
