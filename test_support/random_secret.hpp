#pragma once
// A secret of one test run alone, for the tests that look for copies of a secret in memory: its
// plain bytes exist only while `use` runs (wiped afterwards), and what stays are the patterns that
// find a copy of it. The patterns are stretches of 16 bytes past the first 16 (which a freed block
// loses to the allocator's list pointers). Of a secret of at most 64 bytes, one every 8 bytes, so
// that a copy cut anywhere in two keeps one of them whole in one of its parts; of a
// longer one, its bytes 16 to 31 and its last 16, so that the start and the end of a copy are
// found (a scan takes longer with each pattern).

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "test_support/memory_scan.hpp"

namespace morvantix::testing {

struct SecretPatterns {
  std::vector<MemoryPattern> patterns;
  std::vector<std::size_t> offsets;  // where each pattern starts in the secret

  // What the scan reports of a whole copy of the secret that starts at `copy`.
  std::vector<std::string> found_at(const void* copy) const {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      found.push_back(
          fmt::format("{} at {:#x}", patterns[i].name(), reinterpret_cast<std::uintptr_t>(copy) + offsets[i]));
    }
    return found;
  }
};

// `length` letters and digits (at least 32); `name` names the patterns ("the key's bytes 16 to 31").
inline SecretPatterns with_random_secret(std::size_t length, const std::string& name,
                                         const std::function<void(std::string_view plain)>& use) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::vector<std::uint8_t> bytes(length);
  std::random_device random;
  for (auto& c : bytes) c = static_cast<std::uint8_t>(kAlphabet[random() % 62]);
  SecretPatterns out;
  const auto add = [&](std::size_t at) {
    out.patterns.emplace_back(fmt::format("{}'s bytes {} to {}", name, at, at + 15),
                              std::span<const std::uint8_t>(bytes).subspan(at, 16));
    out.offsets.push_back(at);
  };
  if (length <= 64) {
    for (std::size_t at = kFreedBlockHeader; at + 16 <= length; at += 8) add(at);
  } else {
    add(kFreedBlockHeader);
    add(length - 16);
  }
  use(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return out;
}

}  // namespace morvantix::testing
