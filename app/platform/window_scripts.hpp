#pragma once
// The scripts the window runs in every page before the page's own: the page globals, the bridge
// road (a script message handler with reply), and the dialog and link shims.

#include <string>
#include <string_view>

namespace morvantix::platform {

inline constexpr std::string_view kMessageHandlerName = "morvantix";

// The page globals script first, then the bridge and the shims.
std::string window_init_script(std::string_view page_globals_script);

// The script that hands one host message (an event or a channel envelope) to the page.
std::string deliver_script(std::string_view message_json);

}  // namespace morvantix::platform
