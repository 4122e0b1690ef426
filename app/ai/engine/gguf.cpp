/*
 * Parses the header and key-value metadata of a GGUF file into a GgufInfo and derives KV-cache
 * sizes from it. read_model_info opens the file and read_open walks it forward through one Reader,
 * so each value has to be consumed in full, kept or skipped, before the next key can be read. The
 * tensor table follows the last pair and is read by measure_experts when the model states a
 * nonzero expert count. Errors travel up as text in std::expected: the low-level readers give the
 * cause, their callers add context, and read_model_info puts the path in front.
 */
#include "app/ai/engine/gguf.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>

#include <fmt/format.h>

#include "core/common/error.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::gguf {

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
constexpr std::uint64_t kSmallSkip = 65'536;
constexpr std::string_view kEndOfFile = "failed to fill whole buffer";

// The type numbers as stored in the file. kFloat64 has to stay the highest, since skip_value
// refuses larger numbers as unknown.
enum ValueType : std::uint32_t {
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

// The size of one value of a fixed-size type, 0 for STRING, ARRAY and unknown types.
std::uint64_t fixed_size(std::uint32_t type) {
  switch (type) {
    case kUint8:
    case kInt8:
    case kBool: return 1;
    case kUint16:
    case kInt16: return 2;
    case kUint32:
    case kInt32:
    case kFloat32: return 4;
    case kUint64:
    case kInt64:
    case kFloat64: return 8;
    default: return 0;
  }
}

std::string system_text(int code) { return os_error_text({code, std::system_category()}); }

// Reads the file through one buffer; every read is exact.
class Reader {
 public:
  explicit Reader(int fd) : fd_(fd), buffer_(kBufferBytes) {}

  // The offset of the next byte to be handed out, not the descriptor's: after a first refill of
  // 1,048,576 bytes with 100 of them consumed it is 1,048,576 - 1,048,476 = 100.
  std::uint64_t position() const { return file_position_ - (end_ - start_); }

  // Fills `out` with the next `n` bytes; the I/O layer's text on failure.
  std::expected<void, std::string> read(void* out, std::size_t n) {
    auto* target = static_cast<char*>(out);
    while (n > 0) {
      // A failed refill with error_ still 0 is the end of the file; otherwise error_ holds the
      // errno of the read.
      if (start_ == end_ && !refill()) return std::unexpected(error_ ? system_text(error_) : std::string(kEndOfFile));
      const std::size_t take = std::min(n, end_ - start_);
      std::memcpy(target, buffer_.data() + start_, take);
      start_ += take;
      target += take;
      n -= take;
    }
    return {};
  }

  // Moves the position n bytes on. A seek past the end of the file succeeds, so a long skip that
  // overshoots shows up as an error at the next read; a small skip reports it at once.
  std::expected<void, std::string> skip(std::uint64_t n) {
    if (n <= kSmallSkip) {
      std::array<char, 1024> scratch;
      while (n > 0) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(n, scratch.size()));
        if (auto got = read(scratch.data(), piece); !got) return got;
        n -= piece;
      }
      return {};
    }
    const std::uint64_t target = position() + n;
    // The first test catches the wrap of the 64-bit sum, the second a target that off_t cannot
    // hold; a saturated product from an oversized array ends here.
    if (target < n || target > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
      return std::unexpected(system_text(EINVAL));
    }
    if (::lseek(fd_, static_cast<off_t>(target), SEEK_SET) < 0) return std::unexpected(system_text(errno));
    file_position_ = target;
    start_ = end_ = 0;
    return {};
  }

  std::expected<std::uint64_t, std::string> file_size() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return std::unexpected(system_text(errno));
    return static_cast<std::uint64_t>(info.st_size);
  }

 private:
  bool refill() {
    start_ = end_ = 0;
    while (true) {
      const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) error_ = errno;
      if (got <= 0) return false;
      end_ = static_cast<std::size_t>(got);
      file_position_ += end_;
      return true;
    }
  }

  int fd_;
  std::vector<char> buffer_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  std::uint64_t file_position_ = 0;  // of the byte after the buffered ones
  int error_ = 0;
};

using Step = std::expected<void, std::string>;

std::string end_of_metadata(const std::string& io) { return fmt::format("unexpected end of GGUF metadata: {}", io); }

template <class T>
std::expected<T, std::string> read_number(Reader& in) {
  unsigned char bytes[sizeof(T)];
  if (auto got = in.read(bytes, sizeof bytes); !got) return std::unexpected(end_of_metadata(got.error()));
  T value = 0;
  // Assembles the value from the least significant byte up, whatever the byte order of the
  // machine: bytes 2C 01 00 00 give 0x2C + 0x01 * 256 = 300.
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(bytes[i]) << (8 * i);
  return value;
}

// Reads a 64-bit length and then that many bytes. The limit is checked before the allocation, so a
// corrupt length cannot request a huge string; it applies to the raw bytes, before decoding.
std::expected<std::string, std::string> read_string(Reader& in) {
  auto length = read_number<std::uint64_t>(in);
  if (!length) return std::unexpected(length.error());
  if (*length > kMaxStringBytes) {
    return std::unexpected(fmt::format("implausible string length in GGUF metadata: {}", *length));
  }
  std::string bytes(static_cast<std::size_t>(*length), '\0');
  if (auto got = in.read(bytes.data(), bytes.size()); !got) return std::unexpected(end_of_metadata(got.error()));
  return unicode::decode_utf8_lossy(bytes);
}

Step skip_bytes(Reader& in, std::uint64_t n) {
  if (auto skipped = in.skip(n); !skipped) {
    return std::unexpected(fmt::format("could not skip GGUF metadata: {}", skipped.error()));
  }
  return {};
}

// Stays at the 64-bit maximum instead of wrapping: 2^62 elements of 8 bytes would wrap to 0 and be
// skipped as nothing, leaving the reader at the start of the array's data.
std::uint64_t saturating_product(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

// The bytes left after the reader's position (none when the size cannot be read).
std::uint64_t bytes_left(const Reader& in) {
  const auto size = in.file_size();
  return size && *size > in.position() ? *size - in.position() : 0;
}

// An array header whose elements are walked one by one: refused at once when even the smallest
// element of its type would not fit in the rest of the file.
Step check_array_fits(const Reader& in, std::uint32_t element_type, std::uint64_t count) {
  // A string takes at least its 8-byte length, a nested array its 4-byte element type and 8-byte
  // count. With 100 bytes left, 12 strings pass (100 / 8 = 12) and 13 are refused.
  const std::uint64_t smallest = element_type == kString ? 8 : 12;
  if (count > bytes_left(in) / smallest) return std::unexpected(end_of_metadata(std::string(kEndOfFile)));
  return {};
}

// Skips one value of `type`; nested arrays are walked with an explicit stack, at most 32 deep.
Step skip_value(Reader& in, std::uint32_t type) {
  struct Level {
    std::uint32_t element_type;
    std::uint64_t left;
  };
  std::vector<Level> levels;
  // Starts the value of `t`: fixed sizes and strings are skipped here, an array is opened.
  const auto begin = [&](std::uint32_t t) -> Step {
    if (t > kFloat64) return std::unexpected(fmt::format("unknown GGUF value type {}", t));
    if (const auto size = fixed_size(t)) return skip_bytes(in, size);
    if (t == kString) {
      auto length = read_number<std::uint64_t>(in);
      if (!length) return std::unexpected(length.error());
      return skip_bytes(in, *length);
    }
    // The stack holds the arrays still being walked, so 32 can be open and one more inside them is
    // refused, even an empty one.
    if (static_cast<int>(levels.size()) >= kMaxArrayDepth) {
      return std::unexpected(fmt::format("GGUF metadata nests arrays deeper than {} levels", kMaxArrayDepth));
    }
    auto element_type = read_number<std::uint32_t>(in);
    if (!element_type) return std::unexpected(element_type.error());
    auto count = read_number<std::uint64_t>(in);
    if (!count) return std::unexpected(count.error());
    if (const auto size = fixed_size(*element_type)) return skip_bytes(in, saturating_product(*count, size));
    if (*count == 0) return {};
    if (*element_type <= kFloat64) {
      if (auto fits = check_array_fits(in, *element_type, *count); !fits) return fits;
    }
    levels.push_back({*element_type, *count});
    return {};
  };
  if (auto started = begin(type); !started) return started;
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.left == 0) {
      levels.pop_back();
      continue;
    }
    // Counted before begin runs, because begin may push onto levels and move the element that
    // level refers to.
    --level.left;
    if (auto next = begin(level.element_type); !next) return next;
  }
  return {};
}

// Reads an integer of 16, 32 or 64 bits as its unsigned low 32 bits: an INT16 of -1 gives 65535. A
// value of another type, such as an array with one number per layer, is skipped and gives none, so
// the reader still stands at the next key.
std::expected<std::optional<std::uint32_t>, std::string> read_int_value(Reader& in, std::uint32_t type) {
  switch (type) {
    case kUint16:
    case kInt16: {
      auto v = read_number<std::uint16_t>(in);
      if (!v) return std::unexpected(v.error());
      return std::optional<std::uint32_t>(*v);
    }
    case kUint32:
    case kInt32: {
      auto v = read_number<std::uint32_t>(in);
      if (!v) return std::unexpected(v.error());
      return std::optional<std::uint32_t>(*v);
    }
    case kUint64:
    case kInt64: {
      auto v = read_number<std::uint64_t>(in);
      if (!v) return std::unexpected(v.error());
      return std::optional<std::uint32_t>(static_cast<std::uint32_t>(*v & 0xFFFFFFFFu));
    }
    default:
      if (auto skipped = skip_value(in, type); !skipped) return std::unexpected(skipped.error());
      return std::optional<std::uint32_t>();
  }
}

// "blk.{N}.ffn_{up|down|gate}_[ch]exps…" with N a decimal below 4096: N.
std::optional<std::uint32_t> expert_layer(std::string_view name) {
  if (!name.starts_with("blk.")) return std::nullopt;
  name.remove_prefix(4);
  const auto dot = name.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view number = name.substr(0, dot);
  if (number.starts_with('+')) number.remove_prefix(1);
  if (number.empty() || number.size() > 10) return std::nullopt;
  std::uint64_t layer = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return std::nullopt;
    layer = layer * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // The cap bounds the per-layer vector in measure_experts to 4096 elements, whatever number a
  // tensor name carries.
  if (layer > std::numeric_limits<std::uint32_t>::max() || layer >= 4096) return std::nullopt;
  std::string_view rest = name.substr(dot + 1);
  if (!rest.starts_with("ffn_")) return std::nullopt;
  rest.remove_prefix(4);
  bool kind = false;
  for (std::string_view prefix : {"up_", "down_", "gate_"}) {
    if (rest.starts_with(prefix)) {
      rest.remove_prefix(prefix.size());
      kind = true;
      break;
    }
  }
  if (!kind) return std::nullopt;
  if (rest.starts_with("ch")) rest.remove_prefix(2);
  if (!rest.starts_with("exps")) return std::nullopt;
  return static_cast<std::uint32_t>(layer);
}

// The bytes of the expert tensors per layer; any failure gives none.
std::optional<std::vector<std::uint64_t>> measure_experts(Reader& in, std::uint64_t tensor_count,
                                                          std::uint64_t alignment) {
  struct Tensor {
    std::string name;
    std::uint64_t offset;
  };
  std::vector<Tensor> tensors;
  // The reservation is capped, as the declared count may be far beyond what the file holds; such a
  // count fails at a read in the loop instead.
  tensors.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(tensor_count, 65'536)));
  for (std::uint64_t i = 0; i < tensor_count; ++i) {
    auto name = read_string(in);
    if (!name) return std::nullopt;
    auto dims = read_number<std::uint32_t>(in);
    if (!dims || !skip_bytes(in, std::uint64_t{*dims} * 8)) return std::nullopt;
    if (!read_number<std::uint32_t>(in)) return std::nullopt;
    auto offset = read_number<std::uint64_t>(in);
    if (!offset) return std::nullopt;
    tensors.push_back({std::move(*name), *offset});
  }
  const std::uint64_t end = in.position();
  // Tensor data starts at the next multiple of the alignment, and the offsets count from there: a
  // table ending at 1000 with alignment 32 gives (1000 + 31) / 32 * 32 = 1024.
  const std::uint64_t start = (end + alignment - 1) / alignment * alignment;
  const auto size = in.file_size();
  if (!size) return std::nullopt;
  const std::uint64_t data = *size > start ? *size - start : 0;
  // Sorted by offset, since the size of a tensor is taken as the distance to the next one, padding
  // included; the last one runs to the end of the file. Offsets 0, 640 and 1600 with 2000 bytes of
  // data give 640, 960 and 400.
  std::sort(tensors.begin(), tensors.end(), [](const Tensor& a, const Tensor& b) { return a.offset < b.offset; });
  std::vector<std::uint64_t> layers;
  for (std::size_t i = 0; i < tensors.size(); ++i) {
    const std::uint64_t next = i + 1 < tensors.size() ? tensors[i + 1].offset : data;
    const std::uint64_t bytes = next > tensors[i].offset ? next - tensors[i].offset : 0;
    const auto layer = expert_layer(tensors[i].name);
    if (!layer) continue;
    if (layers.size() <= *layer) layers.resize(*layer + 1, 0);
    layers[*layer] += bytes;
  }
  return layers;
}

// Takes the fields in file order: magic, version, tensor count, pair count, pairs. The version is
// read to move past it, and its value is not checked.
std::expected<GgufInfo, std::string> read_open(Reader& in) {
  char magic[4];
  if (auto got = in.read(magic, 4); !got) return std::unexpected(end_of_metadata(got.error()));
  if (std::string_view(magic, 4) != "GGUF") return std::unexpected(std::string("not a GGUF file"));
  if (auto version = read_number<std::uint32_t>(in); !version) return std::unexpected(version.error());
  auto tensor_count = read_number<std::uint64_t>(in);
  if (!tensor_count) return std::unexpected(tensor_count.error());
  auto kv_count = read_number<std::uint64_t>(in);
  if (!kv_count) return std::unexpected(kv_count.error());

  GgufInfo info;
  std::optional<std::uint64_t> alignment;
  // Keys are matched by their ending because the part before it varies with the architecture, as
  // in "llama.block_count".
  const std::pair<std::string_view, std::optional<std::uint32_t> GgufInfo::*> suffixes[] = {
      {".context_length", &GgufInfo::context_length},
      {".block_count", &GgufInfo::block_count},
      {".attention.head_count_kv", &GgufInfo::head_count_kv},
      {".attention.head_count", &GgufInfo::head_count},
      {".embedding_length", &GgufInfo::embedding_length},
      {".attention.key_length", &GgufInfo::key_length},
      {".attention.value_length", &GgufInfo::value_length},
      {".attention.sliding_window", &GgufInfo::sliding_window},
      {".expert_count", &GgufInfo::expert_count},
  };
  for (std::uint64_t i = 0; i < *kv_count; ++i) {
    auto key = read_string(in);
    if (!key) return std::unexpected(key.error());
    auto type = read_number<std::uint32_t>(in);
    if (!type) return std::unexpected(type.error());
    if (*key == "general.file_type") {
      auto value = read_int_value(in, *type);
      if (!value) return std::unexpected(value.error());
      info.file_type = *value;
      continue;
    }
    if ((*key == "tokenizer.chat_template" || *key == "general.architecture") && *type == kString) {
      auto text = read_string(in);
      if (!text) return std::unexpected(text.error());
      if (*key == "general.architecture") {
        info.architecture = std::move(*text);
      } else {
        info.chat_template = std::move(*text);
      }
      continue;
    }
    bool matched = false;
    for (const auto& [suffix, field] : suffixes) {
      if (!std::string_view(*key).ends_with(suffix)) continue;
      auto value = read_int_value(in, *type);
      if (!value) return std::unexpected(value.error());
      info.*field = *value;
      matched = true;
      break;
    }
    if (matched) continue;
    if (*key == "general.alignment") {
      auto value = read_int_value(in, *type);
      if (!value) return std::unexpected(value.error());
      // A value that is not a readable integer counts as the default 32, and 0 becomes 1, since
      // measure_experts divides by it.
      alignment = !*value ? 32 : (**value == 0 ? 1 : **value);
      continue;
    }
    if (auto skipped = skip_value(in, *type); !skipped) return std::unexpected(skipped.error());
  }
  // Has to come after the loop, which leaves the reader at the first entry of the tensor table. A
  // failure here leaves expert_layer_bytes empty, and the rest of the info stands.
  if (info.expert_count && *info.expert_count != 0) {
    if (auto layers = measure_experts(in, *tensor_count, alignment.value_or(32)))
      info.expert_layer_bytes = std::move(*layers);
  }
  return info;
}

// The layers that attend over a sliding window only.
std::uint32_t sliding_layers(const GgufInfo& info) {
  if (!info.sliding_window || *info.sliding_window == 0 || !info.block_count) return 0;
  const std::uint32_t blocks = *info.block_count;
  // Half of the layers here and five in six for gemma3, rounded down: 26 blocks give 13 and 26 * 5
  // / 6 = 21. A window stated by another architecture counts for nothing, so its layers are
  // treated as attending over the whole context.
  if (info.architecture == "gemma2" || info.architecture == "gpt-oss") return blocks / 2;
  if (info.architecture == "gemma3") return static_cast<std::uint32_t>(std::uint64_t{blocks} * 5 / 6);
  return 0;
}

std::optional<std::uint64_t> kv_heads(const GgufInfo& info) {
  if (info.head_count_kv) return *info.head_count_kv;
  if (info.head_count) return *info.head_count;
  return std::nullopt;
}

// Without a stated key length the embedding is split evenly among the heads, 4096 / 32 = 128; a
// head count of 0 is taken as 1 to avoid a division by zero.
std::optional<std::uint64_t> key_width(const GgufInfo& info) {
  if (info.key_length) return *info.key_length;
  if (info.embedding_length && info.head_count)
    return *info.embedding_length / std::max<std::uint32_t>(1, *info.head_count);
  return std::nullopt;
}

std::optional<std::uint64_t> value_width(const GgufInfo& info) {
  if (info.value_length) return *info.value_length;
  return key_width(info);
}

}  // namespace

// Multiplies the K and V widths by layers, heads and 2 bytes per element: 32 full layers, 8 KV
// heads and widths of 128 cost (128 + 128) * 32 * 8 * 2 = 131,072 bytes per token.
std::optional<std::uint64_t> GgufInfo::kv_bytes_per_token() const {
  if (!block_count) return std::nullopt;
  const std::uint64_t full = *block_count - sliding_layers(*this);
  const auto heads = kv_heads(*this);
  const auto key = key_width(*this);
  if (!heads || !key) return std::nullopt;
  // value_width falls back to key_width, which was just found to be known, so it has a value here.
  return (*key + *value_width(*this)) * full * *heads * 2;
}

// A fixed cost that does not grow with the context: gemma3 with 26 blocks, a window of 512, one KV
// head and widths of 256 gives (512 + 512) * 21 * 512 * 1 * 2 = 22,020,096 bytes.
std::uint64_t GgufInfo::swa_kv_bytes() const {
  if (!block_count || !sliding_window || *sliding_window == 0) return 0;
  const std::uint64_t layers = sliding_layers(*this);
  if (layers == 0) return 0;
  const auto heads = kv_heads(*this);
  const auto key = key_width(*this);
  if (!heads || !key) return 0;
  return (std::uint64_t{*sliding_window} + 512) * layers * (*key + *value_width(*this)) * *heads * 2;
}

std::expected<GgufInfo, std::string> read_model_info(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(fmt::format("could not open {}: {}", path.string(), system_text(errno)));
  // Closes the descriptor on every way out; Reader uses it but does not own it.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  Reader in(fd);
  auto info = read_open(in);
  if (!info) return std::unexpected(fmt::format("{}: {}", path.string(), info.error()));
  return info;
}

std::optional<std::string> quantization_label(std::uint32_t file_type) {
  switch (file_type) {
    case 0: return "F32";
    case 1: return "F16";
    case 2: return "Q4_0";
    case 3: return "Q4_1";
    case 7: return "Q8_0";
    case 8: return "Q5_0";
    case 9: return "Q5_1";
    case 10: return "Q2_K";
    case 11: return "Q3_K_S";
    case 12: return "Q3_K_M";
    case 13: return "Q3_K_L";
    case 14: return "Q4_K_S";
    case 15: return "Q4_K_M";
    case 16: return "Q5_K_S";
    case 17: return "Q5_K_M";
    case 18: return "Q6_K";
    case 32: return "BF16";
    default: return std::nullopt;
  }
}

}  // namespace morvantix::ai::gguf
