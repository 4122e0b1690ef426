// The Ollama service (status, models with their tool support, start, pull) with the stand-in
// Ollama built by the tests, and the machine probe with stand-in nvidia-smi and vulkaninfo tools.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <thread>

#include "app/ai/engine/system.hpp"
#include "app/ai/providers/local.hpp"
#include "app/ai/settings/settings.hpp"
#include "app/tests/ai_engine/engine_fixture.hpp"

namespace morvantix::app::testing {
namespace {

using namespace std::chrono_literals;
namespace sys = ai::system;

void configure_local(std::optional<std::string> endpoint, std::optional<std::string> model) {
  ASSERT_TRUE(ai::with_ai_settings([&](ai::AiSettings& settings) {
    auto* local = settings.first_of(ai::ProviderType::Local);
    local->endpoint = endpoint;
    local->model = model;
  }));
}

// A tool in a PATH folder of the test's own: a shell script printing `output`.
void write_tool(const fs::path& folder, const std::string& name, const std::string& script) {
  write_bytes(folder / name, "#!/bin/sh\n" + script + "\n");
  ::chmod((folder / name).c_str(), 0755);
}

bool ollama_in_known_folder() {
  for (const char* known : {"/usr/local/bin/ollama", "/usr/bin/ollama", "/snap/bin/ollama"}) {
    if (fs::exists(known)) return true;
  }
  return false;
}

class OllamaService : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ollama_in_known_folder()) GTEST_SKIP() << "an installed Ollama would answer in place of the stand-in";
    fs::create_symlink(MORVANTIX_FAKE_OLLAMA, tools.path() / "ollama");
  }
  void TearDown() override {
    const auto pid = std::atoi(read_file(pidfile).c_str());
    if (pid > 0) ::kill(pid, SIGKILL);  // the service outlives the command that started it
  }
  TempFolder tools;
  ScopedEnv path{"PATH", tools.path().string() + ":/usr/bin:/bin"};
  std::uint16_t port = [] {
    ProviderServer probe;  // a port that was free a moment ago
    return static_cast<std::uint16_t>(probe.port());
  }();
  std::string endpoint = "http://127.0.0.1:" + std::to_string(port);
  fs::path pidfile = tools.path() / "ollama.pid";
  ScopedEnv host{"OLLAMA_HOST", "127.0.0.1:" + std::to_string(port)};
  ScopedEnv pid{"FAKE_OLLAMA_PIDFILE", pidfile.string()};
  ScopedEnv listed{"FAKE_OLLAMA_MODELS", "qwen2.5:14b=completion+tools,llama3=completion,mystery"};
  ScopedEnv slow_start{"FAKE_OLLAMA_START_MS", "300"};
};

TEST_F(OllamaService, IsStartedWhenInstalledAndReportsItsModelsWithTheirTools) {
  configure_local(endpoint, "qwen2.5:14b");
  const auto before = answer_of("ai_ollama_status", Json::object());
  EXPECT_EQ(before, (OrderedJson{{"installed", true},
                                 {"running", false},
                                 {"models", OrderedJson::array()},
                                 {"model_ready", false},
                                 {"configured_model", "qwen2.5:14b"}}));
  EXPECT_EQ(answer_of("ai_ollama_ensure_running", Json::object()), "Ollama started successfully");
  EXPECT_EQ(answer_of("ai_ollama_ensure_running", Json::object()), "Ollama is already running");

  const OrderedJson models = OrderedJson::array({{{"name", "qwen2.5:14b"}, {"tools", "yes"}},
                                                 {{"name", "llama3"}, {"tools", "no"}},
                                                 {{"name", "mystery"}, {"tools", "unknown"}}});
  const auto status = answer_of("ai_ollama_status", Json::object());
  EXPECT_EQ(status, (OrderedJson{{"installed", true},
                                 {"running", true},
                                 {"models", models},
                                 {"model_ready", true},
                                 {"configured_model", "qwen2.5:14b"}}));
  EXPECT_EQ(answer_of("ai_list_local_models", Json::object()), models);
  configure_local(endpoint, "qwen2.5");  // without its tag: not the listed model
  EXPECT_EQ(answer_of("ai_ollama_status", Json::object())["model_ready"], false);

  EXPECT_EQ(answer_of("ai_ollama_pull_model", {{"modelName", "phi3:mini"}}), "Model 'phi3:mini' is ready");
  EXPECT_EQ(failure_of("ai_ollama_pull_model", {{"modelName", ""}}),
            R"(Ollama pull error (400 Bad Request): {"error":"invalid model name"})");
}

TEST_F(OllamaService, WithoutOllamaNothingIsStartedAndNothingIsPulled) {
  ScopedEnv nowhere("PATH", "/nonexistent");
  configure_local(endpoint, "m");
  const std::string missing =
      "Ollama is not installed. Download it from https://ollama.com/download and install it, then try again.";
  EXPECT_EQ(failure_of("ai_ollama_ensure_running", Json::object()), missing);
  EXPECT_EQ(failure_of("ai_ollama_pull_model", {{"modelName", "m"}}), missing);
  EXPECT_EQ(answer_of("ai_ollama_status", Json::object())["installed"], false);
  EXPECT_TRUE(failure_of("ai_list_local_models", Json::object()).starts_with("Failed to connect to Ollama: "));
  // No local configuration at all: refused before anything is sent.
  ASSERT_TRUE(ai::with_ai_settings([](ai::AiSettings& settings) {
    std::erase_if(settings.providers,
                  [](const ai::ProviderConfig& c) { return c.provider_type == ai::ProviderType::Local; });
  }));
  for (const char* command : {"ai_ollama_status", "ai_list_local_models", "ai_ollama_ensure_running"}) {
    EXPECT_EQ(failure_of(command, Json::object()), "Local provider not configured") << command;
  }
}

TEST(OllamaListing, TheModelListIsReadStrictlyWhateverItsStatus) {
  const auto listing_of = [](ScriptedReply tags) {
    ProviderServer service;
    service.reply("GET", "/api/tags", std::move(tags));
    service.reply_json("POST", "/api/show", Json::parse(R"({"capabilities": null})"));
    ai::ProviderConfig config;
    config.provider_type = ai::ProviderType::Local;
    config.endpoint = service.origin();
    return ai::local::list_ollama_models(*ai::local::ollama_client_from_config(config));
  };
  auto accepted = listing_of(ScriptedReply::json(Json::parse(R"({"models": [{"name": "a", "size": 3}]})"), 500));
  ASSERT_TRUE(accepted) << accepted.error();
  EXPECT_EQ(accepted->size(), 1u);
  EXPECT_EQ((*accepted)[0].tools, ai::local::ToolSupport::Unknown);
  for (const char* body : {R"({"error": "not found"})", R"({"models": [{"size": 1}]})", R"({"models": {}})",
                           R"({"models": [], "models": []})", R"({"models": []} trailing)"}) {
    auto refused = listing_of(ScriptedReply::text(body, 404, "application/json"));
    ASSERT_FALSE(refused) << body;
    EXPECT_TRUE(refused.error().starts_with("Failed to parse Ollama response: ")) << refused.error();
  }
  EXPECT_TRUE(listing_of(ScriptedReply::json(Json::parse(R"({"models": []})")))->empty());
}

// ---- the machine probe ----

TEST(MachineProbe, NvidiaAndVulkanReportsAreRead) {
  const auto card = sys::parse_nvidia_smi("NVIDIA GeForce RTX 4090, 24564\nOther, 8000\n");
  ASSERT_TRUE(card);
  EXPECT_EQ(card->name, "NVIDIA GeForce RTX 4090");
  EXPECT_EQ(card->vram_mb, 24564u);
  EXPECT_EQ(card->compute_api, (std::vector<std::string>{"cuda", "vulkan"}));
  EXPECT_EQ(sys::parse_nvidia_smi("Card, [N/A]")->vram_known, false);
  EXPECT_EQ(sys::parse_nvidia_smi("Card, +512")->vram_mb, 512u);
  EXPECT_FALSE(sys::parse_nvidia_smi(""));
  EXPECT_FALSE(sys::parse_nvidia_smi("no comma"));

  const std::string report =
      "VULKANINFO\nGPU0:\n  vendorID = 0x8086\n  deviceName = Intel UHD\n  deviceType = PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU\n"
      "  memoryHeaps[0]:\n    size = 2147483648 (0x80000000) (2.00 GiB)\n    flags:\n      MEMORY_HEAP_DEVICE_LOCAL_BIT\n"
      "GPU1:\n  vendorID = 0x1002\n  deviceName = Radeon RX\n  deviceType = PHYSICAL_DEVICE_TYPE_DISCRETE_GPU\n"
      "  memoryHeaps[0]:\n    size = 0x100000000\n    flags:\n      MEMORY_HEAP_DEVICE_LOCAL_BIT\n"
      "  memoryHeaps[1]:\n    size = 4294967296\n      MEMORY_HEAP_DEVICE_LOCAL_BIT\n  memoryTypes: count = 2\n"
      "GPU2:\n  deviceName = llvmpipe\n  deviceType = PHYSICAL_DEVICE_TYPE_CPU\n";
  const auto devices = sys::parse_vulkaninfo(report);
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].device_local_mb, 2048u);
  EXPECT_EQ(devices[1].device_local_mb, 8192u) << "two device-local heaps are added";
  const auto chosen = sys::pick_vulkan_gpu(devices);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->name, "Radeon RX");
  EXPECT_EQ(chosen->vendor, sys::GpuVendor::Amd);
  EXPECT_EQ(chosen->vram_mb, 8192u);
  const auto integrated = sys::pick_vulkan_gpu({devices[0]});
  ASSERT_TRUE(integrated);
  EXPECT_FALSE(integrated->vram_known) << "an integrated card's memory is not known";
  EXPECT_FALSE(sys::pick_vulkan_gpu({devices[2]})) << "a software renderer is never chosen";
  EXPECT_EQ(
      sys::pick_vulkan_gpu(sys::parse_vulkaninfo("GPU0:\ndeviceType = PHYSICAL_DEVICE_TYPE_DISCRETE_GPU\n"))->name,
      "Unknown GPU");

  using sys::ModelTier;
  const struct {
    std::uint64_t vram, ram;
    ModelTier tier;
  } tiers[] = {{49140, 0, ModelTier::Large},    {24564, 0, ModelTier::Medium},  {4000, 0, ModelTier::Small},
               {3999, 16000, ModelTier::Small}, {3999, 15999, ModelTier::Tiny}, {0, 64000, ModelTier::Medium}};
  for (const auto& t : tiers) EXPECT_EQ(sys::recommended_tier(t.vram, t.ram), t.tier) << t.vram << " " << t.ram;
}

TEST(MachineProbe, TheToolsOnPathDecideTheCardsAndTheBuildsOffered) {
  TempFolder tools;
  ScopedEnv path("PATH", tools.path().string());
  // The release lists every Linux build, the CUDA one with its runtime.
  ProviderServer release;
  ScopedEnv api("MORVANTIX_ENGINE_RELEASES_API_URL", release.origin());
  const auto asset = [](const std::string& name, std::uint64_t mb) {
    return ListedAsset{name, mb << 20, "sha256:" + std::string(64, 'a')};
  };
  release.reply_json(
      "GET", kReleaseList,
      release_listing({asset("llama-b8233-bin-ubuntu-x64.zip", 32), asset("llama-b8233-bin-ubuntu-vulkan-x64.zip", 48),
                       asset("llama-b8233-bin-ubuntu-cuda-12.4-x64.zip", 584),
                       asset("cudart-llama-bin-ubuntu-cuda-12.4-x64.zip", 373)}));
  sys::forget_vulkan_probe();
  // No tool: no card, two builds.
  EXPECT_TRUE(sys::probe_gpus().gpus.empty());
  const auto plain = answer_of("ai_llama_server_variants", Json::object());
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0]["id"], "linux-cpu");
  EXPECT_EQ(plain[1]["id"], "linux-vulkan");
  EXPECT_TRUE(plain.dump().starts_with(R"([{"id":)"));
  EXPECT_EQ(keys(plain[0]),
            (std::vector<std::string>{"id", "name", "description", "download_url", "size_mb", "gpu_support"}));
  EXPECT_TRUE(plain[0]["download_url"].get<std::string>().ends_with("/b8233/llama-b8233-bin-ubuntu-x64.zip"));
  EXPECT_EQ(plain[0]["gpu_support"], "none");

  // An AMD card through vulkaninfo, found once per process.
  write_tool(
      tools.path(), "vulkaninfo",
      "printf 'GPU0:\\n deviceName = Radeon\\n vendorID = 0x1002\\n deviceType = PHYSICAL_DEVICE_TYPE_DISCRETE_GPU\\n'");
  sys::forget_vulkan_probe();
  EXPECT_EQ(sys::probe_gpus().gpus.at(0).vendor, sys::GpuVendor::Amd);
  EXPECT_EQ(answer_of("ai_llama_server_variants", Json::object()).size(), 2u);

  // An NVIDIA card (even with its memory unknown) adds the CUDA build, last.
  write_tool(tools.path(), "nvidia-smi", "echo 'NVIDIA RTX A2000, [N/A]'");
  const auto info = sys::probe_gpus();
  ASSERT_EQ(info.gpus.size(), 1u);
  EXPECT_EQ(info.gpus[0].vendor, sys::GpuVendor::Nvidia);
  const auto offered = answer_of("ai_llama_server_variants", Json::object());
  ASSERT_EQ(offered.size(), 3u);
  EXPECT_EQ(offered[2]["id"], "linux-cuda");
  EXPECT_EQ(offered[2]["size_mb"], 584);
  {
    // Without the release's list the answer is still the builds this program installs, under the
    // release's names and the sizes pinned for them; no CUDA build, whose runtime only the list
    // names, even with the NVIDIA card.
    ScopedEnv unreachable("MORVANTIX_ENGINE_RELEASES_API_URL", "http://127.0.0.1:1");
    engine::forget_release_list();
    const auto unlisted = answer_of("ai_llama_server_variants", Json::object());
    ASSERT_EQ(unlisted.size(), 2u) << unlisted.dump();
    const struct {
      const char* id;
      const char* archive;
      std::uint64_t size_mb;
      const char* gpu_support;
    } pinned[] = {{"linux-cpu", "/b8233/llama-b8233-bin-ubuntu-x64.tar.gz", 32, "none"},
                  {"linux-vulkan", "/b8233/llama-b8233-bin-ubuntu-vulkan-x64.tar.gz", 48, "vulkan"}};
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(unlisted[i]["id"], pinned[i].id);
      EXPECT_TRUE(unlisted[i]["download_url"].get<std::string>().ends_with(pinned[i].archive)) << unlisted[i].dump();
      EXPECT_EQ(unlisted[i]["size_mb"], pinned[i].size_mb);
      EXPECT_EQ(unlisted[i]["gpu_support"], pinned[i].gpu_support);
    }
  }
  const auto json = sys::system_info_json(info);
  EXPECT_EQ(keys(json), (std::vector<std::string>{"cpu_cores", "total_ram_mb", "available_ram_mb", "gpus",
                                                  "recommended_tier", "os", "arch"}));
  EXPECT_EQ(json["os"], "linux");

  // A tool that hangs is ended at its limit; a failing one gives nothing.
  write_tool(tools.path(), "hangs", "exec /bin/sleep 30");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(sys::run_with_timeout((tools.path() / "hangs").string(), {}, std::chrono::seconds(1)));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  write_tool(tools.path(), "fails", "echo partial; exit 3");
  EXPECT_EQ(sys::run_with_timeout((tools.path() / "fails").string(), {}, std::chrono::seconds(5)),
            (std::pair<int, std::string>{3, "partial\n"}));
  sys::forget_vulkan_probe();
}

}  // namespace
}  // namespace morvantix::app::testing
