// The commands of the local models and Ollama: download, cancel and delete a model, the models
// folder's listing, and the Ollama service's status, models, start and pull.

#include "app/ai/engine/model_manager.hpp"
#include "app/ai/providers/local.hpp"
#include "app/commands/command_groups.hpp"
#include "app/platform/channel.hpp"

namespace morvantix::app {

namespace {

namespace models = ai::model_manager;

}  // namespace

void register_local_models_commands(CommandTable& table) {
  table.add_exchange("ai_download_model", [](Call& call) -> CommandResult {
    const auto id = call.arg<std::string>("modelId");
    const Channel progress = call.channel("onProgress");
    return command_result(models::download_model(id, channel_sink(progress)));
  });
  table.add_async("ai_cancel_download", [](Call& call) -> CommandResult {
    call.release_message();
    models::cancel_downloads();
    return nullptr;
  });
  table.add_async("ai_delete_model", [](Call& call) -> CommandResult {
    return command_result(models::delete_model(call.arg<std::string>("modelId")));
  });
  table.add_async("ai_downloaded_models", [](Call& call) -> CommandResult {
    call.release_message();
    auto listed = models::list_downloaded_models();
    if (!listed) return std::unexpected(std::move(listed.error()));
    return models::downloaded_models_json(*listed);
  });
  table.add_async("ai_list_local_models", [](Call& call) -> CommandResult {
    call.release_message();
    return command_result(ai::local::list_local_models());
  });
  table.add_async("ai_ollama_status", [](Call& call) -> CommandResult {
    call.release_message();
    return command_result(ai::local::ollama_status());
  });
  table.add_async("ai_ollama_ensure_running", [](Call& call) -> CommandResult {
    call.release_message();
    return command_result(ai::local::ensure_ollama_service());
  });
  table.add_exchange("ai_ollama_pull_model", [](Call& call) -> CommandResult {
    return command_result(ai::local::pull_ollama_model(call.arg<std::string>("modelName")));
  });
}

}  // namespace morvantix::app
