#pragma once
// Start-up: builds the application context on a thread with an 8 MiB stack, prepares the page
// globals, builds the command table, and hands the main thread to the window's event loop (or,
// without a display or with MORVANTIX_BROWSER=1, to the browser-mode server) until exit.

#include <functional>

#include "app/platform/app_context.hpp"

namespace morvantix::app {

// Runs `build` on a new thread with an 8 MiB stack and waits for it. When the thread cannot be
// created the program stops with "unable to create thread with 8MiB stack"; when `build` throws,
// with a line saying the generated application context failed; both with status 101.
platform::AppContext build_context_on_large_stack(const std::function<platform::AppContext()>& build);

// `adjust`, when given, changes the built context before anything uses it (a test build of the
// program gives its updater another key that way).
[[noreturn]] void run(const std::function<void(platform::AppContext&)>& adjust = {});

}  // namespace morvantix::app
