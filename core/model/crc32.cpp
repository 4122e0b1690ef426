/*
 * Checksums bytes or text through zlib, and reads a hexadecimal checksum into the same 32-bit
 * type, so that the two compare as numbers whatever the letter case or leading zeros of the text.
 */
#include "core/model/crc32.hpp"

#include <zlib.h>

#include <algorithm>

namespace morvantix::model::bundle {

std::uint32_t crc32(std::span<const unsigned char> bytes) {
  // zlib's crc32 takes at most UINT_MAX bytes per call.
  uLong c = ::crc32(0L, Z_NULL, 0);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A step of at most 2^30 bytes fits zlib's length type; 2.5 GiB goes in as 1, 1 and 0.5 GiB,
    // each step continuing from the last value.
    const auto step = static_cast<uInt>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    c = ::crc32(c, bytes.data() + done, step);
    done += step;
  }
  return static_cast<std::uint32_t>(c);
}

std::uint32_t crc32(std::string_view text) {
  return crc32(std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

std::optional<std::uint32_t> parse_crc32_text(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char ch : text) {
    unsigned digit;
    if (ch >= '0' && ch <= '9') {
      digit = static_cast<unsigned>(ch - '0');
    } else if (ch >= 'a' && ch <= 'f') {
      digit = static_cast<unsigned>(ch - 'a' + 10);
    } else if (ch >= 'A' && ch <= 'F') {
      digit = static_cast<unsigned>(ch - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
    // Tested after each digit, so the value stays below 2^36 and cannot wrap, however long the
    // text.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace morvantix::model::bundle
