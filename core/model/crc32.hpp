#pragma once
// CRC-32/ISO-HDLC (the checksum of zlib, PNG and Ethernet) and its hexadecimal text form.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace morvantix::model::bundle {

// Reflected polynomial 0xEDB88320, initial value and final XOR 0xFFFFFFFF (zlib's crc32).
std::uint32_t crc32(std::span<const unsigned char> bytes);
std::uint32_t crc32(std::string_view text);

// An unsigned 32-bit number written in base 16: an optional leading "+", then one or more of
// 0-9, a-f, A-F (leading zeros allowed). None for anything else or a value above 0xFFFFFFFF.
std::optional<std::uint32_t> parse_crc32_text(std::string_view text);

}  // namespace morvantix::model::bundle
