/*
 * Serves each HTTP request from a script that the test fills in: answer() looks up the method and
 * path, copies the entry whose turn it is, and sends it whole, cut short, in chunks or with a
 * stall. The test's thread and the server's share the queues and their use counts, so both are
 * touched under the script's mutex; `closing` is an atomic that the waits poll without it. The
 * script is held by shared_ptr because a chunked reply is still being written after answer() has
 * returned.
 */
#include "test_support/provider_server.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace morvantix::testing {

namespace {

// Sleeps for `span` in short steps; false when the server began to close meanwhile.
bool pause(std::chrono::milliseconds span, const std::atomic<bool>& closing) {
  const auto until = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < until) {
    if (closing.load()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return !closing.load();
}

}  // namespace

ScriptedReply ScriptedReply::json(const nlohmann::json& body, int status) {
  ScriptedReply reply;
  reply.status = status;
  reply.body = body.dump();
  return reply;
}

ScriptedReply ScriptedReply::text(std::string body, int status, std::string content_type) {
  ScriptedReply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.content_type = std::move(content_type);
  return reply;
}

ScriptedReply ScriptedReply::events(std::vector<std::string> events, std::chrono::milliseconds gap) {
  ScriptedReply reply;
  reply.content_type = "text/event-stream";
  // The strings go out as they are, so each event has to bring its own framing, the closing blank
  // line included.
  reply.chunks = std::move(events);
  reply.chunk_gap = gap;
  return reply;
}

ScriptedReply ScriptedReply::file(std::string bytes) {
  ScriptedReply reply;
  reply.body = std::move(bytes);
  reply.content_type = "application/octet-stream";
  return reply;
}

ScriptedReply ScriptedReply::redirect(std::string location, int status) {
  ScriptedReply reply;
  reply.status = status;
  reply.content_type = "text/plain";
  reply.headers = {{"Location", std::move(location)}};
  return reply;
}

ProviderServer::ProviderServer() {
  server_ = std::make_unique<LocalHttpServer>([this](httplib::Server& s) {
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
      answer(request, response);
    };
    s.Get(".*", handler);
    s.Post(".*", handler);
    s.Put(".*", handler);
    s.Delete(".*", handler);
  });
}

ProviderServer::~ProviderServer() {
  script_->closing = true;  // ends every delay and stall, so that the server can stop
  server_.reset();
}

ProviderServer& ProviderServer::reply(const std::string& method, const std::string& path, ScriptedReply reply) {
  std::lock_guard lock(script_->mutex);
  script_->queues[method + " " + path].push_back(std::move(reply));
  return *this;
}

ProviderServer& ProviderServer::always(const std::string& method, const std::string& path, ScriptedReply reply) {
  std::lock_guard lock(script_->mutex);
  const std::string key = method + " " + path;
  script_->queues[key] = {std::move(reply)};
  // Without this a stale count would skip the new reply once reply() queues another behind it: a
  // count of 3 over two entries picks index 1 at once.
  script_->used.erase(key);
  return *this;
}

std::vector<nlohmann::json> ProviderServer::request_bodies() const {
  std::vector<nlohmann::json> bodies;
  for (const auto& request : requests()) {
    if (request.body.empty()) {
      // A default-constructed json is null; adding it keeps the result's indexes in step with
      // requests().
      bodies.emplace_back();
      continue;
    }
    try {
      bodies.push_back(nlohmann::json::parse(request.body));
    } catch (const nlohmann::json::exception& e) {
      ADD_FAILURE() << "the body of " << request.method << " " << request.target << " is not JSON: " << e.what();
      bodies.emplace_back();
    }
  }
  return bodies;
}

void ProviderServer::answer(const httplib::Request& request, httplib::Response& response) {
  // With no query find() gives npos and the whole target stays; "/v1/models?limit=5" becomes
  // "/v1/models". The key must have the form that reply() and always() build.
  const std::string key = request.method + " " + request.target.substr(0, request.target.find('?'));
  ScriptedReply reply;
  {
    // The lock covers only the choice of the reply, which is copied out, so a delayed reply holds
    // up neither other requests nor a test that is queuing more.
    std::lock_guard lock(script_->mutex);
    const auto queue = script_->queues.find(key);
    if (queue == script_->queues.end() || queue->second.empty()) {
      response.status = 404;
      response.set_content("no reply scripted for " + key, "text/plain");
      return;
    }
    std::size_t& used = script_->used[key];
    // Two queued replies answer successive requests with indexes 0, 1, 1, 1. The subtraction needs
    // the check for an empty queue above.
    reply = queue->second[std::min(used, queue->second.size() - 1)];
    ++used;
  }
  auto script = script_;
  if (reply.delay.count() > 0 && !pause(reply.delay, script->closing)) return;
  response.status = reply.status;
  for (const auto& [name, value] : reply.headers) response.set_header(name, value);
  if (reply.announced_length) {
    // The library calls the provider again from the offset reached: with a body of 10 bytes and
    // 100 announced, the first call writes 10 and the second, at offset 10, ends the transfer.
    response.set_content_provider(*reply.announced_length, reply.content_type,
                                  [reply](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    if (offset < reply.body.size()) {
                                      sink.write(reply.body.data() + offset, reply.body.size() - offset);
                                      return true;
                                    }
                                    return false;  // the rest never comes: the connection closes
                                  });
    return;
  }
  if (reply.chunks.empty() && !reply.stall) {
    response.set_content(reply.body, reply.content_type);
    return;
  }
  // A stalled reply without chunks sends its body as the one chunk before the silence.
  std::vector<std::string> chunks = reply.chunks.empty() ? std::vector<std::string>{reply.body} : reply.chunks;
  response.set_chunked_content_provider(
      reply.content_type, [script, chunks, reply](std::size_t, httplib::DataSink& sink) {
        const std::size_t count = reply.stall ? std::min<std::size_t>(1, chunks.size()) : chunks.size();
        for (std::size_t i = 0; i < count; ++i) {
          if (i > 0 && !pause(reply.chunk_gap, script->closing)) return false;
          // A chunk of length zero ends a chunked body in HTTP, so an empty string is passed over;
          // a stall with an empty body therefore sends the head alone.
          if (!chunks[i].empty() && !sink.write(chunks[i].data(), chunks[i].size())) return false;
        }
        if (reply.stall) {
          pause(std::chrono::hours(1), script->closing);
          return false;
        }
        sink.done();
        return true;
      });
}

}  // namespace morvantix::testing
