#include "tiny_bundle.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>

namespace morvantix::model::testing {

namespace {

// A reproducible stream of floats in [centre - scale, centre + scale).
float next_float(std::uint32_t& state, float scale, float centre) {
  state = state * 1664525u + 1013904223u;
  const float unit = static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
  return centre + (unit * 2.0f - 1.0f) * scale;
}

}  // namespace

void TinyBundle::add_tensor(const std::string& name, std::vector<std::uint64_t> shape, float scale, float centre) {
  std::uint64_t count = 1;
  for (auto d : shape) count *= d;
  const std::uint64_t offset = weights.size();
  for (std::uint64_t i = 0; i < count; ++i) {
    const float v = next_float(seed, scale, centre);
    unsigned char bytes[4];
    std::memcpy(bytes, &v, 4);
    weights.insert(weights.end(), bytes, bytes + 4);
  }
  manifest["tensors"].push_back(
      {{"name", name}, {"shape", shape}, {"dtype", "f32"}, {"offset", offset}, {"nbytes", count * 4}});
}

void TinyBundle::restamp() {
  manifest["weights_bytes"] = weights.size();
  manifest["weights_crc32"] = fmt::format("{:08x}", bundle::crc32(weights));
  manifest["vocab_bytes"] = vocabulary.size();
  manifest["vocab_crc32"] = fmt::format("{:08x}", bundle::crc32(vocabulary));
}

ModelBundle TinyBundle::load() const {
  auto b = bundle::load_from(text(), weights, vocabulary);
  EXPECT_TRUE(b.has_value()) << b.error();
  return b ? std::move(*b) : ModelBundle{};
}

TinyBundle make_tiny_bundle(std::uint32_t seed) {
  TinyBundle t;
  t.seed = seed;
  auto& m = t.manifest;
  const std::uint64_t d = 8, ff = 6, hidden = 5;
  m["format"] = "morvantix-gx4-bundle";
  m["format_version"] = 3;
  m["weights_file"] = "weights.f32";
  m["weights_crc32"] = "";
  m["weights_bytes"] = 0;
  m["vocab_file"] = "vocabulary.yaml";
  m["vocab_crc32"] = "";
  m["vocab_bytes"] = 0;
  m["architecture"] = {{"d_model", d},
                       {"n_layers", 2},
                       {"n_heads", 2},
                       {"ff", ff},
                       {"activation", "gelu_exact"},
                       {"norm_first", true},
                       {"final_encoder_norm", false},
                       {"layer_norm_eps", 1e-5},
                       {"pooling", "mean_over_tokens"},
                       {"pad_idx", 0}};
  m["vocab"] = {"<pad>", "CD3", "CD4", "CD8", "FSC-A", "SSC-A", "VIABILITY"};
  auto head_tensors = [](const std::string& h) {
    nlohmann::ordered_json names = nlohmann::ordered_json::array();
    for (int i : {0, 3, 6}) {
      names.push_back(fmt::format("head.{}.net.{}.weight", h, i));
      names.push_back(fmt::format("head.{}.net.{}.bias", h, i));
    }
    return names;
  };
  const nlohmann::ordered_json tclasses = {"cd4t", "cd8t", "tother", "unassigned"};
  m["gates"] = {
      {"lymphocytes",
       {{"tensors", head_tensors("lymphocytes")},
        {"hidden", hidden},
        {"threshold", 0.5},
        {"required_markers", {"FSC-A", "SSC-A"}},
        {"parent", nullptr}}},
      {"live",
       {{"tensors", head_tensors("live")},
        {"hidden", hidden},
        {"threshold", 0.5},
        {"required_markers", {"VIABILITY"}},
        {"parent", "lymphocytes"}}},
      {"cd3",
       {{"tensors", head_tensors("tbranch")},
        {"hidden", hidden},
        {"threshold", 0.5},
        {"required_markers", {"CD3"}},
        {"head", "softmax_class"},
        {"classes", tclasses},
        {"class_index", 0},
        {"class_indices", {0, 1, 2}}}},
      {"cd4",
       {{"tensors", head_tensors("tbranch")},
        {"hidden", hidden},
        {"threshold", 0.2},
        {"required_markers", {"CD4"}},
        {"parent", "cd3"},
        {"head", "softmax_class"},
        {"classes", tclasses},
        {"class_index", 0}}},
      {"cd8",
       {{"tensors", head_tensors("tbranch")},
        {"hidden", hidden},
        {"threshold", 0.3},
        {"required_markers", {"CD8"}},
        {"parent", "cd3"},
        {"head", "softmax_class"},
        {"classes", tclasses},
        {"class_index", 1},
        {"class_indices", {1}}}},
  };
  m["cascade"] = {{"Lymphocytes", {{"chain", {"lymphocytes"}}, {"label", "Lymphocytes"}}},
                  {"Live", {{"chain", {"lymphocytes", "live"}}, {"label", "Live lymphocytes"}}},
                  {"CD4-T", {{"chain", {"cd3", "cd4"}}, {"label", "CD4+ T cell"}}},
                  {"CD8-T", {{"chain", {"cd3", "cd8"}}, {"label", "CD8+ T cell"}}}};
  m["tensors"] = nlohmann::ordered_json::array();
  const std::uint64_t vocab = m["vocab"].size();
  t.add_tensor("marker_emb.weight", {vocab, d});
  t.add_tensor("val_proj.weight", {d, 1});
  t.add_tensor("val_proj.bias", {d});
  for (int layer = 0; layer < 2; ++layer) {
    const std::string p = fmt::format("encoder.layers.{}.", layer);
    t.add_tensor(p + "self_attn.in_proj_weight", {3 * d, d});
    t.add_tensor(p + "self_attn.in_proj_bias", {3 * d}, 0.1f);
    t.add_tensor(p + "self_attn.out_proj.weight", {d, d});
    t.add_tensor(p + "self_attn.out_proj.bias", {d}, 0.1f);
    t.add_tensor(p + "linear1.weight", {ff, d});
    t.add_tensor(p + "linear1.bias", {ff}, 0.1f);
    t.add_tensor(p + "linear2.weight", {d, ff});
    t.add_tensor(p + "linear2.bias", {d}, 0.1f);
    t.add_tensor(p + "norm1.weight", {d}, 0.2f, 1.0f);
    t.add_tensor(p + "norm1.bias", {d}, 0.1f);
    t.add_tensor(p + "norm2.weight", {d}, 0.2f, 1.0f);
    t.add_tensor(p + "norm2.bias", {d}, 0.1f);
  }
  for (const auto& [h, outputs] :
       std::vector<std::pair<std::string, std::uint64_t>>{{"lymphocytes", 1}, {"live", 1}, {"tbranch", 4}}) {
    t.add_tensor(fmt::format("head.{}.net.0.weight", h), {hidden, d}, 0.8f);
    t.add_tensor(fmt::format("head.{}.net.0.bias", h), {hidden}, 0.2f);
    t.add_tensor(fmt::format("head.{}.net.3.weight", h), {hidden, hidden}, 0.8f);
    t.add_tensor(fmt::format("head.{}.net.3.bias", h), {hidden}, 0.2f);
    t.add_tensor(fmt::format("head.{}.net.6.weight", h), {outputs, hidden}, 1.5f);
    t.add_tensor(fmt::format("head.{}.net.6.bias", h), {outputs}, 0.5f);
  }
  m["calibration"] = {{"thresholds_fit_on", "seeded test weights (Homo sapiens in name only)"}};
  t.restamp();
  return t;
}

}  // namespace morvantix::model::testing
