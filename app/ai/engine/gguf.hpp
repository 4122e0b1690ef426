#pragma once
// The few facts of a GGUF model file that the local engine needs: architecture, trained context,
// layer and attention shape, expert weights per layer, file type and chat template. Only the
// header, the metadata and (for mixture-of-experts models) the tensor table are read, through one
// 1 MiB buffer; tensor data never. Nested arrays are walked without recursion, at most 32 deep,
// and no declared size makes the reader allocate more than the file can hold.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace morvantix::ai::gguf {

struct GgufInfo {
  std::string architecture;
  std::optional<std::string> chat_template;
  std::optional<std::uint32_t> context_length;
  std::optional<std::uint32_t> block_count;
  std::optional<std::uint32_t> head_count;
  std::optional<std::uint32_t> head_count_kv;
  std::optional<std::uint32_t> embedding_length;
  std::optional<std::uint32_t> key_length;
  std::optional<std::uint32_t> value_length;
  std::optional<std::uint32_t> sliding_window;
  std::optional<std::uint32_t> expert_count;
  std::optional<std::uint32_t> file_type;
  std::vector<std::uint64_t> expert_layer_bytes;  // element N: layer N's expert tensors, in bytes

  // Bytes of K and V (16-bit elements) that one context token costs in the layers that attend over
  // the whole context; none when the layer count, the KV heads or the key width are unknown.
  std::optional<std::uint64_t> kv_bytes_per_token() const;
  // Bytes of K and V of the sliding-window layers (window padded by 512 tokens); 0 when none.
  std::uint64_t swa_kv_bytes() const;
};

inline constexpr std::uint64_t kMaxStringBytes = 8'388'608;  // a longer retained string is refused
inline constexpr int kMaxArrayDepth = 32;

// The facts of the file, or why it could not be read ("could not open {path}: {reason}", or
// "{path}: {reason}").
std::expected<GgufInfo, std::string> read_model_info(const std::filesystem::path& path);

// The quantisation label of a llama.cpp file-type number ("Q4_K_M" for 15), none for a number
// without one.
std::optional<std::string> quantization_label(std::uint32_t file_type);

}  // namespace morvantix::ai::gguf
