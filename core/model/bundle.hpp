#pragma once
// The gating model built into the program: its manifest, weights and the checks that prove that
// manifest, weights and marker vocabulary belong together.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/common/error.hpp"
#include "core/model/crc32.hpp"
#include "core/model/manifest.hpp"

namespace morvantix::model {

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class T>
using StringMap = std::unordered_map<std::string, T, StringHash, std::equal_to<>>;

struct ModelBundle {
  bundle::Manifest manifest;
  std::vector<float> weights;
  StringMap<std::pair<std::uint64_t, std::uint64_t>> tensor_index;  // name -> (first element, count)
  StringMap<std::uint64_t> token_index;                             // token text -> position in vocab
};

// The selected classes of a softmax-class head: class_indices, or else the one class_index.
std::vector<std::uint64_t> head_class_indices(const bundle::GateSpec& gate);

}  // namespace morvantix::model

namespace morvantix::model::bundle {

inline constexpr std::string_view kFormatWord = "morvantix-gx4-bundle";
inline constexpr std::uint32_t kNewestFormatVersion = 3;

// The shared bundle: loaded on the first call, then the same outcome (the bundle or the failure
// text) for every later call until the process ends.
const std::expected<ModelBundle, std::string>& get();

// Builds the bundle from the built-in manifest, weights and marker vocabulary.
std::expected<ModelBundle, std::string> load();

// Builds a bundle from the three blobs; the failure text is the malformed-manifest message or the
// display text of the `Model` error of the first failing check.
std::expected<ModelBundle, std::string> load_from(std::string_view manifest_text,
                                                  std::span<const unsigned char> weights,
                                                  std::string_view vocabulary_text);

StringMap<std::uint64_t> build_token_index(const std::vector<std::string>& vocab);

// A tensor as a view into the bundle's weights.
Result<std::span<const float>> tensor(const ModelBundle& bundle, std::string_view name);

Result<float> gate_threshold(const ModelBundle& bundle, std::string_view gate);

}  // namespace morvantix::model::bundle
