// Probes for the end-to-end tests of the page bridge (registered only with MORVANTIX_TEST=1):
// a channel that carries numbered messages, and an event.

#include "app/commands/command_groups.hpp"
#include "app/platform/channel.hpp"
#include "app/platform/events.hpp"

namespace morvantix::app {

namespace {

// {count, onMessage}: sends {"seq": 0..count-1} on the channel, emits "e2e-probe" with
// {"count": count}, and answers {"sent": count}.
CommandResult e2e_channel_probe(Call& call) {
  const auto count = call.arg<std::uint32_t>("count");
  const Channel channel = call.channel("onMessage");
  for (std::uint32_t i = 0; i < count && i < 10000; ++i) channel.send({{"seq", i}});
  platform::emit_event("e2e-probe", {{"count", count}});
  return OrderedJson{{"sent", count}};
}

}  // namespace

void register_test_probe_commands(CommandTable& table) { table.add_async("e2e_channel_probe", e2e_channel_probe); }

}  // namespace morvantix::app
