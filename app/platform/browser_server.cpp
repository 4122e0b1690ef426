#include "app/platform/browser_server.hpp"

#include <sys/random.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <future>

#include <fmt/format.h>
#include <httplib.h>

#include "app/platform/bridge.hpp"
#include "app/platform/events.hpp"
#include "core/common/error.hpp"
#include "core/common/numbers.hpp"

namespace morvantix::platform {

using json::Json;
using json::OrderedJson;

namespace {

constexpr std::size_t kMaxQueuedMessages = 10000;
constexpr auto kKeepAlive = std::chrono::seconds(15);

bool bearer_matches(const httplib::Request& req, std::string_view token) {
  const std::string header = req.get_header_value("Authorization");
  constexpr std::string_view kBearer = "Bearer ";
  return std::string_view(header).starts_with(kBearer) && tokens_equal(std::string_view(header).substr(kBearer.size()), token);
}

void send_text(httplib::Response& res, int status, std::string_view text) {
  res.status = status;
  res.set_content(std::string(text), "text/plain; charset=utf-8");
}

OrderedJson list_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) throw std::runtime_error(fmt::format("Could not list {}: {}", folder.string(), os_error_text(ec)));
  std::vector<std::pair<bool, std::string>> entries;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    entries.emplace_back(it->is_directory(type_ec), it->path().filename().string());
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first : a.second < b.second;
  });
  OrderedJson out;
  out["path"] = folder.string();
  out["parent"] = folder.has_parent_path() && folder.parent_path() != folder ? OrderedJson(folder.parent_path().string())
                                                                               : OrderedJson();
  out["entries"] = OrderedJson::array();
  for (const auto& [directory, name] : entries) out["entries"].push_back({{"name", name}, {"directory", directory}});
  return out;
}

}  // namespace

// ---- security helpers ----

std::string make_token() {
  unsigned char bytes[32];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("the system's random generator is unavailable");
    }
    filled += static_cast<std::size_t>(n);
  }
  std::string out;
  for (unsigned char b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

bool tokens_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

bool host_allowed(std::string_view host, int port) {
  return host == fmt::format("127.0.0.1:{}", port) || host == fmt::format("localhost:{}", port);
}

bool origin_allowed(std::string_view origin, int port) {
  return origin == fmt::format("http://127.0.0.1:{}", port) || origin == fmt::format("http://localhost:{}", port);
}

std::expected<int, std::string> browser_port_from_environment() {
  const char* text = std::getenv("MORVANTIX_PORT");
  if (!text || !*text) return kDefaultBrowserPort;
  const auto port = numbers::parse_u16(text);
  if (!port) return std::unexpected(fmt::format("MORVANTIX_PORT must be a port number from 0 to 65535, not \"{}\".", text));
  return static_cast<int>(*port);
}

// ---- one page (browser tab) with its stream of events and channel messages ----

class BrowserServer::BrowserPage : public app::Page {
 public:
  void deliver_channel(const OrderedJson& envelope) override {
    OrderedJson message = envelope;
    message["kind"] = "channel";
    push(wire_text(message));
  }

  void push(std::string message) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(message));
      if (queue_.size() > kMaxQueuedMessages) queue_.pop_front();
    }
    ready_.notify_all();
  }

  // The next batch as server-sent events, or a keep-alive comment after a quiet while.
  std::string next_chunk(const std::atomic<bool>& stopping) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, kKeepAlive, [&] { return !queue_.empty() || stopping || woken_; });
    woken_ = false;
    if (queue_.empty()) return ": keep-alive\n\n";
    std::string chunk;
    while (!queue_.empty()) {
      chunk += "data: " + queue_.front() + "\n\n";
      queue_.pop_front();
    }
    return chunk;
  }

  void wake() {
    {
      std::lock_guard lock(mutex_);
      woken_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> queue_;
  bool woken_ = false;
};

// ---- the server ----

BrowserServer::BrowserServer(const AppContext& context, const app::Dispatcher& dispatcher, PluginRouter& plugins,
                             const app::PageGlobals& globals, std::string token)
    : context_(context),
      dispatcher_(dispatcher),
      plugins_(plugins),
      globals_(globals),
      token_(std::move(token)),
      server_(std::make_unique<httplib::Server>()) {
  server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
  add_routes();
  event_subscription_ = EventHub::get().subscribe([this](std::string_view event, const OrderedJson& payload) {
    OrderedJson message;
    message["kind"] = "event";
    message["event"] = event;
    message["payload"] = payload;
    broadcast(wire_text(message));
  });
}

BrowserServer::~BrowserServer() {
  EventHub::get().unsubscribe(event_subscription_);
  stop();
}

std::expected<int, std::string> BrowserServer::bind(int port) {
  if (port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
  } else {
    port_ = server_->bind_to_port("127.0.0.1", port) ? port : -1;
  }
  if (port_ <= 0) {
    return std::unexpected(fmt::format(
        "Could not listen on 127.0.0.1:{}; the port may be in use. Set MORVANTIX_PORT to another port.", port));
  }
  return port_;
}

void BrowserServer::run() { server_->listen_after_bind(); }

void BrowserServer::stop() {
  if (stopping_.exchange(true)) return;
  {
    std::lock_guard lock(pages_mutex_);
    for (auto& [_, page] : pages_) page->wake();
  }
  server_->stop();
}

std::string BrowserServer::address() const { return fmt::format("http://127.0.0.1:{}/#token={}", port_, token_); }

std::shared_ptr<BrowserServer::BrowserPage> BrowserServer::page_for(const std::string& client_id) {
  std::lock_guard lock(pages_mutex_);
  auto& page = pages_[client_id];
  if (!page) page = std::make_shared<BrowserPage>();
  return page;
}

void BrowserServer::broadcast(const std::string& message) {
  std::lock_guard lock(pages_mutex_);
  for (auto& [_, page] : pages_) page->push(message);
}

void BrowserServer::add_routes() {
  auto& svr = *server_;

  // Every request: this server's Host, and its Origin when one is sent; the API also the token.
  svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    const bool api = req.path.starts_with("/ipc/") || req.path.starts_with("/__morvantix/");
    const bool allowed = host_allowed(req.get_header_value("Host"), port_) &&
                         (!req.has_header("Origin") || origin_allowed(req.get_header_value("Origin"), port_)) &&
                         (!api || bearer_matches(req, token_));
    if (allowed) return httplib::Server::HandlerResponse::Unhandled;
    send_text(res, 403, "Forbidden");
    return httplib::Server::HandlerResponse::Handled;
  });

  svr.Post(R"(/ipc/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string command = req.matches[1];
    app::Payload payload;
    if (req.get_header_value("Content-Type").starts_with("application/octet-stream")) {
      payload = app::Bytes(req.body.begin(), req.body.end());
    } else {
      auto parsed = parse_payload(req.body);
      if (!parsed) return send_text(res, 400, parsed.error());
      payload = std::move(*parsed);
    }
    auto answer = std::make_shared<std::promise<app::Answer>>();
    auto future = answer->get_future();
    app::Call call(command, std::move(payload), page_for(req.get_header_value("X-Morvantix-Client")),
                   app::Reply([answer](app::Answer a) { answer->set_value(std::move(a)); }));
    {
      std::lock_guard lock(delivery_mutex_);
      deliver_call(dispatcher_, plugins_, std::move(call));
    }
    try {
      auto result = future.get();
      if (result) {
        res.status = 200;
        // Answers travel over loopback only: compressing them (the server would pick brotli at
        // its highest quality for plain "application/json") costs seconds on large plot data and
        // saves nothing, so the charset-qualified type keeps them uncompressed.
        res.set_content(wire_text(*result), "application/json; charset=utf-8");
      } else {
        send_text(res, 400, result.error());
      }
    } catch (const std::future_error&) {
      send_text(res, 500, fmt::format("The command {} ended without an answer.", command));
    }
  });

  svr.Get("/__morvantix/globals", [this](const httplib::Request&, httplib::Response& res) {
    OrderedJson out;
    out["priorInstall"] = globals_.prior_install;
    out["languageState"] = globals_.language_state ? OrderedJson::parse(app::write_language_state(*globals_.language_state))
                                                   : OrderedJson();
    res.set_content(wire_text(out), "application/json");
  });

  svr.Get("/__morvantix/events", [this](const httplib::Request& req, httplib::Response& res) {
    auto page = page_for(req.get_header_value("X-Morvantix-Client"));
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider("text/event-stream", [this, page](std::size_t, httplib::DataSink& sink) {
      const std::string chunk = stopping_ ? std::string() : page->next_chunk(stopping_);
      if (stopping_) {
        sink.done();
        return true;
      }
      return sink.write(chunk.data(), chunk.size());
    });
  });

  svr.Post("/__morvantix/dialog/list", [](const httplib::Request& req, httplib::Response& res) {
    auto body = json::parse_strict(req.body.empty() ? std::string_view("{}") : std::string_view(req.body));
    std::filesystem::path folder;
    if (body && body->is_object() && (*body)["path"].is_string()) folder = (*body)["path"].get<std::string>();
    if (folder.empty() || !folder.is_absolute()) {
      const char* home = std::getenv("HOME");
      folder = home && *home ? home : "/";
    }
    try {
      res.set_content(wire_text(list_folder(folder.lexically_normal())), "application/json");
    } catch (const std::exception& e) {
      send_text(res, 400, e.what());
    }
  });

  svr.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    const AssetFile* file = context_.assets.resolve(req.path);
    if (!file) return send_text(res, 404, "Not found");
    auto bytes = context_.assets.read(*file);
    if (!bytes) return send_text(res, 500, bytes.error());
    if (file->path.ends_with(".html")) {
      res.set_header("Content-Security-Policy",
                     content_security_policy(context_.content_security_policy, context_.assets, file->path));
      res.set_header("Cache-Control", "no-store");
    }
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content(std::move(*bytes), std::string(media_type(file->path)));
  });
}

}  // namespace morvantix::platform
