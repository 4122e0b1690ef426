/*
 * Checks the path from a gate's manifest entry to the cells it keeps. Tensor names give a head
 * key, the head turns embeddings into raw outputs, these become probabilities, and the
 * probabilities meet thresholds along a population's chain. The first tests take one step at a
 * time on hand-made numbers; the later ones call population_membership with a HeadCache that is
 * kept between calls. Errors are compared by their whole text, so rewording a message breaks a
 * test.
 */
#include "core/model/heads.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/model/encoder.hpp"
#include "tiny_bundle.hpp"

namespace morvantix::model {
namespace {

class Heads : public ::testing::Test {
 protected:
  ModelBundle b = testing::make_tiny_bundle().load();
};

TEST_F(Heads, HeadKeysAndTensors) {
  EXPECT_EQ(gate_head_key(b, "cd4").value(), "head.tbranch");
  EXPECT_EQ(gate_head_key(b, "live").value(), "head.live");
  EXPECT_EQ(gate_head_key(b, "nope").error().display(), "Model error: bundle has no gate named nope");
  auto t = testing::make_tiny_bundle();
  // A name without the `.net.` part has no prefix to cut off, so the key is the whole name. The
  // key needs just one name, while gate_head_tensors needs all six.
  t.manifest["gates"]["live"]["tensors"] = {"plain_name"};
  const ModelBundle odd = t.load();
  EXPECT_EQ(gate_head_key(odd, "live").value(), "plain_name");
  EXPECT_EQ(gate_head_tensors(odd, "live").error().display(),
            "Model error: gate live declares 1 tensors; a head needs 6 (net.0/net.3/net.6 weight+bias)");
  t.manifest["gates"]["live"]["tensors"] = nlohmann::ordered_json::array();
  EXPECT_EQ(gate_head_key(t.load(), "live").error().display(), "Model error: gate live names no tensors");
}

TEST_F(Heads, Probabilities) {
  // One output per cell goes through a sigmoid. e^-200 is far below the smallest float, so that
  // cell gives exactly 0, and NaN stays NaN.
  HeadOutputs binary{{0.0f, 2.0f, -200.0f, std::numeric_limits<float>::quiet_NaN()}, 1};
  auto p = encoder::head_probabilities(b, "live", binary);
  ASSERT_TRUE(p);
  EXPECT_EQ((*p)[0], 0.5f);
  EXPECT_NEAR((*p)[1], 1.0 / (1.0 + std::exp(-2.0)), 1e-7);
  EXPECT_EQ((*p)[2], 0.0f);
  EXPECT_TRUE(std::isnan((*p)[3]));

  // cd3 takes the summed mass of classes 0, 1 and 2; cd4 class 0; cd8 class 1.
  HeadOutputs tbranch{{0, 0, 0, 0, 1, 2, 3, 4}, 4};
  // The first cell's four equal outputs give 0.25 per class, so cd3 sums to 0.75.
  EXPECT_EQ(encoder::head_probabilities(b, "cd3", tbranch).value()[0], 0.75f);
  EXPECT_EQ(encoder::head_probabilities(b, "cd4", tbranch).value()[0], 0.25f);
  // The second cell's exponentials of 1 to 4, each divided by e^4, which leaves the ratios alone:
  // cd8 gets 0.135 / 1.553, about 0.087.
  const double e[] = {std::exp(-3.0), std::exp(-2.0), std::exp(-1.0), 1.0};
  EXPECT_NEAR(encoder::head_probabilities(b, "cd8", tbranch).value()[1], e[1] / (e[0] + e[1] + e[2] + e[3]), 1e-7);
  EXPECT_EQ(encoder::head_probabilities(b, "cd3", HeadOutputs{{0, 0}, 2}).error().display(),
            "Model error: gate cd3 needs 4 output(s) per cell but its head gives 2");
}

TEST_F(Heads, ApplyHeadChecksItsInput) {
  EXPECT_EQ(encoder::apply_head(b, 8, "live", std::vector<float>(12)).error().display(),
            "Model error: embedding buffer length 12 is not a multiple of d_model 8");
  auto t = testing::make_tiny_bundle();
  // Entry 4 is the final layer's weight. The four-class head has 4 x 5 = 20 values there, where
  // one output over 5 hidden units needs 5.
  t.manifest["gates"]["live"]["tensors"][4] = "head.tbranch.net.6.weight";  // binary heads are not checked at load
  const ModelBundle wrong = t.load();
  EXPECT_EQ(encoder::apply_head(wrong, 8, "live", std::vector<float>(16)).error().display(),
            "Model error: head final layer has 20 weights / 1 biases where 5 / 1 are required — the head does not "
            "emit 1 output(s)");
  // 24 values at d_model 8 are 3 cells, and 4 outputs for each make 12.
  auto outputs = encoder::apply_head(b, 8, "cd3", std::vector<float>(24, 0.5f));
  ASSERT_TRUE(outputs);
  EXPECT_EQ(outputs->outputs, 4u);
  EXPECT_EQ(outputs->values.size(), 12u);
}

TEST_F(Heads, MembershipThroughTheChain) {
  HeadCache cache;
  cache.probabilities["lymphocytes"] = {0.5f, 0.49f, 0.9f, 0.7f};
  cache.probabilities["live"] = {0.6f, 0.9f, 0.2f, 0.8f};
  // The embeddings can be empty because the cache already holds the probabilities of both gates in
  // the chain.
  auto live = population_membership(b, "Live", {}, 8, 4, cache);
  ASSERT_TRUE(live) << live.error().display();
  EXPECT_EQ(live->label, "Live lymphocytes");
  EXPECT_EQ(live->members, (std::vector<std::uint8_t>{1, 0, 0, 1}));  // 0.5 equals the threshold and passes
  EXPECT_EQ(live->count, 2u);
  EXPECT_EQ(live->percent, 50.0);
  // The mean covers the last gate's probabilities over members alone: cell 1 has 0.9 on live but
  // failed lymphocytes, so it is left out.
  EXPECT_EQ(live->mean_probability, (0.6f + 0.8f) / 2.0f);
  ASSERT_EQ(live->chain.size(), 2u);
  EXPECT_EQ(live->chain[1], (std::pair<std::string, float>{"live", 0.5f}));
  EXPECT_FALSE(live->blocked_by);

  cache.probabilities["lymphocytes"] = {0.1f, 0.1f, 0.1f, 0.1f};
  auto blocked = population_membership(b, "Live", {}, 8, 4, cache);
  ASSERT_TRUE(blocked);
  // No cell passes the first gate while another is still to come, so that gate is named. The mean
  // over no members is 0, not NaN.
  EXPECT_EQ(blocked->blocked_by, "lymphocytes");
  EXPECT_EQ(blocked->count, 0u);
  EXPECT_EQ(blocked->mean_probability, 0.0f);

  cache.probabilities["lymphocytes"] = {0.9f, 0.9f, 0.9f, 0.9f};
  cache.probabilities["live"] = {0.1f, 0.1f, 0.1f, 0.1f};
  auto last = population_membership(b, "Live", {}, 8, 4, cache);
  ASSERT_TRUE(last);
  EXPECT_FALSE(last->blocked_by);  // the last gate of a chain never blocks

  EXPECT_EQ(population_membership(b, "nope", {}, 8, 4, cache).error().display(),
            "Model error: bundle has no gate named nope");
}

// Gates sharing a head run it once per run; a population named like a gate in another case runs
// that gate alone.
TEST_F(Heads, SharedHeadsRunOnce) {
  auto e = encoder::build_encoder(b);
  ASSERT_TRUE(e);
  const std::vector<std::uint64_t> tokens = {1, 2, 4};
  // Three tokens per cell, so 30 values are 10 cells.
  std::vector<float> values(30);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 7) / 7.0f;
  auto embeddings = encoder::encode_cells(*e, tokens, values);
  ASSERT_TRUE(embeddings);
  HeadCache cache;
  for (const char* population : {"CD4-T", "CD8-T"}) {
    ASSERT_TRUE(population_membership(b, population, *embeddings, 8, 10, cache));
  }
  // cd3, cd4 and cd8 share head.tbranch: one set of raw outputs, but a probability list for each
  // gate.
  EXPECT_EQ(cache.head_outputs.size(), 1u);
  EXPECT_EQ(cache.probabilities.size(), 3u);
  auto cd3 = population_membership(b, "CD3", *embeddings, 8, 10, cache);
  ASSERT_TRUE(cd3);
  EXPECT_EQ(cd3->label, "CD3");
  ASSERT_EQ(cd3->chain.size(), 1u);
  EXPECT_EQ(cd3->chain[0].first, "cd3");
}

}  // namespace
}  // namespace morvantix::model
