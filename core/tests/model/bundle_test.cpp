/*
 * Tests the loading of a GX-4 bundle: a JSON manifest, a block of weights and a vocabulary text
 * that must agree with one another. The refusal tests take a fresh tiny bundle, break something in
 * it and pass it to load_error, which returns the error text or a marker for success. Comparing
 * whole messages pins both their wording and which check speaks first when several would fail. The
 * checksum functions are tested on their own, and the embedded bundle is held to fixed figures.
 */
#include "core/model/bundle.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

#include "core/marker_vocab/vocabulary.hpp"
#include "core/model/crc32.hpp"
#include "tiny_bundle.hpp"

namespace morvantix::model {
namespace {

using nlohmann::ordered_json;
using testing::TinyBundle;

// Folds both outcomes into one string, so a table can expect a refusal or a success with the same
// comparison.
std::string load_error(const TinyBundle& t) {
  auto b = bundle::load_from(t.text(), t.weights, t.vocabulary);
  return b ? std::string("(loaded)") : b.error();
}

TEST(Crc32, CheckValueAndText) {
  // The nine digits are the usual check input of the CRC-32 used by zip and PNG, so this pins
  // polynomial, bit order and final inversion at once.
  EXPECT_EQ(bundle::crc32(std::string_view("123456789")), 0xCBF43926u);
  EXPECT_EQ(bundle::crc32(std::string_view("")), 0u);
  EXPECT_EQ(bundle::crc32(std::string_view("a")), 0xE8B7BE43u);  // odd length: the last byte alone

  // The parser goes by value and not by length: 0cbf43926 has nine digits and passes because the
  // first is zero, while 1ffffffff below also has nine but needs 33 bits and is refused.
  EXPECT_EQ(bundle::parse_crc32_text("cbf43926"), 0xCBF43926u);
  EXPECT_EQ(bundle::parse_crc32_text("CBF43926"), 0xCBF43926u);
  EXPECT_EQ(bundle::parse_crc32_text("+cbf43926"), 0xCBF43926u);
  EXPECT_EQ(bundle::parse_crc32_text("0cbf43926"), 0xCBF43926u);
  EXPECT_EQ(bundle::parse_crc32_text("7"), 7u);
  for (const char* bad : {"", "+", "-1", "0x1", "1 ", "g", "1ffffffff"}) {
    EXPECT_FALSE(bundle::parse_crc32_text(bad)) << bad;
  }
}

TEST(BuiltInBundle, LoadsAndMatchesTheVocabulary) {
  const auto& shared = bundle::get();
  ASSERT_TRUE(shared) << shared.error();
  const ModelBundle& b = *shared;
  // Compares addresses, not contents: repeated calls have to hand out the same object, so no
  // second copy of the weights is made.
  EXPECT_EQ(&bundle::get(), &shared);
  EXPECT_EQ(b.manifest.format, "morvantix-gx4-bundle");
  EXPECT_EQ(b.manifest.format_version, 3u);
  // These figures describe the embedded model itself. A bundle exported with another layout fails
  // here until they are updated, even if it loads.
  EXPECT_EQ(b.weights.size(), 572947u);
  EXPECT_EQ(b.manifest.tensors.size(), 87u);
  EXPECT_EQ(b.manifest.vocab_bytes, marker_vocab::embedded_vocabulary_text().size());
  EXPECT_EQ(b.token_index.size(), 57u);
  EXPECT_EQ(b.token_index.at("<pad>"), 0u);
  EXPECT_EQ(b.token_index.at("VIABILITY"), 56u);
  int softmax = 0;
  for (const auto& [name, gate] : b.manifest.gates) softmax += gate.head == bundle::HeadKind::SoftmaxClass;
  EXPECT_EQ(softmax, 4);
  EXPECT_EQ(b.manifest.gates.size(), 10u);
  EXPECT_EQ(b.manifest.cascade.size(), 8u);
  EXPECT_EQ(b.manifest.ood.status, "populated");
  EXPECT_EQ(b.manifest.ood.centroids.size(), 32u * 128u);
  EXPECT_NE(b.manifest.calibration.thresholds_fit_on.find("simulated"), std::string::npos);

  auto t = bundle::tensor(b, "head.tbranch.net.6.weight");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->size(), 5u * 128u);
  EXPECT_EQ(bundle::tensor(b, "nope").error().display(), "Model error: GX-4 bundle is missing tensor nope");
  EXPECT_EQ(bundle::gate_threshold(b, "lymphocytes").value(), 0.65f);
}

// The unchanged fixture has to load, or the refusals below would prove nothing about the edits
// made to it.
TEST(Bundle, TinyBundleLoads) {
  const ModelBundle b = testing::make_tiny_bundle().load();
  EXPECT_EQ(b.tensor_index.size(), b.manifest.tensors.size());
  EXPECT_EQ(b.token_index.at("CD4"), 2u);
}

TEST(Bundle, RefusalsInCheckOrder) {
  struct Case {
    const char* what;
    std::function<void(TinyBundle&)> change;
    // Left empty where any refusal will do, because the full text carries computed checksums;
    // ChecksumMismatchTexts compares those.
    std::string error;  // "(loaded)" when the bundle loads
  };
  // Some neighbouring rows mark a boundary. val_proj.weight takes 32 bytes, so an offset of size -
  // 32 ends exactly at the last byte and loads, while size - 28 runs 4 bytes past it. Six tensors
  // are demanded of a softmax head, but the binary head loads with five. A final weight that is
  // not found counts as 0 elements and fails the size check, where 4 classes of 5 values each need
  // 20.
  const Case cases[] = {
      {"format word", [](TinyBundle& t) { t.manifest["format"] = "other"; },
       "Model error: not a Morvantix GX-4 bundle (format other, expected morvantix-gx4-bundle)"},
      {"version 0", [](TinyBundle& t) { t.manifest["format_version"] = 0; }, "(loaded)"},
      {"version 2", [](TinyBundle& t) { t.manifest["format_version"] = 2; }, "(loaded)"},
      {"version 4", [](TinyBundle& t) { t.manifest["format_version"] = 4; },
       "Model error: GX-4 bundle format version 4 is newer than this build supports (3). Refusing to guess at its "
       "layout — update the application."},
      {"weights length", [](TinyBundle& t) { t.manifest["weights_bytes"] = 4; },
       "Model error: GX-4 bundle weights are " + std::to_string(testing::make_tiny_bundle().weights.size()) +
           " bytes but the manifest declares 4 — the bundle is truncated or mismatched"},
      {"checksum in upper case",
       [](TinyBundle& t) {
         // The plus sign, leading zero and upper case change the text but not the number, so this
         // fails if checksums are compared as strings.
         std::string s = t.manifest["weights_crc32"];
         for (char& c : s) c = static_cast<char>(std::toupper(c));
         t.manifest["weights_crc32"] = "+0" + s;
       },
       "(loaded)"},
      {"checksum with 0x", [](TinyBundle& t) { t.manifest["weights_crc32"] = "0x1"; },
       "Model error: GX-4 bundle manifest has a malformed crc32 0x1"},
      {"empty checksum", [](TinyBundle& t) { t.manifest["weights_crc32"] = ""; },
       "Model error: GX-4 bundle manifest has a malformed crc32 "},
      {"corrupt weights", [](TinyBundle& t) { t.weights[5] ^= 1; }, ""},
      {"dtype", [](TinyBundle& t) { t.manifest["tensors"][1]["dtype"] = "f16"; },
       "Model error: GX-4 bundle tensor val_proj.weight has unsupported dtype f16"},
      {"alignment before extent",
       [](TinyBundle& t) {
         // Breaks two rules at once: offset 2 is not a multiple of 4, and 1 byte cannot hold the
         // tensor. The expected text shows that alignment is tested first.
         t.manifest["tensors"][1]["offset"] = 2;
         t.manifest["tensors"][1]["nbytes"] = 1;
       },
       "Model error: GX-4 bundle tensor val_proj.weight is not 4-byte aligned"},
      {"nbytes", [](TinyBundle& t) { t.manifest["tensors"][1]["nbytes"] = 4; },
       "Model error: GX-4 bundle tensor val_proj.weight has inconsistent shape/extent"},
      {"past the end", [](TinyBundle& t) { t.manifest["tensors"][1]["offset"] = t.weights.size() - 28; },
       "Model error: GX-4 bundle tensor val_proj.weight has inconsistent shape/extent"},
      {"ends at the last byte", [](TinyBundle& t) { t.manifest["tensors"][1]["offset"] = t.weights.size() - 32; },
       "(loaded)"},
      {"empty shape",
       [](TinyBundle& t) {
         // A shape with no dimensions has a product of 1, so the tensor is one f32 of 4 bytes and
         // not an empty one.
         t.manifest["tensors"].push_back(
             {{"name", "scalar"}, {"shape", ordered_json::array()}, {"dtype", "f32"}, {"offset", 0}, {"nbytes", 4}});
       },
       "(loaded)"},
      {"one class", [](TinyBundle& t) { t.manifest["gates"]["cd4"]["classes"] = {"only"}; },
       "Model error: GX-4 gate cd4 declares a softmax-class head with 1 class(es); a softmax over fewer than two is "
       "not a softmax"},
      {"class out of range", [](TinyBundle& t) { t.manifest["gates"]["cd8"]["class_indices"] = {5}; },
       "Model error: GX-4 gate cd8 selects softmax class 5 but declares only 4 classes"},
      {"class twice",
       [](TinyBundle& t) {
         t.manifest["gates"]["cd8"]["class_indices"] = {0, 0};
       },
       "Model error: GX-4 gate cd8 lists softmax class 0 more than once; its mass would be counted twice"},
      {"five tensors", [](TinyBundle& t) { t.manifest["gates"]["cd8"]["tensors"].erase(5); },
       "Model error: GX-4 gate cd8 declares 5 tensors; a head needs 6"},
      {"binary head with five tensors", [](TinyBundle& t) { t.manifest["gates"]["live"]["tensors"].erase(5); },
       "(loaded)"},
      {"final weight missing", [](TinyBundle& t) { t.manifest["gates"]["cd8"]["tensors"][4] = "gone"; },
       "Model error: GX-4 gate cd8 declares 4 softmax classes but tensor gone has 0 element(s) where 20 are "
       "required — the head does not have one output per class"},
      {"final bias too short", [](TinyBundle& t) { t.manifest["gates"]["cd8"]["tensors"][5] = "head.live.net.6.bias"; },
       "Model error: GX-4 gate cd8 declares 4 softmax classes but tensor head.live.net.6.bias has 1 element(s) "
       "where 4 are required — the head does not have one output per class"},
      {"vocabulary length", [](TinyBundle& t) { t.manifest["vocab_bytes"] = 3; },
       "Model error: GX-4 marker vocabulary is 19 bytes but the bundle declares 3 — this is not the vocabulary the "
       "model was trained with"},
      {"vocabulary checksum text", [](TinyBundle& t) { t.manifest["vocab_crc32"] = "-1"; },
       "Model error: GX-4 bundle manifest has a malformed vocab crc32 -1"},
      {"vocabulary edited", [](TinyBundle& t) { t.vocabulary = "markers:\n  CD4: {}\n"; }, ""},
      {"vocabulary with CRLF", [](TinyBundle& t) { t.vocabulary = "markers:\r\n  CD3: {}\r\n"; }, "(loaded)"},
      {"malformed manifest", [](TinyBundle& t) { t.manifest.erase("tensors"); },
       "embedded GX-4 manifest is malformed: missing field `tensors`"},
  };
  for (const Case& c : cases) {
    TinyBundle t = testing::make_tiny_bundle();
    c.change(t);
    const std::string error = load_error(t);
    if (c.error.empty()) {
      EXPECT_NE(error, "(loaded)") << c.what;
    } else {
      EXPECT_EQ(error, c.error) << c.what;
    }
  }
}

TEST(Bundle, ChecksumMismatchTexts) {
  TinyBundle t = testing::make_tiny_bundle();
  t.manifest["weights_crc32"] = "0000000a";
  const std::string got = fmt::format("{:08x}", bundle::crc32(t.weights));
  EXPECT_EQ(load_error(t), "Model error: GX-4 bundle weight checksum mismatch (got " + got +
                               ", expected 0000000a) — the weights are corrupt");
  // Starts over so that the false weights checksum set above cannot be the error reported.
  t = testing::make_tiny_bundle();
  // The edit keeps the length at 19 bytes, so the length check passes and it is left to the
  // checksum to notice.
  t.vocabulary = "markers:\n  CD4: {}\n";
  EXPECT_EQ(load_error(t),
            fmt::format("Model error: GX-4 marker vocabulary checksum mismatch (got {:08x}, expected {}) — the "
                        "vocabulary has been edited since the model was trained. Channel-to-token assignment would "
                        "silently differ from training; re-export the bundle rather than shipping this.",
                        bundle::crc32(t.vocabulary), t.manifest["vocab_crc32"].get<std::string>()));
}

// A carriage return directly before a line feed is dropped, a lone one is kept. If both went, the
// text would count 3 bytes and not 4.
TEST(Bundle, LoneCarriageReturnsCount) {
  TinyBundle t = testing::make_tiny_bundle();
  t.vocabulary = "a\rb\r\n";
  t.restamp();  // stamps 5 bytes; the loaded text is "a\rb\n", 4 bytes
  EXPECT_EQ(load_error(t).substr(0, 53), "Model error: GX-4 marker vocabulary is 4 bytes but th");
}

TEST(Bundle, LaterEntriesWin) {
  TinyBundle t = testing::make_tiny_bundle();
  auto copy = t.manifest["tensors"][1];
  copy["name"] = "val_proj.bias";
  t.manifest["tensors"].push_back(copy);
  t.manifest["vocab"].push_back("CD4");
  const ModelBundle b = t.load();
  // Manifest offsets are in bytes and the index counts f32 elements, hence the division by 4.
  EXPECT_EQ(b.tensor_index.at("val_proj.bias").first, copy["offset"].get<std::uint64_t>() / 4);
  // CD4 stood at index 2 and is appended as the eighth entry, so looking it up by name now gives
  // 7.
  EXPECT_EQ(b.token_index.at("CD4"), 7u);
}

}  // namespace
}  // namespace morvantix::model
