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
//
// One thread serves every connection without blocking: a connection waiting for its request
// costs a socket and a timer, not a thread, so idle or slow clients cannot hold up the others.
// Each request's header must arrive whole within a deadline; when the connections reach their
// limit, the one that has waited longest for its header makes room. Commands run on the runtime
// and answer when they finish; calls are handed to the dispatcher one at a time, on the serving
// thread, as the window hands them over on its event loop.

#include <chrono>
#include <cstddef>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app/platform/app_context.hpp"
#include "app/platform/dispatcher.hpp"
#include "app/platform/page_globals.hpp"
#include "app/platform/plugins.hpp"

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

struct BrowserLimits {
  // From the moment a connection is ready for a request until the blank line that ends its header.
  std::chrono::milliseconds header_deadline{10000};
  std::size_t max_header_bytes = 64 * 1024;
  // A request body that makes no progress for this long ends its connection.
  std::chrono::milliseconds body_stall{60000};
  std::size_t max_connections = 512;
  // Pages (tabs, by their client id) with no open event stream are forgotten after this long
  // without a request, and at most this many are kept (the least recently seen go first).
  std::chrono::milliseconds page_idle{std::chrono::minutes(10)};
  std::size_t max_pages = 64;
  std::chrono::milliseconds stream_keep_alive{15000};
};

class BrowserServer {
 public:
  BrowserServer(const AppContext& context, const app::Dispatcher& dispatcher, PluginRouter& plugins,
                const app::PageGlobals& globals, std::string token, BrowserLimits limits = {});
  ~BrowserServer();
  BrowserServer(const BrowserServer&) = delete;
  BrowserServer& operator=(const BrowserServer&) = delete;

  // Binds 127.0.0.1:{port} (0: a free port) and listens with the system's largest backlog; gives
  // the port bound. Connections made before run() wait in that backlog.
  std::expected<int, std::string> bind(int port);
  void run();                   // serves until stop()
  void stop();                  // from any thread
  std::string address() const;  // http://127.0.0.1:{port}/#token={token}
  int port() const { return port_; }

  // The page records kept now (for tests).
  std::size_t page_count();

  class BrowserPage;

 private:
  class Connection;
  struct StreamLink;
  struct Impl;

  std::shared_ptr<BrowserPage> page_for(const std::string& client_id);
  // A stream of the page opened (true) or closed: the page counts as seen then.
  void stream_attached(const std::shared_ptr<BrowserPage>& page, bool opened);
  void broadcast(const std::string& message);

  const AppContext& context_;
  const app::Dispatcher& dispatcher_;
  PluginRouter& plugins_;
  const app::PageGlobals& globals_;
  std::string token_;
  BrowserLimits limits_;
  int port_ = 0;
  std::mutex pages_mutex_;
  std::map<std::string, std::shared_ptr<BrowserPage>> pages_;
  int event_subscription_ = 0;
  std::unique_ptr<Impl> impl_;
};

}  // namespace morvantix::platform
