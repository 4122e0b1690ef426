#pragma once
// Standard base64 (RFC 4648 alphabet, with padding).

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvantix::platform {

std::string base64_encode(std::span<const std::uint8_t> bytes);
inline std::string base64_encode(std::string_view text) {
  return base64_encode({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}
// None when the text is not canonical padded base64 (line breaks and other characters refused).
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);
// The same strict decoding (canonical padding, zero spare bits in the last symbol), failing with a
// description of the first fault: "Invalid symbol {byte}, offset {i}.", "Invalid input length: {n}",
// "Invalid last symbol {byte}, offset {i}." or "Invalid padding".
std::expected<std::vector<std::uint8_t>, std::string> base64_decode_described(std::string_view text);

}  // namespace morvantix::platform
