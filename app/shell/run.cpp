#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "app/ai/engine/engine_hooks.hpp"
#include "app/ai/engine/llama_server.hpp"
#include "app/ai/engine/process_guard.hpp"
#include "app/platform/app_paths.hpp"
#include "app/platform/browser_server.hpp"
#include "app/platform/gtk_window.hpp"
#include "app/platform/runtime.hpp"
#include "app/platform/stop_signals.hpp"
#include "app/shell/command_list.hpp"
#include "app/shell/startup.hpp"
#include "app/shell/updater_cleanup.hpp"

namespace morvantix::app {

namespace {

bool env_is(const char* name, std::string_view value) {
  const char* v = std::getenv(name);
  return v && std::string_view(v) == value;
}

bool display_present() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

// The server as the stop paths reach it: a stop signal and the page's exit stop it under this lock,
// and the server is destroyed only after the lock has been taken once more with the pointer
// cleared, so a stop still inside the server when it finishes serving is waited for.
class GuardedServer {
 public:
  explicit GuardedServer(platform::BrowserServer* server) : server_(server) {}
  void stop() {
    std::lock_guard lock(mutex_);
    if (server_) server_->stop();
  }
  void forget() {
    std::lock_guard lock(mutex_);
    server_ = nullptr;
  }

 private:
  std::mutex mutex_;
  platform::BrowserServer* server_;
};

int run_browser_mode(const platform::AppContext& context, const Dispatcher& dispatcher, platform::PluginRouter& plugins,
                     const PageGlobals& globals) {
  const auto port = platform::browser_port_from_environment();
  if (!port) {
    std::fprintf(stderr, "%s\n", port.error().c_str());
    return 1;
  }
  platform::BrowserServer server(context, dispatcher, plugins, globals, platform::make_token());
  const auto guarded = std::make_shared<GuardedServer>(&server);
  struct Forget {
    std::shared_ptr<GuardedServer> guarded;
    ~Forget() { guarded->forget(); }
  } const forget{guarded};
  platform::add_common_plugins(plugins, context, {[guarded] { guarded->stop(); }});
  if (auto bound = server.bind(*port); !bound) {
    std::fprintf(stderr, "%s\n", bound.error().c_str());
    return 1;
  }
  std::printf("Morvantix FCS is serving at %s\n", server.address().c_str());
  std::fflush(stdout);
  setup_hook();
  // SIGINT and SIGTERM stop the server; serving then ends and the program stops in order.
  const platform::StopSignalScope on_stop_signal([guarded] { guarded->stop(); });
  server.run();
  return 0;
}

// The runtime's work in hand gets as long to end at exit as the engine child.
constexpr auto kRuntimeStopLimit = std::chrono::seconds(5);

// At exit, after the server (or the window) has ended: the engine child, then the runtime's pools.
// True when work is still running past the limit.
bool exit_stop() {
  try {
    std::thread([] { bounded_engine_stop(); }).join();
  } catch (const std::system_error&) {
    std::fprintf(stderr, "failed to spawn thread\n");
    std::exit(101);
  }
  const auto stopped = platform::Runtime::stop_if_started(kRuntimeStopLimit);
  return stopped && !stopped->joined;
}

// The end of a process whose background work still runs: the exit handlers would free what that
// work reads (the model, the open files' events, the caches) under it. The program writes its files
// through descriptors of their own, unbuffered, so only the standard streams hold anything unwritten.
[[noreturn]] void end_leaving_work_running(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

// The program's path from start-up: after an update swapped its folder, /proc/self/exe names the
// old program, which is gone, while this path names the new one.
[[noreturn]] void restart_self() {
  std::string self = platform::program_path().string();
  if (!self.empty()) {
    char* argv[] = {self.data(), nullptr};
    execv(self.c_str(), argv);
  }
  std::fprintf(stderr, "WARNING: the program could not restart itself\n");
  std::exit(0);
}

}  // namespace

void run(const std::function<void(platform::AppContext&)>& adjust) {
  platform::install_stop_signals();
  (void)platform::program_path();
  set_engine_shutdown([] { ai::llama_server::shutdown(); });
  set_orphan_sweep([](const std::filesystem::path& engine_dir) { ai::process_guard::sweep_orphans(engine_dir); });
  const platform::AppContext context = build_context_on_large_stack([&adjust] {
    platform::AppContext built = platform::generate_context();
    if (adjust) adjust(built);
    return built;
  });
  const PageGlobals globals = prepare_page_globals();
  const Dispatcher dispatcher(build_command_table());
  platform::PluginRouter plugins;

  std::optional<int> status;
  if (!env_is("MORVANTIX_BROWSER", "1") && display_present()) {
    status = platform::run_window(context, dispatcher, plugins, globals, setup_hook);
    if (!status) std::fprintf(stderr, "WARNING: no display could be opened; serving the page in browser mode\n");
  }
  if (!status) status = run_browser_mode(context, dispatcher, plugins, globals);
  const bool work_left_running = exit_stop();
  if (platform::restart_requested()) restart_self();
  if (work_left_running) end_leaving_work_running(*status);
  std::exit(*status);
}

}  // namespace morvantix::app
