/*
 * Checks the encoder on two bundles: the built-in one for numerical results and the tiny one,
 * which can be altered, for refusals. The usual path is to build an encoder from a loaded bundle,
 * encode a flat buffer of values holding one value per token for each cell, and pass the resulting
 * embeddings to the heads. Results come back as expected-style objects, so a test checks success
 * before it dereferences one and reads the exact message where it wants an error. The chunking
 * helpers are tested without a model.
 */
#include "core/model/encoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <stdexcept>

#include "core/model/heads.hpp"
#include "core/tests/model/built_in_model.hpp"
#include "tiny_bundle.hpp"

namespace morvantix::model {
namespace {

using testing::built_in;

// A file that cannot be opened leaves the text empty, and parsing an empty text throws, so the
// comparison fails instead of running on no data.
nlohmann::json reference_forward() {
  std::ifstream in(std::string(MORVANTIX_SOURCE_DIR) + "/core/tests/model/data/reference_forward.json");
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(text.str());
}

// Joins the rows in order, the layout the encoder takes and returns: [[1, 2], [3, 4]] becomes 1,
// 2, 3, 4.
std::vector<float> flat(const nlohmann::json& rows) {
  std::vector<float> out;
  for (const auto& row : rows) {
    for (const auto& v : row) out.push_back(v.get<float>());
  }
  return out;
}

// The tolerance is absolute up to a magnitude of 1 and relative above it: 1e-5 for a wanted 0.2,
// 5e-4 for a wanted 50. The size check comes first because the loop indexes both vectors by the
// length of one. A failed ASSERT returns from this helper only, so the caller goes on to its next
// comparison.
void expect_close(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_LE(std::abs(got[i] - want[i]), 1e-5f * std::max(1.0f, std::abs(want[i]))) << what << " at " << i;
  }
}

// The C++ encoder and heads reproduce PyTorch's forward pass of the built-in bundle.
TEST(Encoder, MatchesTheTrainingFrameworkOnFixedInputs) {
  const ModelBundle& b = built_in();
  auto encoder = encoder::build_encoder(b);
  ASSERT_TRUE(encoder) << encoder.error().display();
  // The first name is the key in the reference data, the second the gate passed to apply_head.
  // They differ for the last two pairs, so one cannot stand in for the other.
  const std::pair<const char*, const char*> heads[] = {
      {"lymphocytes", "lymphocytes"}, {"live", "live"},       {"bcell", "bcell"}, {"nk", "nk"}, {"nkt", "nkt"},
      {"intact", "intact"},           {"flatmc", "monocyte"}, {"tbranch", "cd3"}};
  // Held in a named variable because the loop below refers into it.
  const nlohmann::json reference = reference_forward();
  for (const auto& c : reference["cases"]) {
    const auto tokens = c["tokens"].get<std::vector<std::uint64_t>>();
    const auto values = flat(c["values"]);
    auto embeddings = encoder::encode_cells(*encoder, tokens, values);
    ASSERT_TRUE(embeddings) << embeddings.error().display();
    const std::string what = std::to_string(tokens.size()) + " tokens";
    expect_close(*embeddings, flat(c["embeddings"]), what + " embeddings");
    for (const auto& [head, gate] : heads) {
      // The heads run on the embeddings just computed, not on the reference ones, so this compares
      // the whole path from values to head output.
      auto out = encoder::apply_head(b, encoder->d_model, gate, *embeddings);
      ASSERT_TRUE(out) << out.error().display();
      expect_close(out->values, flat(c["heads"][head]), what + " head " + head);
    }
  }
}

TEST(Encoder, BuiltInArchitecture) {
  auto e = encoder::build_encoder(built_in());
  ASSERT_TRUE(e) << e.error().display();
  EXPECT_EQ(e->d_model, 128u);
  EXPECT_EQ(e->head_width, 32u);
  EXPECT_EQ(e->weights.layers.size(), 3u);
  EXPECT_EQ(e->vocabulary_size, 57u);
}

// The same cells give the same bits on any number of threads and with any vector instruction set
// (the generic set, without fused multiply-adds, agrees to within rounding), for token sets
// narrower and wider than a vector.
TEST(Encoder, ResultsDoNotDependOnThreadsOrVectorWidth) {
  auto e = encoder::build_encoder(built_in());
  ASSERT_TRUE(e);
  // Sets of 13, 1 and 20 tokens; index 56 is the last one the 57-entry vocabulary holds.
  const std::vector<std::vector<std::uint64_t>> token_sets = {
      {39, 52, 22, 18, 19, 30, 11, 8, 10, 27, 42, 56, 14}, {21}, {39, 40, 41, 52, 53, 54, 22, 18, 19, 30,
                                                                  11, 8,  10, 27, 42, 56, 14, 1,  2,  3}};
  for (const auto& tokens : token_sets) {
    std::mt19937 rng(4);
    std::vector<float> values(1500 * tokens.size());
    // Values run from -0.1 to just under 1.15. The fixed seed and the plain remainder, in place of
    // a standard distribution, give the same inputs with every standard library.
    for (auto& v : values) v = static_cast<float>(rng() % 20000) / 16000.0f - 0.1f;
    // The loop below leaves the encoder on the last instruction set it tried, so the baseline has
    // to select the best one again for each token set.
    e->isa = kernels::best_isa();
    auto one = encoder::encode_cells(*e, tokens, values, 1);
    auto many = encoder::encode_cells(*e, tokens, values, 16);
    ASSERT_TRUE(one && many);
    EXPECT_EQ(std::memcmp(one->data(), many->data(), one->size() * sizeof(float)), 0) << tokens.size();
    for (const auto isa : kernels::supported_isas()) {
      e->isa = isa;
      auto other = encoder::encode_cells(*e, tokens, values, 3);
      ASSERT_TRUE(other);
      if (isa != kernels::Isa::Generic) {
        EXPECT_EQ(std::memcmp(one->data(), other->data(), one->size() * sizeof(float)), 0)
            << tokens.size() << " tokens, instruction set " << static_cast<int>(isa);
        continue;
      }
      float largest = 0;
      for (std::size_t i = 0; i < one->size(); ++i) largest = std::max(largest, std::abs((*one)[i] - (*other)[i]));
      EXPECT_LT(largest, 2e-5f) << tokens.size() << " tokens";
      // The token count is part of the key because a repeated key would overwrite the earlier
      // value.
      RecordProperty("generic_difference_" + std::to_string(tokens.size()), std::to_string(largest));
    }
  }
}

TEST(Encoder, ChunkPlan) {
  struct Case {
    std::size_t cells, processors, chunk, chunks;
  };
  // The chunk is the cells divided by the processors, rounded down, and a remainder takes a chunk
  // of its own: 10001 cells on 4 give 2500, so four full chunks and a fifth of one cell.
  for (const Case c : {Case{1000, 8, 1000, 1}, Case{2048, 2, 1024, 2}, Case{2049, 2, 1024, 3}, Case{10001, 4, 2500, 5},
                       Case{0, 8, 1, 1}, Case{5000, 1, 5000, 1}, Case{100000, 16, 6250, 16}}) {
    const ChunkPlan plan = plan_chunks(c.cells, c.processors);
    EXPECT_EQ(plan.chunks, c.chunks) << c.cells << " on " << c.processors;
    // With a single chunk its size is not compared, so the 1 listed for zero cells is not a
    // checked value.
    if (c.chunks > 1) {
      EXPECT_EQ(plan.chunk, c.chunk) << c.cells << " on " << c.processors;
    }
  }
}

TEST(Encoder, WorkerFailureIsTheRunsError) {
  auto run = run_chunked(
      5000,
      [](std::size_t begin, std::size_t) {
        // The range starting at 0 succeeds, so the error can only come from a later one.
        if (begin > 0) throw std::runtime_error("scratch exhausted");
      },
      4);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().display(), "Model error: the gating model task failed to complete: scratch exhausted");
  auto inline_run = run_chunked(
      10, [](std::size_t, std::size_t) { throw std::bad_alloc(); }, 4);
  ASSERT_FALSE(inline_run);
  EXPECT_EQ(inline_run.error().display(), "Model error: the gating model task failed to complete: std::bad_alloc");
}

TEST(Encoder, RefusesBadInput) {
  const ModelBundle b = testing::make_tiny_bundle().load();
  auto e = encoder::build_encoder(b);
  ASSERT_TRUE(e) << e.error().display();
  const std::vector<std::uint64_t> tokens = {1, 2};
  EXPECT_EQ(encoder::encode_cells(*e, tokens, std::vector<float>(5)).error().display(),
            "Model error: value buffer length 5 is not a multiple of the 2-token set");
  // Indices 0 to 6 are valid, so 7 is the first outside. Four values make two whole cells, which
  // keeps the length check from answering first.
  const std::vector<std::uint64_t> outside = {1, 7};
  EXPECT_EQ(encoder::encode_cells(*e, outside, std::vector<float>(4)).error().display(),
            "Model error: token index 7 is outside the 7-entry marker vocabulary");
  // Zero values are a multiple of any set size: no cells, which is a success with no embeddings.
  auto empty = encoder::encode_cells(*e, tokens, {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(Encoder, RefusesArchitecturesItDoesNotImplement) {
  struct Case {
    const char* key;
    nlohmann::ordered_json value;
    std::string error;
  };
  // Each case changes one key and leaves the tensors as they were. With ff at 4 the first linear
  // weight needs 8 x 4 = 32 elements but still has 48, which is 8 x 6. Layers count from 0, so
  // asking for 3 looks for layers.2.
  const Case cases[] = {
      {"activation", "gelu_tanh",
       "bundle declares activation gelu_tanh; this build implements the exact erf gelu only (the tanh "
       "approximation differs by ~1e-3)"},
      {"norm_first", false, "bundle declares post-LN (norm_first=false); this build implements pre-LN"},
      {"final_encoder_norm", true, "bundle declares a final encoder norm; the trained model has none"},
      {"pooling", "cls_token", "bundle declares pooling cls_token; this build implements mean_over_tokens"},
      {"n_heads", 3, "d_model 8 is not divisible by n_heads 3"},
      {"n_heads", 0, "d_model 8 is not divisible by n_heads 0"},
      {"n_layers", 3, "GX-4 bundle is missing tensor encoder.layers.2.self_attn.in_proj_weight"},
      {"ff", 4, "GX-4 bundle tensor encoder.layers.0.linear1.weight has 48 element(s) where the architecture needs 32"},
  };
  for (const Case& c : cases) {
    // A fresh bundle for each case keeps one altered key from reaching the next.
    auto t = testing::make_tiny_bundle();
    t.manifest["architecture"][c.key] = c.value;
    const ModelBundle b = t.load();
    auto e = encoder::build_encoder(b);
    ASSERT_FALSE(e) << c.key;
    EXPECT_EQ(e.error().display(), "Model error: " + c.error);
  }
}

}  // namespace
}  // namespace morvantix::model
