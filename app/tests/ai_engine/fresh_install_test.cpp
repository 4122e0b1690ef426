// A fresh install as a new user meets it, against local servers that answer as the engine's
// release API and release downloads and as the model hub's API and files: the builds offered come
// from the release's list, the engine is installed from its release archive (the stand-in engine
// packed as the project packs its Linux builds, its libraries behind their links), a catalogue model is downloaded at
// the commit the hub names, and the engine starts on it and answers a chat turn.

#include <gtest/gtest.h>

#include "app/ai/engine/download.hpp"
#include "app/ai/engine/model_manager.hpp"
#include "app/ai/providers/local.hpp"
#include "app/tests/ai_engine/engine_fixture.hpp"

namespace morvantix::app::testing {
namespace {

using namespace std::chrono_literals;
namespace models = ai::model_manager;

const std::string kCpu = "llama-b8233-bin-ubuntu-x64.tar.gz";
const std::string kVulkan = "llama-b8233-bin-ubuntu-vulkan-x64.tar.gz";

// The Linux build as the project's release workflow packs it, the stand-in server needing a
// library that it finds only through the version chain of links of the archive.
std::string release_archive() { return morvantix::testing::tar_gz_archive(release_build_entries()); }

class FreshInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    ai::download::set_stall_limit(5s);
    engine::set_preferred_port(free_port());
    engine::set_readiness_limits({10ms, 2000ms, 10000ms, 0ms});
  }
  void TearDown() override {
    engine::shutdown();
    engine::forget_release_list();
    engine::set_readiness_limits({});
    models::replace_catalogue(std::nullopt);
    ai::download::set_stall_limit(60s);
  }

  ProviderServer release;
  ProviderServer hub;
  ScopedEnv downloads{"MORVANTIX_ENGINE_DOWNLOAD_URL", release.origin()};
  ScopedEnv api{"MORVANTIX_ENGINE_RELEASES_API_URL", release.origin()};
  ScopedEnv models_origin{"MORVANTIX_MODEL_DOWNLOAD_URL", hub.origin()};
};

TEST_F(FreshInstall, TheEngineInstallsAndAnswersAChatTurnOnADownloadedModel) {
  const std::string archive = release_archive();
  const std::string vulkan = release_archive();
  release.reply_json("GET", kReleaseList,
                     release_listing({listed("llama-b8233-bin-macos-arm64.zip", "mac"), listed(kCpu, archive),
                                      listed(kVulkan, vulkan), listed("llama-b8233-bin-ubuntu-x64.zip", "older zip")}));
  release.reply("GET", kReleaseFolder + kCpu, ScriptedReply::file(archive));

  // The builds offered are those the release lists, by the names it lists them under.
  const auto variants = answer_of("ai_llama_server_variants", Json::object());
  ASSERT_EQ(variants.size(), 2u) << variants.dump();
  EXPECT_EQ(variants[0]["id"], "linux-cpu");
  EXPECT_EQ(variants[0]["download_url"], release.origin() + kReleaseFolder + kCpu) << "the tar.gz form before the zip";
  EXPECT_EQ(variants[1]["download_url"], release.origin() + kReleaseFolder + kVulkan);

  const auto installed = run_with_channel("ai_download_llama_server",
                                          {{"variantId", "linux-cpu"}, {"url", variants[0]["download_url"]}});
  ASSERT_TRUE(installed.answer) << installed.answer.error();
  EXPECT_EQ(listing(engine_folder()),
            (std::vector<std::string>{".variant", "libfakeggml.so", "libfakeggml.so.0", "libfakeggml.so.0.0.7",
                                      "libggml-base.so.0", "libggml-base.so.0.0.7", "llama-server"}));
  EXPECT_EQ(answer_of("ai_llama_server_status", Json::object())["managed"], true);

  // A catalogue model whose repository names its commit and states its file's digest.
  const std::string bytes = morvantix::testing::small_model("qwen2", "<|im_start|>{{ messages }}").bytes(1'500'000);
  models::CatalogueModel model;
  model.id = "tiny-q4";
  model.name = "Tiny";
  model.size_bytes = bytes.size();
  model.quantization = "Q4_K_M";
  model.download_url = hub.origin() + "/org/Tiny-GGUF/resolve/main/Tiny-Q4_K_M.gguf";
  model.license = "Apache-2.0";
  models::replace_catalogue(std::vector{model});
  publish_model(hub, "org/Tiny-GGUF", {{"Tiny-Q4_K_M.gguf", bytes}});
  const auto downloaded = run_with_channel("ai_download_model", {{"modelId", "tiny-q4"}});
  ASSERT_TRUE(downloaded.answer) << downloaded.answer.error();
  const auto listed_models = answer_of("ai_downloaded_models", Json::object());
  ASSERT_EQ(listed_models.size(), 1u);
  EXPECT_EQ(listed_models[0]["id"], "tiny-q4");

  ai::ProviderConfig config;
  config.provider_type = ai::ProviderType::Local;
  config.model = listed_models[0]["path"].get<std::string>();
  ai::ChatTurnRequest request;
  request.messages.push_back({ai::ChatRole::User, "hello"});
  const auto reply = ai::local::chat_with_tools(config, request);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->content, "served Tiny-Q4_K_M.gguf");
}

}  // namespace
}  // namespace morvantix::app::testing
