#pragma once
// Browser mode: the page, its commands, channels and events over HTTP on 127.0.0.1 only.
//
//   GET  /...                     the embedded page (with the content security policy)
//   GET  /__morvantix/globals     the page globals as JSON             (token)
//   GET  /__morvantix/events      server-sent events: events, channels (token)
//   POST /__morvantix/dialog/list one folder's entries for the page's file dialog (token)
//   POST /ipc/{command}           one call: 200 with the JSON answer, 400 with the message (token)
//
// "token" means the header "Authorization: Bearer {token}" with the per-launch token. Every
// request must name this server in Host (and in Origin when it has one); a refused request gets
// 403 and runs nothing.

#include <atomic>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app/platform/app_context.hpp"
#include "app/platform/plugins.hpp"
#include "app/shell/dispatcher.hpp"
#include "app/shell/page_globals.hpp"

namespace httplib {
class Server;
}

namespace morvantix::platform {

inline constexpr int kDefaultBrowserPort = 5190;

// 256 random bits from the system's generator, as 64 lowercase hex digits.
std::string make_token();
bool tokens_equal(std::string_view a, std::string_view b);  // constant time
// Host is "127.0.0.1:{port}" or "localhost:{port}"; Origin, when present, the same with "http://".
bool host_allowed(std::string_view host, int port);
bool origin_allowed(std::string_view origin, int port);

// MORVANTIX_PORT (0 picks a free port), else 5190; the failure names the bad value.
std::expected<int, std::string> browser_port_from_environment();

class BrowserServer {
 public:
  BrowserServer(const AppContext& context, const app::Dispatcher& dispatcher, PluginRouter& plugins,
                const app::PageGlobals& globals, std::string token);
  ~BrowserServer();

  // Binds 127.0.0.1:{port} (0: a free port); gives the port bound.
  std::expected<int, std::string> bind(int port);
  void run();   // serves until stop()
  void stop();  // from any thread
  std::string address() const;  // http://127.0.0.1:{port}/#token={token}
  int port() const { return port_; }

  class BrowserPage;

 private:
  void add_routes();
  std::shared_ptr<BrowserPage> page_for(const std::string& client_id);
  void broadcast(const std::string& message);

  const AppContext& context_;
  const app::Dispatcher& dispatcher_;
  PluginRouter& plugins_;
  const app::PageGlobals& globals_;
  std::string token_;
  int port_ = 0;
  std::unique_ptr<httplib::Server> server_;
  std::atomic<bool> stopping_{false};
  std::mutex delivery_mutex_;  // calls are delivered one at a time, like the window's event loop
  std::mutex pages_mutex_;
  std::map<std::string, std::shared_ptr<BrowserPage>> pages_;
  int event_subscription_ = 0;
};

}  // namespace morvantix::platform
