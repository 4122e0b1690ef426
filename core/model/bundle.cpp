/*
 * Builds the gating model from manifest text, raw weight bytes and vocabulary text, and stops at
 * the first check that fails. load_from verifies the format, then the size and checksum of the
 * weights, then the tensor extents, the softmax heads that rely on those extents, and last the
 * vocabulary. get() keeps one outcome for the process, and tensor() and gate_threshold() look up
 * parts of a loaded bundle by name.
 */
#include "core/model/bundle.hpp"

#include <fmt/format.h>

#include <bit>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "core/common/line_ends.hpp"
#include "core/model/embedded_bundle.hpp"

namespace morvantix::model {

// A non-empty list wins over the single index: class_index 2 with no list gives {2}, while the
// list {1, 3} gives {1, 3} whatever class_index holds.
std::vector<std::uint64_t> head_class_indices(const bundle::GateSpec& gate) {
  if (!gate.class_indices.empty()) return gate.class_indices;
  return {gate.class_index};
}

}  // namespace morvantix::model

namespace morvantix::model::bundle {

namespace {

// load_from reports failures as plain text, so the error is rendered here; tensor() and
// gate_threshold() hand back the CoreError itself.
std::string model_failure(std::string message) { return CoreError::model(std::move(message)).display(); }

// Checks the shape of every softmax-class head against its classes and its tensors.
std::expected<void, std::string> check_softmax_heads(const ModelBundle& b) {
  for (const auto& [name, gate] : b.manifest.gates) {
    if (gate.head != HeadKind::SoftmaxClass) continue;
    const std::uint64_t n = gate.classes.size();
    if (n < 2) {
      return std::unexpected(model_failure(fmt::format(
          "GX-4 gate {} declares a softmax-class head with {} class(es); a softmax over fewer than two is not a "
          "softmax",
          name, n)));
    }
    const auto selected = head_class_indices(gate);
    for (const auto index : selected) {
      // Classes count from 0, so with three classes index 2 passes and index 3 is refused.
      if (index >= n) {
        return std::unexpected(model_failure(
            fmt::format("GX-4 gate {} selects softmax class {} but declares only {} classes", name, index, n)));
      }
    }
    std::unordered_set<std::uint64_t> seen;
    for (const auto index : selected) {
      if (!seen.insert(index).second) {
        return std::unexpected(model_failure(fmt::format(
            "GX-4 gate {} lists softmax class {} more than once; its mass would be counted twice", name, index)));
      }
    }
    // This must precede the reads of tensors[4] and tensors[5] below. More than six tensors are
    // accepted.
    if (gate.tensors.size() < 6) {
      return std::unexpected(
          model_failure(fmt::format("GX-4 gate {} declares {} tensors; a head needs 6", name, gate.tensors.size())));
    }
    // These two sizes follow the number of classes: with 4 classes and a hidden size of 32 they
    // must be 128 and 4 elements. The pairs refer to the names in the manifest without copying
    // them.
    const std::pair<const std::string&, std::uint64_t> finals[] = {{gate.tensors[4], n * gate.hidden},
                                                                   {gate.tensors[5], n}};
    for (const auto& [tensor_name, required] : finals) {
      const auto it = b.tensor_index.find(tensor_name);
      // A tensor absent from the index counts as 0 elements and so fails the comparison with a
      // non-zero requirement. The index must therefore be filled before this function runs.
      const std::uint64_t count = it == b.tensor_index.end() ? 0 : it->second.second;
      if (count != required) {
        return std::unexpected(model_failure(fmt::format(
            "GX-4 gate {} declares {} softmax classes but tensor {} has {} element(s) where {} are required — the "
            "head does not have one output per class",
            name, n, tensor_name, count, required)));
      }
    }
  }
  return {};
}

// The product of a tensor's dimensions, or none when it overflows.
std::optional<std::uint64_t> element_count(const std::vector<std::uint64_t>& shape) {
  std::uint64_t count = 1;
  for (const auto d : shape) {
    // Dividing first detects the overflow before it happens: for 2^40 by 2^30 the limit is just
    // under 2^34, so the result is none. The zero test guards the division, and a zero dimension
    // makes the product 0. An empty shape gives 1.
    if (d != 0 && count > UINT64_MAX / d) return std::nullopt;
    count *= d;
  }
  return count;
}

}  // namespace

StringMap<std::uint64_t> build_token_index(const std::vector<std::string>& vocab) {
  StringMap<std::uint64_t> index;
  index.reserve(vocab.size());
  // A repeated token keeps its last position: a, b, a gives a = 2 and b = 1.
  for (std::size_t i = 0; i < vocab.size(); ++i) index.insert_or_assign(vocab[i], i);
  return index;
}

std::expected<ModelBundle, std::string> load_from(std::string_view manifest_text,
                                                  std::span<const unsigned char> weights,
                                                  std::string_view vocabulary_text) {
  auto manifest = read_manifest(manifest_text);
  if (!manifest) return std::unexpected(fmt::format("embedded GX-4 manifest is malformed: {}", manifest.error()));
  ModelBundle b;
  b.manifest = std::move(*manifest);
  // Bound after the move, so that m refers to the manifest the bundle owns and not to the
  // moved-from one.
  const Manifest& m = b.manifest;

  if (m.format != kFormatWord) {
    return std::unexpected(
        model_failure(fmt::format("not a Morvantix GX-4 bundle (format {}, expected {})", m.format, kFormatWord)));
  }
  // Versions up to the newest known one pass, older ones included.
  if (m.format_version > kNewestFormatVersion) {
    return std::unexpected(model_failure(fmt::format(
        "GX-4 bundle format version {} is newer than this build supports ({}). Refusing to guess at its layout — "
        "update the application.",
        m.format_version, kNewestFormatVersion)));
  }
  // Comparing sizes before checksums lets a truncated blob be reported as such instead of as a
  // plain mismatch.
  if (m.weights_bytes != weights.size()) {
    return std::unexpected(model_failure(
        fmt::format("GX-4 bundle weights are {} bytes but the manifest declares {} — the bundle is truncated or "
                    "mismatched",
                    weights.size(), m.weights_bytes)));
  }
  const std::uint32_t weights_crc = crc32(weights);
  const auto declared_weights_crc = parse_crc32_text(m.weights_crc32);
  if (!declared_weights_crc) {
    return std::unexpected(
        model_failure(fmt::format("GX-4 bundle manifest has a malformed crc32 {}", m.weights_crc32)));
  }
  if (weights_crc != *declared_weights_crc) {
    return std::unexpected(model_failure(
        fmt::format("GX-4 bundle weight checksum mismatch (got {:08x}, expected {:08x}) — the weights are corrupt",
                    weights_crc, *declared_weights_crc)));
  }

  // The bytes are little-endian floats: 00 00 80 3F reads as 0x3F800000, which is 1.0. memcpy is
  // used because the byte blob need not be aligned for a 4-byte read.
  b.weights.resize(weights.size() / 4);
  for (std::size_t i = 0; i < b.weights.size(); ++i) {
    std::uint32_t bits;
    std::memcpy(&bits, weights.data() + 4 * i, 4);
    if constexpr (std::endian::native == std::endian::big) bits = std::byteswap(bits);
    b.weights[i] = std::bit_cast<float>(bits);
  }

  for (const TensorSpec& t : m.tensors) {
    if (t.dtype != "f32") {
      return std::unexpected(
          model_failure(fmt::format("GX-4 bundle tensor {} has unsupported dtype {}", t.name, t.dtype)));
    }
    // The index below stores offset / 4, which would round an unaligned offset down to the wrong
    // element.
    if (t.offset % 4 != 0) {
      return std::unexpected(model_failure(fmt::format("GX-4 bundle tensor {} is not 4-byte aligned", t.name)));
    }
    // The order matters: the count is bounded before it is multiplied by 4, and the offset before
    // it is subtracted, since unsigned arithmetic would wrap. With 100 bytes of weights, a tensor
    // of 24 bytes at offset 80 is refused because 20 remain.
    const auto count = element_count(t.shape);
    if (!count || *count > UINT64_MAX / 4 || *count * 4 != t.nbytes || t.offset > weights.size() ||
        t.nbytes > weights.size() - t.offset) {
      return std::unexpected(model_failure(fmt::format("GX-4 bundle tensor {} has inconsistent shape/extent", t.name)));
    }
    // Positions are kept in floats, not bytes: offset 80 with shape {2, 2} becomes (20, 4).
    b.tensor_index.insert_or_assign(t.name, std::pair{t.offset / 4, *count});
  }

  if (auto heads = check_softmax_heads(b); !heads) return std::unexpected(heads.error());

  b.token_index = build_token_index(m.vocab);

  // Size and checksum are taken after conversion, so a text stored with CR LF line ends compares
  // equal to the same text with LF.
  const std::string vocabulary = text::lf_line_ends(vocabulary_text);
  if (vocabulary.size() != m.vocab_bytes) {
    return std::unexpected(model_failure(
        fmt::format("GX-4 marker vocabulary is {} bytes but the bundle declares {} — this is not the vocabulary the "
                    "model was trained with",
                    vocabulary.size(), m.vocab_bytes)));
  }
  const auto declared_vocab_crc = parse_crc32_text(m.vocab_crc32);
  if (!declared_vocab_crc) {
    return std::unexpected(
        model_failure(fmt::format("GX-4 bundle manifest has a malformed vocab crc32 {}", m.vocab_crc32)));
  }
  // An edit that keeps the length gets past the size check; the checksum is there to catch it.
  const std::uint32_t vocab_crc = crc32(vocabulary);
  if (vocab_crc != *declared_vocab_crc) {
    return std::unexpected(model_failure(fmt::format(
        "GX-4 marker vocabulary checksum mismatch (got {:08x}, expected {:08x}) — the vocabulary has been edited "
        "since the model was trained. Channel-to-token assignment would silently differ from training; re-export "
        "the bundle rather than shipping this.",
        vocab_crc, *declared_vocab_crc)));
  }
  return b;
}

std::expected<ModelBundle, std::string> load() {
  return load_from(embedded_manifest_text(), embedded_weights(), embedded_vocabulary_text());
}

const std::expected<ModelBundle, std::string>& get() {
  static const std::expected<ModelBundle, std::string> shared = load();
  return shared;
}

// The span points into b.weights, so it must not outlive the bundle or a change to that vector. No
// range check is needed here for a bundle from load_from, which indexes a tensor only after its
// extent has been checked.
Result<std::span<const float>> tensor(const ModelBundle& b, std::string_view name) {
  const auto it = b.tensor_index.find(name);
  if (it == b.tensor_index.end()) return fail(CoreError::model(fmt::format("GX-4 bundle is missing tensor {}", name)));
  return std::span<const float>(b.weights.data() + it->second.first, it->second.second);
}

// An unknown gate is an error and not a default number, so a misspelt name cannot pass as a
// threshold.
Result<float> gate_threshold(const ModelBundle& b, std::string_view gate) {
  const auto it = b.manifest.gates.find(gate);
  if (it == b.manifest.gates.end()) return fail(CoreError::model(fmt::format("bundle has no gate named {}", gate)));
  return it->second.threshold;
}

}  // namespace morvantix::model::bundle
