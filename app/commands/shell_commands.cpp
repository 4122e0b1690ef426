// The shell's own commands: the interface-language state and the preparation for an update.

#include <fmt/format.h>

#include "app/ai/engine/engine_hooks.hpp"
#include "app/commands/command_groups.hpp"
#include "app/platform/app_paths.hpp"
#include "app/platform/language_state.hpp"

namespace morvantix::app {

namespace {

CommandResult save_language_state(Call& call) {
  const auto state = call.arg<LanguageState>("state");
  const auto dir = platform::app_data_dir();
  if (!dir) return std::unexpected(fmt::format("Could not determine app data directory: {}", dir.error()));
  if (auto stored = store_language_state(*dir, state); !stored) return std::unexpected(stored.error());
  return nullptr;
}

CommandResult prepare_for_update(Call& call) {
  call.release_message();
  bounded_engine_stop();
  return nullptr;
}

}  // namespace

void register_shell_commands(CommandTable& table) {
  table.add_sync("save_language_state", save_language_state);
  table.add_async("prepare_for_update", prepare_for_update);
}

}  // namespace morvantix::app
