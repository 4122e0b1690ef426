#pragma once
// The registration functions of the command groups (see groups.def).

#include "app/platform/dispatcher.hpp"

namespace morvantix::app {

#define MORVANTIX_COMMAND_GROUP(name) void register_##name##_commands(CommandTable& table);
#include "app/commands/groups.def"
#undef MORVANTIX_COMMAND_GROUP

// Commands that exist only for the end-to-end tests; registered when MORVANTIX_TEST=1.
void register_test_probe_commands(CommandTable& table);

}  // namespace morvantix::app
