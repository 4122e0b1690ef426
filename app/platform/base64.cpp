/*
 * Converts bytes to padded base64 text and back. Both decoders map symbols to 6-bit values through
 * decode_char, which has to stay the exact inverse of the encoder's table. One decoder works group
 * by group and answers only with success or none; the other checks the layout first, so that it
 * can describe a fault, and then decodes the symbols as a bit stream.
 */
#include "app/platform/base64.hpp"

#include <string>

namespace morvantix::platform {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int decode_char(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Absent bytes count as zero and their symbols become "=": the single byte 0x4D gives the
    // values 19 and 16, hence "TQ==".
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                            (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding counts only in the last two places of the final group; any other "=" reaches
      // decode_char, which refuses it with -1.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++padding;
      } else {
        if (padding) return std::nullopt;  // data after padding
        v[k] = decode_char(c);
        if (v[k] < 0) return std::nullopt;
      }
    }
    const std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (padding < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
    if (padding < 1) out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> base64_decode_described(std::string_view text) {
  // Symbols run up to the first "="; anything but "=" after it is a misplaced padding byte.
  std::size_t symbols = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      // The text's size stands for "no padding seen yet", which no index can equal.
      if (symbols == text.size()) symbols = i;
    } else if (decode_char(c) < 0) {
      return std::unexpected("Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) + ", offset " +
                             std::to_string(i) + ".");
    } else if (symbols != text.size()) {
      // The fault reported is the first "=" (byte 61), not the symbol found after it.
      return std::unexpected("Invalid symbol 61, offset " + std::to_string(symbols) + ".");
    }
  }
  const std::size_t padding = text.size() - symbols;
  if (padding > 0 && symbols % 4 < 2) {
    return std::unexpected("Invalid symbol 61, offset " + std::to_string(symbols) + ".");
  }
  // One symbol left over holds 6 bits, too few for a byte.
  if (symbols % 4 == 1) return std::unexpected("Invalid input length: " + std::to_string(text.size()));
  if (text.size() % 4 != 0 || padding > 2) return std::unexpected(std::string("Invalid padding"));

  std::vector<std::uint8_t> out;
  out.reserve(symbols / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int held = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    bits = (bits << 6) | static_cast<std::uint32_t>(decode_char(text[i]));
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> held));
      // Keeps just the bits not yet written out, so the accumulator cannot overflow.
      bits &= (1u << held) - 1;
    }
  }
  // Leftover bits must be zero: "TR==" leaves 1 and fails at offset 1. Empty text leaves 0, so the
  // index below stays in range.
  if (bits != 0) {
    return std::unexpected("Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[symbols - 1])) +
                           ", offset " + std::to_string(symbols - 1) + ".");
  }
  return out;
}

}  // namespace morvantix::platform
