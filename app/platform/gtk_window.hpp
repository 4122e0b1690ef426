#pragma once
// The desktop window: GTK 3 with a WebKitGTK view of the embedded page.

#include <optional>

#include "app/platform/app_context.hpp"
#include "app/platform/dispatcher.hpp"
#include "app/platform/page_globals.hpp"
#include "app/platform/plugins.hpp"

namespace morvantix::platform {

// Opens the window "main", runs `on_ready` once it exists, and runs the event loop until the
// window is closed. None when no display can be opened.
std::optional<int> run_window(const AppContext& context, const app::Dispatcher& dispatcher, PluginRouter& plugins,
                              const app::PageGlobals& globals, const std::function<void()>& on_ready);

}  // namespace morvantix::platform
