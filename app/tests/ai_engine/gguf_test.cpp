/*
 * Feeds hand-built GGUF bytes to the metadata reader and checks what it takes from them, what it
 * skips and how it fails. Apart from the memory estimates at the end, the tests write bytes to a
 * model file in a temporary folder and read that file back through the reader's public function.
 * The bytes come either from a writer helper or, for damaged and deeply nested input, from fields
 * joined by hand. The estimates need no file: they fill the info structure directly and compare
 * its arithmetic with worked results.
 */
#include <gtest/gtest.h>

#include "app/ai/engine/gguf.hpp"
#include "app/tests/ai_engine/engine_fixture.hpp"

namespace morvantix::app::testing {
namespace {

using ai::gguf::GgufInfo;
using ai::gguf::read_model_info;
using W = GgufWriter;

class Gguf : public ::testing::Test {
 protected:
  // Each call writes the same path again, so a result describes the latest bytes only and error
  // texts can be compared with one fixed path.
  std::expected<GgufInfo, std::string> read(const std::string& bytes) {
    write_bytes(file, bytes);
    return read_model_info(file);
  }
  // A file that is read after all marks the test as failed and yields an empty string, because
  // error() may only be called on a result that holds an error.
  std::string failure(const std::string& bytes) {
    auto info = read(bytes);
    EXPECT_FALSE(info) << "read a damaged file";
    return info ? std::string() : info.error();
  }
  // Must stay declared before the file path: members are initialised in declaration order, and the
  // path is built from this folder.
  TempFolder folder;
  fs::path file = folder.path() / "model.gguf";
};

TEST_F(Gguf, ReadsTheFactsTheEngineNeedsWhateverTheVersion) {
  // 77 stands for a version the reader does not know: it has to be read like the others, not
  // refused.
  for (std::uint32_t version : {1u, 2u, 3u, 77u}) {
    auto info = read(morvantix::testing::small_model("qwen2", "<|im_start|>{{ messages }}").version(version).bytes());
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->architecture, "qwen2");
    EXPECT_EQ(info->file_type, 15u);
    EXPECT_EQ(info->context_length, 32768u);
    EXPECT_EQ(info->block_count, 28u);
    EXPECT_EQ(info->head_count_kv, 4u);
    EXPECT_EQ(info->chat_template, "<|im_start|>{{ messages }}");
    EXPECT_TRUE(info->expert_layer_bytes.empty());
  }
}

TEST_F(Gguf, TheLastMatchingKeyDecidesAndOnlyIntegerTypesCount) {
  W w;
  // Keys match by what follows the prefix, so the second context length replaces the first
  // although its prefix differs. The block count of 2^32 + 40 keeps only its low half, 40.
  w.uint32("llama.context_length", 32768)
      .uint32("other.context_length", 1024)
      .entry("x.block_count", W::kUint64, W::u64((std::uint64_t{1} << 32) + 40))
      .entry("x.attention.head_count", W::kInt16, W::u16(0xFFFF))
      .entry("x.attention.head_count_kv", W::kUint8, std::string(1, '\x07'))
      .text_array("general.architecture", {"not", "a", "string"})
      .entry("general.file_type", W::kInt32, W::u32(7));
  auto info = read(w.bytes());
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->context_length, 1024u);
  EXPECT_EQ(info->block_count, 40u) << "the low 32 bits of a 64-bit value";
  // The bits 0xFFFF are -1 as an INT16; widening them with the sign would give 4294967295 instead
  // of 65535.
  EXPECT_EQ(info->head_count, 65535u) << "an INT16 by its bit pattern";
  EXPECT_EQ(info->head_count_kv, std::nullopt) << "a UINT8 is not read as a count";
  EXPECT_EQ(info->architecture, "") << "an array is skipped";
  EXPECT_EQ(info->file_type, 7u);
  // The writer can be extended after bytes() was called. The new entry comes last, and its
  // unusable type clears the 1024 found earlier instead of leaving it in place.
  w.entry("third.context_length", W::kFloat32, W::u32(0x3F800000));
  EXPECT_EQ(read(w.bytes())->context_length, std::nullopt) << "a later float makes the field absent";
}

TEST_F(Gguf, DamagedFilesFailWithThePathAndTheReason) {
  const std::string path = file.string();
  const std::string eof = path + ": unexpected end of GGUF metadata: failed to fill whole buffer";
  // Magic, version and a tensor count of zero; the number of metadata entries must follow, which
  // is why one_entry adds a 1 before its body.
  const std::string header = "GGUF" + W::u32(3) + W::u64(0);
  const auto one_entry = [&](std::string body) { return header + W::u64(1) + body; };
  // The over-long key has no bytes behind its length, yet the length is what gets reported: the
  // limit is checked before the string is read. 8 MiB is 8,388,608, so the case is one byte over.
  const struct {
    const char* what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"three bytes", "GGU", eof},
      {"another magic", "GGML" + W::u32(3) + W::u64(0) + W::u64(0), path + ": not a GGUF file"},
      {"counts past the end", header + W::u64(5), eof},
      {"a key of 8 MiB + 1", one_entry(W::u64(8'388'609)),
       path + ": implausible string length in GGUF metadata: 8388609"},
      {"an unknown value type", one_entry(W::str("k") + W::u32(13)), path + ": unknown GGUF value type 13"},
      {"an array of type 13", one_entry(W::str("k") + W::u32(W::kArray) + W::u32(13) + W::u64(1)),
       path + ": unknown GGUF value type 13"},
      {"strings past the end",
       one_entry(W::str("k") + W::u32(W::kArray) + W::u32(W::kString) + W::u64(1'000'000'000) + W::str("a")), eof},
      {"a huge declared string skipped, then a key",
       header + W::u64(2) + W::str("k") + W::u32(W::kString) + W::u64(std::uint64_t{1} << 40) + W::str("next"), eof},
      {"a huge fixed-size array",
       one_entry(W::str("k") + W::u32(W::kArray) + W::u32(W::kUint64) + W::u64(~std::uint64_t{0})), ""},
  };
  for (const auto& c : cases) {
    const std::string message = failure(c.bytes);
    // An empty message skips the exact comparison. The array of 2^64 - 1 eight-byte elements,
    // whose total size does not fit in 64 bits, only has to fail with the path in front.
    if (!c.message.empty()) EXPECT_EQ(message, c.message) << c.what;
    EXPECT_TRUE(message.starts_with(path + ": ")) << c.what << ": " << message;
  }
  EXPECT_TRUE(read_model_info(folder.path() / "absent.gguf")
                  .error()
                  .starts_with("could not open " + (folder.path() / "absent.gguf").string() + ": "));
  // The limits themselves: a key of exactly 8 MiB is read, an empty array of an unknown type passes.
  auto at_limit = read(one_entry(W::str(std::string(8'388'608, 'k')) + W::u32(W::kUint32) + W::u32(1)));
  EXPECT_TRUE(at_limit) << at_limit.error();
  // With one element the same type 13 is an error above; with none there is nothing whose size
  // must be known.
  auto empty_unknown = read(one_entry(W::str("k") + W::u32(W::kArray) + W::u32(13) + W::u64(0)));
  EXPECT_TRUE(empty_unknown) << empty_unknown.error();
}

TEST_F(Gguf, NestedArraysAreWalkedWithoutRecursionToADepthOf32) {
  const auto nested = [](int depth) {
    std::string value;
    // Adds depth - 1 array headers of one element each; the byte array after the loop is the last
    // level. nested(32) thus has 31 headers from here and the innermost array.
    for (int level = 1; level < depth; ++level) value += W::u32(W::kArray) + W::u64(1);
    value += W::u32(W::kUint8) + W::u64(1) + std::string(1, 'x');
    return "GGUF" + W::u32(3) + W::u64(0) + W::u64(2) + W::str("deep") + W::u32(W::kArray) + value +
           W::str("llama.block_count") + W::u32(W::kUint32) + W::u32(9);
  };
  auto at_limit = read(nested(32));
  ASSERT_TRUE(at_limit) << at_limit.error();
  // The block count is stored right behind the nested value, so 9 is found only if exactly the
  // bytes of that value were passed over.
  EXPECT_EQ(at_limit->block_count, 9u) << "the array was skipped whole";
  EXPECT_EQ(failure(nested(33)), file.string() + ": GGUF metadata nests arrays deeper than 32 levels");
  // A reader that called itself for each level could run out of stack here; the limit has to end
  // the walk long before.
  EXPECT_EQ(failure(nested(100'000)), file.string() + ": GGUF metadata nests arrays deeper than 32 levels");
}

TEST_F(Gguf, ExpertWeightsAreMeasuredPerLayerFromTheTensorOffsets) {
  const auto model = [](std::optional<std::uint32_t> experts, bool alignment_zero) {
    W w;
    w.text("general.architecture", "qwen3moe");
    if (experts) w.uint32("qwen3moe.expert_count", *experts);
    if (alignment_zero) w.uint32("general.alignment", 0);
    // A tensor's size is the distance to the next offset. Layer 0 gets 100 - 0, 300 - 100 and 600
    // - 300; the shared expert's 400 bytes are left out, as are the tensors numbered 4096 and -1.
    w.tensor("blk.0.ffn_up_exps.weight", 0)
        .tensor("blk.0.ffn_gate_exps.weight", 100)
        .tensor("blk.0.ffn_down_exps.weight", 300)
        .tensor("blk.0.ffn_up_shexp.weight", 600)  // a shared expert does not count
        .tensor("blk.2.ffn_down_chexps.weight", 1000)
        .tensor("blk.4096.ffn_up_exps.weight", 1500)
        .tensor("blk.-1.ffn_up_exps.weight", 1600)
        .tensor("blk.+3.ffn_up_exps", 1700);
    return w;
  };
  auto info = read(model(8, false).bytes(2000));
  ASSERT_TRUE(info) << info.error();
  // Layer 0: 100 + 200 + 300; layer 2: 500; layer 3 ("+3"): 300 up to the end of the data.
  EXPECT_EQ(info->expert_layer_bytes, (std::vector<std::uint64_t>{600, 0, 500, 300}));
  EXPECT_TRUE(read(model(0, false).bytes(2000))->expert_layer_bytes.empty()) << "no experts: no tensor table read";
  EXPECT_TRUE(read(model(std::nullopt, false).bytes(2000))->expert_layer_bytes.empty());
  // Alignment 0 counts as 1: the data starts right after the tensor infos, so the last tensor is
  // measured to the end of the file either way.
  auto unaligned = read(model(8, true).bytes(2000, 1));
  ASSERT_TRUE(unaligned);
  EXPECT_EQ(unaligned->expert_layer_bytes.back(), 300u);
  // Cut off inside the tensor infos: still read, without the measurement.
  std::string cut = model(8, false).bytes(2000);
  // Takes away the 2,000 data bytes and 60 more in front of them.
  cut.resize(cut.size() - 2000 - 60);
  auto truncated = read(cut);
  ASSERT_TRUE(truncated) << truncated.error();
  EXPECT_TRUE(truncated->expert_layer_bytes.empty());
}

TEST(KvCache, EstimatesFollowTheAttentionShape) {
  const auto info = [](std::string arch, std::optional<std::uint32_t> blocks, std::optional<std::uint32_t> heads,
                       std::optional<std::uint32_t> kv, std::optional<std::uint32_t> embedding,
                       std::optional<std::uint32_t> window = std::nullopt) {
    GgufInfo i;
    i.architecture = std::move(arch);
    i.block_count = blocks;
    i.head_count = heads;
    i.head_count_kv = kv;
    i.embedding_length = embedding;
    i.sliding_window = window;
    return i;
  };
  // The width is 3584 / 28 = 128 for keys and for values: (128 + 128) * 4 heads * 28 blocks * 2
  // bytes = 57,344.
  EXPECT_EQ(info("qwen2", 28, 28, 4, 3584).kv_bytes_per_token(), 57'344u) << "key width 128";
  // gemma3: 48 blocks, 40 of them sliding; 1,024 + 512 tokens of window.
  const auto gemma = info("gemma3", 48, 16, 8, 2048, 1024);
  // Only the 8 blocks that do not slide grow with each token: 256 * 8 heads * 8 blocks * 2 bytes =
  // 32,768. The sliding ones are a fixed amount, checked next.
  EXPECT_EQ(gemma.kv_bytes_per_token(), std::uint64_t{(128 + 128) * 8 * 8 * 2});
  EXPECT_EQ(gemma.swa_kv_bytes(), std::uint64_t{1536} * 40 * 256 * 8 * 2);
  EXPECT_EQ(info("gemma2", 1, 8, 8, 1024, 4096).swa_kv_bytes(), 0u) << "one block has no sliding half";
  EXPECT_EQ(info("llama", 32, 32, 8, 4096, 4096).swa_kv_bytes(), 0u) << "another architecture has no sliding layers";
  // Without a head count or a block count there is no estimate at all, rather than one of zero.
  EXPECT_EQ(info("llama", 32, std::nullopt, std::nullopt, 4096).kv_bytes_per_token(), std::nullopt);
  EXPECT_EQ(info("llama", std::nullopt, 32, 8, 4096).kv_bytes_per_token(), std::nullopt);
  // Stated widths are used as they are, so the missing embedding length does not matter: 96 * 2
  // heads * 2 blocks * 2 bytes = 768.
  auto explicit_widths = info("llama", 2, 4, 2, std::nullopt);
  explicit_widths.key_length = 64;
  explicit_widths.value_length = 32;
  EXPECT_EQ(explicit_widths.kv_bytes_per_token(), std::uint64_t{(64 + 32) * 2 * 2 * 2});
  EXPECT_EQ(ai::gguf::quantization_label(15), "Q4_K_M");
  EXPECT_EQ(ai::gguf::quantization_label(32), "BF16");
  EXPECT_EQ(ai::gguf::quantization_label(4), std::nullopt);
}

}  // namespace
}  // namespace morvantix::app::testing
