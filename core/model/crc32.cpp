#include "core/model/crc32.hpp"

#include <array>

namespace morvantix::model::bundle {

namespace {

using Table = std::array<std::uint32_t, 256>;

const Table& crc_table() {
  static const Table table = [] {
    Table t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}

}  // namespace

std::uint32_t crc32(std::span<const unsigned char> bytes) {
  const Table& table = crc_table();
  std::uint32_t c = 0xFFFFFFFFu;
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  for (; i + 2 <= n; i += 2) {
    c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    c = table[(c ^ bytes[i + 1]) & 0xFF] ^ (c >> 8);
  }
  if (i < n) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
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
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace morvantix::model::bundle
