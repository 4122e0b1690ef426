#pragma once
// Random identifiers of gate objects (version-4 UUIDs).

#include <array>
#include <cstdint>
#include <string>

namespace morvantix::gating {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // 16 bytes from the operating system's random source, with the version nibble set to 4 and
  // the variant bits to 10.
  static Uuid random_v4();
  // 36 characters: lower-case hexadecimal in groups of 8, 4, 4, 4 and 12 joined by "-".
  std::string to_string() const;

  friend bool operator==(const Uuid&, const Uuid&) = default;
};

}  // namespace morvantix::gating
