// The engine's pure rules: the launch plan, its fallback, the GPU layers, the command line, the
// log readers, the folder inspections and names, the progress percentage and the busy retries.

#include <gtest/gtest.h>

#include "app/tests/ai_engine/engine_fixture.hpp"

namespace morvantix::app::testing {
namespace {

using engine::EngineLaunchPlan;
using engine::PlanInputs;

// The cache cost of this model follows from these numbers: 3,584 / 28 heads is 128 values a head,
// times 4 KV heads is 512, once for K and once for V, over 28 layers: 28,672 values a token. q8_0
// packs 32 values into 34 bytes, which gives the 30,464 bytes used below. Changing a field here
// shifts the expected contexts of the plan tests.
ai::gguf::GgufInfo qwen_like() {
  ai::gguf::GgufInfo info;
  info.architecture = "qwen2";
  info.block_count = 28;
  info.head_count = 28;
  info.head_count_kv = 4;
  info.embedding_length = 3584;
  info.context_length = 32768;
  return info;
}

TEST(LaunchPlan, TheCpuRuleSizesTheContextToAQuarterOfTheFreeMemory) {
  // The pairs agree with 128 KiB a token: 6,000 MB / 4 = 1,500 MB gives 12,000 tokens, rounded
  // down to the 1,024 grid as 11,264. 1,000 MB would give only 2,000 tokens and is lifted to the
  // floor of 8,192, while 64,000 MB is held at the ceiling of 16,384.
  for (const auto& [free_mb, ctx] : std::vector<std::pair<std::uint64_t, std::uint32_t>>{
           {0, 8192}, {1000, 8192}, {6000, 11264}, {6144, 12288}, {8192, 16384}, {64000, 16384}}) {
    PlanInputs in;
    in.requested_gpu_layers = 999;
    in.model_bytes = 4'000'000'000;
    in.free_ram_mb = free_mb;
    in.vram_mb = 0;  // no GPU
    const EngineLaunchPlan plan = engine::plan_launch(in);
    EXPECT_EQ(plan.ctx_size, ctx) << free_mb;
    EXPECT_EQ(plan.n_gpu_layers, 0);
    EXPECT_FALSE(plan.cache_k_q8);
    EXPECT_FALSE(plan.cache_v_q8);
    EXPECT_TRUE(plan.flash_attn_auto);
  }
  // The model would easily fit this card, so only the request for 0 layers can bring the plan to
  // the CPU.
  PlanInputs cpu;
  cpu.requested_gpu_layers = 0;  // the engine asked to run on the CPU
  cpu.model_bytes = 1'000'000;
  cpu.free_ram_mb = 8192;
  cpu.vram_mb = 24'000;
  EXPECT_EQ(engine::plan_launch(cpu).n_gpu_layers, 0);
}

TEST(LaunchPlan, FullOffloadPartialLayersAndExperts) {
  // One input is changed step by step through the test, so each case inherits what the earlier
  // ones set. Moving a case means setting its fields again.
  PlanInputs in;
  in.requested_gpu_layers = 999;
  in.free_ram_mb = 32'000;
  in.model = qwen_like();  // PT8 = 30,464 bytes a token
  in.model_bytes = 4'683'074'240;
  // 24 GiB: the whole model and the full 16,384 tokens.
  in.vram_mb = 24'576;
  // The fields in order: micro-batch size, GPU layers, context, layers with experts on the CPU, K
  // in q8_0, V in q8_0, automatic flash attention.
  EXPECT_EQ(engine::plan_launch(in), (EngineLaunchPlan{std::nullopt, 999, 16384, 0, true, true, true}));
  // Room for 13,000 tokens beside the weights: accepted, on the grid.
  in.vram_mb = (in.model_bytes + 536'870'912 + 2 * 13'000 * 30'464) / 1'048'576 + 1;
  EXPECT_EQ(engine::plan_launch(in).ctx_size, 12288u);
  EXPECT_EQ(engine::plan_launch(in).n_gpu_layers, 999);
  // 5,000 MB: part of the layers, the context shared between GPU and main memory.
  in.vram_mb = 5000;
  const EngineLaunchPlan partial = engine::plan_launch(in);
  // The bounds are loose on purpose of the rule, not an exact count: more than 6 layers must go to
  // the card, but not all 28.
  EXPECT_GT(partial.n_gpu_layers, 6);
  EXPECT_LT(partial.n_gpu_layers, 28);
  EXPECT_TRUE(partial.cache_v_q8);
  // Below 4,096 MB no partial plan.
  in.vram_mb = 4095;
  EXPECT_EQ(engine::plan_launch(in).n_gpu_layers, 0);
  // A trained context of 10,000 caps the full offload at 9,216; gpt-oss keeps it exactly.
  in.vram_mb = 24'576;
  // 10,000 is off the grid: 9 × 1,024 = 9,216 is the largest multiple below it.
  in.model->context_length = 10'000;
  EXPECT_EQ(engine::plan_launch(in).ctx_size, 9216u);
  in.model->architecture = "gpt-oss";
  in.vram_mb = 8192;
  in.model_bytes = 12'000'000'000;
  const EngineLaunchPlan oss = engine::plan_launch(in);
  EXPECT_EQ(oss.ctx_size, 10'000u);
  EXPECT_FALSE(oss.cache_v_q8);
  EXPECT_FALSE(oss.flash_attn_auto);
  // A mixture of experts whose other weights fit keeps at least the first layer's experts in memory.
  PlanInputs moe;
  moe.requested_gpu_layers = 999;
  moe.free_ram_mb = 64'000;
  moe.model = qwen_like();
  moe.model->expert_count = 64;
  // One entry per block: 28 × 500 MB is 14 GB of experts, so only 1 GB of the 15 GB is other
  // weights. The whole model exceeds the 8,192 MB card, the other weights don't.
  moe.model->expert_layer_bytes = std::vector<std::uint64_t>(28, 500'000'000);
  moe.model_bytes = 15'000'000'000;
  moe.vram_mb = 8192;
  const EngineLaunchPlan experts = engine::plan_launch(moe);
  EXPECT_EQ(experts.n_gpu_layers, 999);
  EXPECT_GE(experts.n_cpu_moe, 1);
  // A cache too large for a full offload, but everything fits beside it: overflow 0, and still the
  // first layer's experts stay in memory.
  moe.model->head_count_kv = 28;  // 213,248 bytes a token in q8_0
  moe.model->context_length = 12288;
  // The integer division keeps the sum of the experts just under 900 MB, and so below the 1 GB of
  // the whole model. The cache takes 12,288 × 213,248 bytes, about 2,499 MiB, beside about 954 MiB
  // of weights, which together stay inside 5,500 MB.
  moe.model->expert_layer_bytes.assign(28, 900'000'000 / 28);
  moe.model_bytes = 1'000'000'000;
  moe.vram_mb = 5500;
  const EngineLaunchPlan spill_free = engine::plan_launch(moe);
  EXPECT_EQ(spill_free.n_gpu_layers, 999);
  EXPECT_EQ(spill_free.n_cpu_moe, 1);
  // One layer: no partial plan is possible.
  PlanInputs single;
  single.requested_gpu_layers = 999;
  single.model = qwen_like();
  single.model->block_count = 1;
  single.model_bytes = 30'000'000'000;
  single.vram_mb = 8192;
  single.free_ram_mb = 8192;
  EXPECT_EQ(engine::plan_launch(single).n_gpu_layers, 0);
}

TEST(LaunchPlan, TheFallbackGivesTheVCacheInF16WithinTheOldCachesMemory) {
  const EngineLaunchPlan plan{std::nullopt, 20, 16384, 3, true, true, true};
  // The fallback keeps the layer split and the K type, sets a micro-batch of 128, and turns off
  // both the q8_0 V cache and flash attention. The context shrinks by 69,632 / 165,888, about
  // 0.42: 16,384 becomes 6,877, under the floor.
  const EngineLaunchPlan fallback = engine::fallback_plan(plan, std::nullopt);
  EXPECT_EQ(fallback, (EngineLaunchPlan{128, 20, 8192, 3, true, false, false})) << "6,877 tokens fit: the 8,192 floor";
  const EngineLaunchPlan big{std::nullopt, 999, 65536, 0, true, true, true};
  // 27,508 is rounded down to the grid: 26 × 1,024 = 26,624.
  EXPECT_EQ(engine::fallback_plan(big, std::nullopt).ctx_size, 26624u) << "69,632 × 65,536 / 165,888 = 27,508";
}

TEST(GpuLayers, TheRuleFollowsTheCardTheModelAndTheInstalledBuild) {
  install_fake_engine("linux-vulkan");
  const std::uint64_t gib = std::uint64_t{1} << 30;
  EXPECT_EQ(engine::engine_uses_gpu(8192, 4 * gib), 999);
  EXPECT_EQ(engine::engine_uses_gpu(6144, 8 * gib), 19);
  // A card just large enough gets a small offload of whole layers. With 200 MB less, the next case
  // falls to 0 instead of offering three layers.
  EXPECT_EQ(engine::engine_uses_gpu(2200, 4 * gib), 5);
  EXPECT_EQ(engine::engine_uses_gpu(2000, 4 * gib), 0) << "3.96 layers";
  EXPECT_EQ(engine::engine_uses_gpu(8192, 1'000'000), 0) << "under 1 MiB";
  EXPECT_EQ(engine::engine_uses_gpu(0, 4 * gib), 0);
  EXPECT_EQ(answer_of("ai_suggest_gpu_layers", {{"modelSizeBytes", 0}}), 0);
  EXPECT_NE(failure_of("ai_suggest_gpu_layers", {{"modelSizeBytes", -1}}), "");
  install_fake_engine("linux-cpu");
  EXPECT_EQ(engine::engine_uses_gpu(8192, 4 * gib), 0);
  // The CPU switch counts only while the CUDA runtime is missing.
  install_fake_engine("linux-cuda");
  engine::set_cpu_fallback();
  TempFolder empty;
  ScopedEnv no_libraries("LD_LIBRARY_PATH", empty.path().string());
  // The host may have the CUDA libraries in a search folder outside LD_LIBRARY_PATH, and then the
  // runtime is not incomplete. The check runs only where the precondition really holds.
  if (engine::cuda_runtime_state() == engine::CudaRuntimeState::Incomplete) {
    EXPECT_EQ(engine::engine_uses_gpu(8192, 4 * gib), 0);
  }
  // Completing the runtime beside the engine brings the GPU back although the CPU switch is still
  // set.
  for (auto name : engine::kCudaRuntimeLibraries) write_bytes(engine_folder() / name, "lib");
  EXPECT_EQ(engine::engine_uses_gpu(8192, 4 * gib), 999);
}

TEST(CommandLine, OptionsInOrderWithTheOptionalOnesOnlyWhenSet) {
  // The path with a space stays a single argument, and -1 layers is passed on unchanged. Without a
  // micro-batch size or expert layers, neither option appears.
  const auto args = engine::build_engine_args("/m/a b.gguf", 8787, engine::default_plan(-1, 8192));
  EXPECT_EQ(args, (std::vector<std::string>{"--model", "/m/a b.gguf", "--port", "8787", "--ctx-size", "8192",
                                            "--n-gpu-layers", "-1", "--cache-type-k", "q8_0", "--cache-type-v", "q8_0",
                                            "--flash-attn", "auto", "--ctx-checkpoints", "0", "--jinja"}));
  EngineLaunchPlan plan{128, 0, 16384, 4, true, false, false};
  const auto all = engine::build_engine_args("m.gguf", 8790, plan);
  // Index 11 is the value of --cache-type-v, so the comparison covers everything from there on,
  // including the place of the optional options before --jinja.
  EXPECT_EQ(std::vector<std::string>(all.begin() + 11, all.end()),
            (std::vector<std::string>{"f16", "--flash-attn", "off", "--ctx-checkpoints", "0", "--n-cpu-moe", "4",
                                      "--ubatch-size", "128", "--jinja"}));
}

TEST(EngineLog, FactsAndOffloadAreReadFromTheStartUpReport) {
  const auto facts = engine::parse_engine_log_info(
      "llama_context: n_ctx = 4096\n"
      "llama_kv_cache: size = 1024.00 MiB (8192 cells, 32 layers, 1/1 seqs), K (f16): 512.00 MiB, V (q8_0): 512 MiB\r\n"
      "llama_kv_cache: size = 1 MiB, K (q4_0): 1, V (q4_0): 1\n"
      "  llama_context: n_ctx = 8192  \n"
      "llama_context: flash_attn = auto\n"
      "llama_context: Flash Attention was auto, set to enabled\n");
  EXPECT_EQ(facts.n_ctx, 8192u) << "the last line wins";
  EXPECT_EQ(facts.cache_type_k, "f16") << "the first cache line wins";
  EXPECT_EQ(facts.cache_type_v, "q8_0");
  EXPECT_EQ(facts.flash_attention, true);
  EXPECT_EQ(engine::parse_engine_log_info("llama_context: n_ctx = lots").n_ctx, std::nullopt);
  EXPECT_EQ(engine::parse_engine_log_info("llama_context: flash_attn = on").flash_attention, true);
  EXPECT_EQ(engine::parse_engine_log_info("llama_context: flash_attn = off").flash_attention, false);
  EXPECT_EQ(engine::parse_engine_log_info("llama_context: flash_attn = auto").flash_attention, std::nullopt);
  // The word must stand alone: neither a longer word ending in it nor one followed by a colon
  // counts.
  EXPECT_EQ(engine::text_after_word("preoffloaded 5/5 layers to gpu", "offloaded"), std::nullopt);
  EXPECT_EQ(engine::text_after_word("offloaded: 5/5 layers to gpu", "offloaded"), std::nullopt);
  EXPECT_EQ(engine::text_after_word("x offloaded 5/5", "offloaded"), "5/5");
  // Empty parentheses yield an empty value, while a missing closing one yields no value at all.
  EXPECT_EQ(engine::paren_value_after("K (): 1", "K ("), "");
  EXPECT_EQ(engine::paren_value_after("K (f16", "K ("), std::nullopt);
  // At most 1 MiB of the log is read.
  TempFolder folder;
  // The n_ctx line lies wholly beyond the limit, so a reader without the cap would return a longer
  // text.
  write_bytes(folder.path() / "log", std::string(1'048'576, 'x') + "\nllama_context: n_ctx = 1\n");
  EXPECT_EQ(engine::read_engine_log(folder.path() / "log").size(), 1'048'576u);
  EXPECT_EQ(engine::read_engine_log(folder.path() / "absent"), "");
}

TEST(EngineFolder, TheVariantAndTheCudaRuntimeAreReadFromTheFolder) {
  TempFolder folder;
  const fs::path e = folder.path() / "bin";
  const fs::path path_dir = folder.path() / "cuda";
  fs::create_directories(path_dir);
  // Surrounding white space is trimmed and the case is kept. Blank text and bytes that aren't
  // valid UTF-8 give no variant.
  for (const auto& [text, variant] :
       std::vector<std::pair<std::string, std::optional<std::string>>>{{"linux-cuda\n", "linux-cuda"},
                                                                       {"  linux-vulkan ", "linux-vulkan"},
                                                                       {"LINUX-CUDA", "LINUX-CUDA"},
                                                                       {" \n\t", std::nullopt},
                                                                       {"", std::nullopt},
                                                                       {"\xff\xfe", std::nullopt}}) {
    write_bytes(e / ".variant", text);
    EXPECT_EQ(engine::read_variant(e), variant) << text;
  }
  using State = engine::CudaRuntimeState;
  write_bytes(e / ".variant", "linux-cuda\n");
  EXPECT_EQ(engine::cuda_runtime_state_in(e, {path_dir}), State::NotCuda) << "no server in the folder";
  write_bytes(e / "llama-server", "x");
  EXPECT_EQ(engine::cuda_runtime_state_in(e, {path_dir}), State::Incomplete) << "the first library decides";
  write_bytes(e / "libcudart.so.12", "x");
  write_bytes(e / "libcublasLt.so.12", "x");
  write_bytes(e / "libcublas.so.12", "");  // empty counts as missing
  EXPECT_EQ(engine::cuda_runtime_state_in(e, {path_dir}), State::Incomplete);
  write_bytes(path_dir / "libcublas.so.12", "lib");
  EXPECT_EQ(engine::cuda_runtime_state_in(e, {folder.path() / "elsewhere", path_dir}), State::FromPath);
  // This call still reports the folder itself as incomplete, even though the missing library was
  // just found through the path.
  EXPECT_TRUE(engine::cuda_runtime_incomplete(e));
  write_bytes(e / "libcublas.so.12", "lib");
  EXPECT_EQ(engine::cuda_runtime_state_in(e, {}), State::Complete);
  EXPECT_FALSE(engine::cuda_runtime_incomplete(e));
  // The variant alone decides here: the server and all three libraries are still in the folder.
  write_bytes(e / ".variant", "linux-vulkan");
  EXPECT_EQ(engine::cuda_runtime_state_in(e, {}), State::NotCuda);
  // The search folders: the absolute entries of LD_LIBRARY_PATH first.
  ScopedEnv libraries("LD_LIBRARY_PATH", "/a::relative:/b");
  const auto dirs = engine::library_search_dirs();
  ASSERT_GE(dirs.size(), 3u);
  EXPECT_EQ(dirs[0], "/a");
  EXPECT_EQ(dirs[1], "/b");
}

TEST(EngineFolder, StagingNamesProgressPercentAndBusyRetries) {
  EXPECT_EQ(engine::staging_paths("/d/com.morvantix.fcs/bin").staging, "/d/com.morvantix.fcs/bin.staging");
  // The trailing slash must go first, or the name would land inside the folder instead of beside
  // it. A root without a folder name falls back to "bin".
  EXPECT_EQ(engine::staging_paths("/d/com.morvantix.fcs/bin/").previous, "/d/com.morvantix.fcs/bin.previous");
  EXPECT_EQ(engine::staging_paths("/").staging, "/bin.staging");
  const std::uint64_t mib = 1 << 20;
  EXPECT_EQ(engine::download_percent(5 * mib, 10 * mib), 50);
  // 29 / 100 × 100 in floating point is slightly under 29 and is cut to 28. Multiplying first
  // would give 29.
  EXPECT_EQ(engine::download_percent(29, 100), 28) << "the quotient first";
  EXPECT_EQ(engine::download_percent(10, 10), 99);
  EXPECT_EQ(engine::download_percent(3 * mib, 1024 * mib), 0);
  EXPECT_EQ(engine::download_percent(50, 10), 99) << "a body longer than announced stays at 99";

  std::vector<std::chrono::milliseconds> waits;
  engine::FolderOps ops = engine::system_folder_ops();
  // The replaced sleep records the waits, so the test doesn't spend the 12.7 seconds they add up
  // to.
  ops.sleep = [&](std::chrono::milliseconds span) { waits.push_back(span); };
  int attempts = 0;
  const auto busy = engine::retry_while_busy(
      [&] {
        ++attempts;
        return std::make_error_code(std::errc::device_or_resource_busy);
      },
      ops);
  EXPECT_EQ(busy, std::errc::device_or_resource_busy);
  // Eight attempts have seven waits between them, each double the last. After the final failure
  // the error is returned without another wait.
  EXPECT_EQ(attempts, 8);
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{
                       std::chrono::milliseconds(100), std::chrono::milliseconds(200), std::chrono::milliseconds(400),
                       std::chrono::milliseconds(800), std::chrono::milliseconds(1600), std::chrono::milliseconds(3200),
                       std::chrono::milliseconds(6400)}));
  attempts = 0;
  waits.clear();
  EXPECT_EQ(engine::retry_while_busy(
                [&] {
                  ++attempts;
                  return std::make_error_code(std::errc::no_such_file_or_directory);
                },
                ops),
            std::errc::no_such_file_or_directory);
  EXPECT_EQ(attempts, 1) << "another failure is not retried";
  EXPECT_TRUE(waits.empty());

  auto first = engine::BusyGuard::take();
  ASSERT_TRUE(first);
  // While the first guard is held, a second take comes back empty and must not release the first
  // one, which the next line checks.
  EXPECT_FALSE(engine::BusyGuard::take());
  EXPECT_TRUE(engine::BusyGuard::taken());
  first.reset();
  EXPECT_FALSE(engine::BusyGuard::taken());
}

}  // namespace
}  // namespace morvantix::app::testing
