#pragma once
// GGUF files made by the tests: a header, metadata entries of any type (well-formed, or with the
// declared lengths and counts a damaged or hostile file would carry), tensor infos, and data.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace morvantix::testing {

class GgufWriter {
 public:
  enum Type : std::uint32_t {
    kUint8 = 0,
    kInt8,
    kUint16,
    kInt16,
    kUint32,
    kInt32,
    kFloat32,
    kBool,
    kString,
    kArray,
    kUint64,
    kInt64,
    kFloat64,
  };

  // Encoded pieces, little-endian: for values written by hand.
  static std::string u16(std::uint16_t v);
  static std::string u32(std::uint32_t v);
  static std::string u64(std::uint64_t v);
  static std::string str(std::string_view text);  // length, then the bytes

  // A metadata entry whose value (already encoded) has `type`.
  GgufWriter& entry(std::string_view key, std::uint32_t type, std::string encoded_value);
  GgufWriter& text(std::string_view key, std::string_view value) { return entry(key, kString, str(value)); }
  GgufWriter& uint32(std::string_view key, std::uint32_t value) { return entry(key, kUint32, u32(value)); }
  GgufWriter& text_array(std::string_view key, const std::vector<std::string>& values);
  // A tensor info: name, dimensions, type 0, and its offset in the data section.
  GgufWriter& tensor(std::string_view name, std::uint64_t offset, std::vector<std::uint64_t> dims = {1});
  GgufWriter& version(std::uint32_t v) {
    version_ = v;
    return *this;
  }

  // The file: header, entries, tensor infos, padding to `alignment`, then `data_bytes` zero bytes.
  std::string bytes(std::uint64_t data_bytes = 0, std::uint64_t alignment = 32) const;
  void write(const std::filesystem::path& path, std::uint64_t data_bytes = 0, std::uint64_t alignment = 32) const;

 private:
  std::uint32_t version_ = 3;
  std::vector<std::string> entries_;
  std::vector<std::string> tensors_;
};

// A small model's metadata: architecture, block and head counts, embedding length, context, file
// type 15 (Q4_K_M) and, when given, a chat template.
GgufWriter small_model(std::string_view architecture = "llama", std::string_view chat_template = "");

}  // namespace morvantix::testing
