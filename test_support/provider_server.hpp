#pragma once
// A remote service for one test, scripted reply by reply: a local HTTP server on 127.0.0.1 that
// answers each request to a method and path with the next reply queued for it (the last one
// again once the queue is used up, a 404 naming the request when nothing is queued), and records
// every request it answered. A reply can come whole, in chunks (an event stream, say), after a
// delay, or stall after its head until the server goes away; so it stands in for a provider's
// answers, its refusals, its streams and its silences; and for a download server, a file whole,
// in chunks, trickling, cut short, stalled, or behind redirects.

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_support/local_http_server.hpp"

namespace morvantix::testing {

struct ScriptedReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::string> chunks;         // when not empty: sent one by one in place of `body`
  std::chrono::milliseconds chunk_gap{0};  // the pause before each chunk after the first
  std::chrono::milliseconds delay{0};      // the pause before the head
  bool stall = false;                      // after the head (and the first chunk, if any) nothing more comes
  std::vector<std::pair<std::string, std::string>> headers;  // more headers of the reply ("Location")
  // Announces this Content-Length but sends only `body` (shorter) and closes: a download cut off.
  std::optional<std::size_t> announced_length;

  static ScriptedReply json(const nlohmann::json& body, int status = 200);
  static ScriptedReply text(std::string body, int status, std::string content_type = "text/plain");
  // "text/event-stream": each event as its own chunk.
  static ScriptedReply events(std::vector<std::string> events, std::chrono::milliseconds gap = {});
  // A file download: the bytes with their length announced ("application/octet-stream").
  static ScriptedReply file(std::string bytes);
  // A redirect to `location` (302 Found).
  static ScriptedReply redirect(std::string location, int status = 302);
};

class ProviderServer {
 public:
  ProviderServer();
  ~ProviderServer();
  ProviderServer(const ProviderServer&) = delete;
  ProviderServer& operator=(const ProviderServer&) = delete;

  // Queues a reply for requests of `method` ("GET", "POST") to `path` (as sent, percent-encoding
  // and all, without the query).
  ProviderServer& reply(const std::string& method, const std::string& path, ScriptedReply reply);
  // Answers every later request to `method` and `path` with `reply` alone (a document that the
  // test keeps up to date, such as a list of files).
  ProviderServer& always(const std::string& method, const std::string& path, ScriptedReply reply);
  ProviderServer& reply_json(const std::string& method, const std::string& path, const nlohmann::json& body,
                             int status = 200) {
    return reply(method, path, ScriptedReply::json(body, status));
  }

  std::string origin() const { return server_->origin(); }
  int port() const { return server_->port(); }
  // Every request answered so far, in arrival order.
  std::vector<RecordedRequest> requests() const { return server_->requests(); }
  // The request bodies parsed as JSON, in arrival order: null for an empty body (a GET); a body
  // that is not JSON fails the test.
  std::vector<nlohmann::json> request_bodies() const;

 private:
  struct Script {
    std::mutex mutex;
    std::map<std::string, std::vector<ScriptedReply>> queues;  // "POST /v1/messages"
    std::map<std::string, std::size_t> used;
    std::atomic<bool> closing{false};
  };
  void answer(const httplib::Request& request, httplib::Response& response);

  std::shared_ptr<Script> script_ = std::make_shared<Script>();
  std::unique_ptr<LocalHttpServer> server_;
};

}  // namespace morvantix::testing
