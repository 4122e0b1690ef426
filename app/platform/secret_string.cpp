#include "app/platform/secret_string.hpp"

#include <string.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace morvantix::platform {

void secure_zero(void* data, std::size_t size) {
  if (data && size) ::explicit_bzero(data, size);
}

void wipe(std::string& text) {
  text.resize(text.capacity());
  secure_zero(text.data(), text.size());
  text.clear();
}

void wipe(WipedString& text) {
  secure_zero(text.data(), text.capacity());
  text.clear();
  text.shrink_to_fit();
}

SecretString::SecretString(SecretString&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SecretString& SecretString::operator=(const SecretString& other) {
  if (this != &other) assign(other.view());
  return *this;
}

SecretString& SecretString::operator=(SecretString&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void SecretString::release() noexcept {
  if (data_) {
    secure_zero(data_, capacity_ + 1);
    delete[] data_;
  }
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

void SecretString::reserve_exactly(std::size_t capacity) {
  char* block = new char[capacity + 1];
  if (size_) std::memcpy(block, data_, size_);
  block[size_] = '\0';
  const std::size_t size = size_;
  release();
  data_ = block;
  size_ = size;
  capacity_ = capacity;
}

void SecretString::assign(std::string_view text) {
  // A new block even when the old one is large enough: the old text is wiped with it, and the
  // source may lie inside this very block.
  char* block = new char[text.size() + 1];
  if (!text.empty()) std::memcpy(block, text.data(), text.size());
  block[text.size()] = '\0';
  release();
  data_ = block;
  size_ = text.size();
  capacity_ = text.size();
}

void SecretString::append(std::string_view text) {
  if (text.empty()) return;
  if (size_ + text.size() > capacity_) {
    // The source may lie inside this block: copy it out of the way of the reallocation first.
    SecretString source(text);
    reserve_exactly(std::max(capacity_ * 2, size_ + source.size()));
    std::memcpy(data_ + size_, source.data_, source.size_);
    size_ += source.size_;
  } else {
    std::memmove(data_ + size_, text.data(), text.size());
    size_ += text.size();
  }
  data_[size_] = '\0';
}

json::ReadStatus read_value(const json::Json& value, SecretString& out) {
  if (!value.is_string()) return std::unexpected(json::invalid_type(value, "a string"));
  out.assign(value.get_ref<const std::string&>());
  return {};
}

}  // namespace morvantix::platform
