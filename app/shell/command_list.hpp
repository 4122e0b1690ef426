#pragma once
// The program's command table, and the names of all of its commands by owning area.

#include <span>
#include <string_view>

#include "app/platform/dispatcher.hpp"

namespace morvantix::app {

// Every command group that is built (commands/groups.def), plus the test probes when the
// environment has MORVANTIX_TEST=1.
CommandTable build_command_table();

struct KnownCommand {
  std::string_view name;
  std::string_view owner;  // the area that builds it
  CommandMode mode;
};

// The full list of the program's commands (108). A registered command must be one of them.
std::span<const KnownCommand> known_commands();

}  // namespace morvantix::app
