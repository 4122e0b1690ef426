#include "test_support/gguf_writer.hpp"

#include <fstream>

namespace morvantix::testing {

namespace {

template <class T>
std::string little_endian(T v) {
  std::string out(sizeof(T), '\0');
  for (std::size_t i = 0; i < sizeof(T); ++i)
    out[i] = static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xFF);
  return out;
}

}  // namespace

std::string GgufWriter::u16(std::uint16_t v) { return little_endian(v); }
std::string GgufWriter::u32(std::uint32_t v) { return little_endian(v); }
std::string GgufWriter::u64(std::uint64_t v) { return little_endian(v); }
std::string GgufWriter::str(std::string_view text) { return u64(text.size()) + std::string(text); }

GgufWriter& GgufWriter::entry(std::string_view key, std::uint32_t type, std::string encoded_value) {
  entries_.push_back(str(key) + u32(type) + encoded_value);
  return *this;
}

GgufWriter& GgufWriter::text_array(std::string_view key, const std::vector<std::string>& values) {
  std::string encoded = u32(kString) + u64(values.size());
  for (const auto& v : values) encoded += str(v);
  return entry(key, kArray, encoded);
}

GgufWriter& GgufWriter::tensor(std::string_view name, std::uint64_t offset, std::vector<std::uint64_t> dims) {
  std::string info = str(name) + u32(static_cast<std::uint32_t>(dims.size()));
  for (auto d : dims) info += u64(d);
  info += u32(0) + u64(offset);
  tensors_.push_back(std::move(info));
  return *this;
}

std::string GgufWriter::bytes(std::uint64_t data_bytes, std::uint64_t alignment) const {
  std::string out = "GGUF" + u32(version_) + u64(tensors_.size()) + u64(entries_.size());
  for (const auto& e : entries_) out += e;
  for (const auto& t : tensors_) out += t;
  if (!tensors_.empty() && alignment > 1) out.append((alignment - out.size() % alignment) % alignment, '\0');
  out.append(data_bytes, '\0');
  return out;
}

void GgufWriter::write(const std::filesystem::path& path, std::uint64_t data_bytes, std::uint64_t alignment) const {
  std::ofstream(path, std::ios::binary) << bytes(data_bytes, alignment);
}

GgufWriter small_model(std::string_view architecture, std::string_view chat_template) {
  GgufWriter writer;
  const std::string a(architecture);
  writer.text("general.architecture", architecture)
      .uint32("general.file_type", 15)
      .uint32(a + ".context_length", 32768)
      .uint32(a + ".block_count", 28)
      .uint32(a + ".attention.head_count", 28)
      .uint32(a + ".attention.head_count_kv", 4)
      .uint32(a + ".embedding_length", 3584);
  if (!chat_template.empty()) writer.text("tokenizer.chat_template", chat_template);
  return writer;
}

}  // namespace morvantix::testing
