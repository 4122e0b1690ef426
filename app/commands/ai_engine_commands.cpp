// The commands of the local engine: install, repair, remove, the CPU switch, the status reports,
// the builds on offer and the GPU-layer suggestion.

#include "app/ai/engine/llama_server.hpp"
#include "app/ai/engine/system.hpp"
#include "app/commands/command_groups.hpp"
#include "app/platform/channel.hpp"

namespace morvantix::app {

namespace {

namespace engine = ai::llama_server;

}  // namespace

// Each handler is a thin adapter without captures: it reads its arguments, calls the engine and
// turns the outcome into a command answer. Handlers that read nothing from the call release its
// message first; the others must not do so before their arguments and channel are taken.
void register_ai_engine_commands(CommandTable& table) {
  table.add_async("ai_download_llama_server", [](Call& call) -> CommandResult {
    // The url may be absent and is passed on as an optional, while variantId is required.
    const auto url = call.optional_arg<std::string>("url");
    const auto variant = call.arg<std::string>("variantId");
    const Channel progress = call.channel("onProgress");
    return command_result(engine::install_engine(url, variant, channel_sink(progress)));
  });
  table.add_async("ai_repair_llama_server_runtime", [](Call& call) -> CommandResult {
    const Channel progress = call.channel("onProgress");
    return command_result(engine::repair_cuda_runtime(channel_sink(progress)));
  });
  table.add_async("ai_remove_llama_server", [](Call& call) -> CommandResult {
    call.release_message();
    return command_result(engine::remove_engine());
  });
  table.add_async("ai_llama_server_run_on_cpu", [](Call& call) -> CommandResult {
    call.release_message();
    engine::run_on_cpu();
    // The switch reports no outcome, so the answer is simply null.
    return nullptr;
  });
  table.add_async("ai_llama_server_status", [](Call& call) -> CommandResult {
    call.release_message();
    return engine::install_status_json();
  });
  table.add_async("ai_llama_server_runtime_status", [](Call& call) -> CommandResult {
    call.release_message();
    return engine::runtime_status_json();
  });
  table.add_async("ai_llama_server_variants", [](Call& call) -> CommandResult {
    call.release_message();
    // The builds on offer depend here on one fact about the machine, whether the probe finds an
    // Nvidia GPU.
    const bool nvidia = ai::system::probe_gpus().has_vendor(ai::system::GpuVendor::Nvidia);
    return engine::variants_json(engine::offered_variants(nvidia));
  });
  table.add_async("ai_suggest_gpu_layers", [](Call& call) -> CommandResult {
    const auto bytes = call.arg<std::uint64_t>("modelSizeBytes");
    // No layer count is worked out here: the answer is what engine_uses_gpu returns. It weighs the
    // largest single card, not the sum of several. The units differ, megabytes first and bytes
    // second, so the arguments must not be swapped.
    return engine::engine_uses_gpu(ai::system::probe_gpus().largest_vram_mb(), bytes);
  });
}

}  // namespace morvantix::app
