#pragma once
// A small gating-model bundle with seeded weights, built by the tests themselves: an encoder of
// width 8 (2 layers, 2 attention heads), two binary heads and one softmax-class head shared by
// three gates. Tests change `manifest` (or the weights) and call text()/weight_bytes() to load it.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "core/model/bundle.hpp"

namespace morvantix::model::testing {

struct TinyBundle {
  nlohmann::ordered_json manifest;
  std::vector<unsigned char> weights;  // little-endian f32
  std::string vocabulary = "markers:\n  CD3: {}\n";

  std::string text() const { return manifest.dump(); }
  // Re-records the weights' and vocabulary's lengths and CRC-32s in the manifest.
  void restamp();
  // Appends one tensor of the given shape (values from the seeded generator) to the table.
  void add_tensor(const std::string& name, std::vector<std::uint64_t> shape, float scale = 0.4f, float centre = 0.0f);
  ModelBundle load() const;  // fails the calling test when the bundle does not load

  std::uint32_t seed = 1;
};

TinyBundle make_tiny_bundle(std::uint32_t seed = 1);

}  // namespace morvantix::model::testing
