#include "app/platform/browser_server.hpp"

#include <sys/random.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <list>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/read_until.hpp>
#include <asio/steady_timer.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>

#include "app/platform/bridge.hpp"
#include "app/platform/events.hpp"
#include "app/platform/runtime.hpp"
#include "app/platform/secret_string.hpp"
#include "core/common/error.hpp"
#include "core/common/numbers.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::platform {

using json::OrderedJson;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kMaxQueuedMessages = 10000;
constexpr std::string_view kApiPrefix = "/__morvantix/";
constexpr std::string_view kIpcPrefix = "/ipc/";

// ---- security helpers' text forms ----

bool bearer_matches(std::string_view header, std::string_view token) {
  constexpr std::string_view kBearer = "Bearer ";
  return header.starts_with(kBearer) && tokens_equal(header.substr(kBearer.size()), token);
}

// ---- requests and responses ----

struct Request {
  std::string method;
  std::string target;  // as sent
  std::string path;    // the target before "?", percent-decoded
  bool http10 = false;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, in order
  WipedString body;  // a call's arguments may carry a secret (ai_set_credential's key)

  const std::string* find(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (key == name) return &value;
    }
    return nullptr;
  }
  std::string_view value(std::string_view name) const {
    const std::string* found = find(name);
    return found ? std::string_view(*found) : std::string_view();
  }
  // Whether a comma-separated header lists `token` (letter case ignored).
  bool lists(std::string_view name, std::string_view token) const {
    for (const auto& [key, value] : headers) {
      if (key != name) continue;
      std::string_view rest = value;
      while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        std::string_view item = unicode::trim(rest.substr(0, comma));
        if (const std::size_t semicolon = item.find(';'); semicolon != std::string_view::npos) {
          item = unicode::trim(item.substr(0, semicolon));
        }
        if (unicode::ascii_to_lower(item) == token) return true;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    }
    return false;
  }
  bool keep_alive() const {
    if (lists("connection", "close")) return false;
    return !http10 || lists("connection", "keep-alive");
  }
};

struct Response {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool close = false;  // end the connection after this response

  static Response text(int status, std::string_view text) {
    Response r;
    r.status = status;
    r.content_type = "text/plain; charset=utf-8";
    r.body = std::string(text);
    return r;
  }
};

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX sequences decoded; a "%" without two hex digits after it stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_digit(text[i + 1]);
      const int low = hex_digit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The request line and header fields of `head` (which ends with the blank line), or the status
// of the refusal.
std::expected<Request, int> parse_head(std::string_view head) {
  Request request;
  std::vector<std::string_view> lines;
  while (!head.empty()) {
    const std::size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
  }
  std::size_t first = 0;
  while (first < lines.size() && lines[first].empty()) ++first;  // blank lines before a request are allowed
  if (first == lines.size()) return std::unexpected(400);

  const std::string_view line = lines[first];
  const std::size_t a = line.find(' ');
  const std::size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
  if (b == std::string_view::npos || line.find(' ', b + 1) != std::string_view::npos) return std::unexpected(400);
  request.method = std::string(line.substr(0, a));
  request.target = std::string(line.substr(a + 1, b - a - 1));
  const std::string_view version = line.substr(b + 1);
  if (request.method.empty() || !std::all_of(request.method.begin(), request.method.end(), is_token_char)) {
    return std::unexpected(400);
  }
  if (!version.starts_with("HTTP/")) return std::unexpected(400);
  if (version == "HTTP/1.0") {
    request.http10 = true;
  } else if (version != "HTTP/1.1") {
    return std::unexpected(505);
  }
  if (!request.target.starts_with('/')) return std::unexpected(400);
  request.path = percent_decode(std::string_view(request.target).substr(0, request.target.find('?')));

  for (std::size_t i = first + 1; i < lines.size(); ++i) {
    const std::string_view field = lines[i];
    if (field.empty()) break;
    const std::size_t colon = field.find(':');
    // A line starting with white space continues the one before: a form no client of ours sends.
    if (colon == std::string_view::npos || colon == 0) return std::unexpected(400);
    const std::string_view name = field.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(), is_token_char)) return std::unexpected(400);
    std::string_view value = field.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    request.headers.emplace_back(unicode::ascii_to_lower(name), std::string(value));
  }
  return request;
}

// The body length the header announces; a refusal status for a length that cannot be read.
std::expected<std::uint64_t, int> body_length(const Request& request) {
  if (request.find("transfer-encoding")) return std::unexpected(501);
  std::optional<std::uint64_t> length;
  for (const auto& [key, value] : request.headers) {
    if (key != "content-length") continue;
    const auto parsed = numbers::parse_u64(value);
    if (!parsed || (length && *length != *parsed)) return std::unexpected(400);
    length = parsed;
  }
  return length.value_or(0);
}

std::string serialize_head(const Response& response) {
  std::string out = fmt::format("HTTP/1.1 {} {}\r\n", response.status, reason_phrase(response.status));
  if (!response.content_type.empty()) out += fmt::format("Content-Type: {}\r\n", response.content_type);
  for (const auto& [name, value] : response.headers) out += fmt::format("{}: {}\r\n", name, value);
  out += fmt::format("Content-Length: {}\r\n", response.body.size());
  if (response.close) out += "Connection: close\r\n";
  out += "\r\n";
  return out;
}

// One chunk of a chunked body.
void append_chunk(std::string& out, std::string_view data) {
  if (data.empty()) return;
  out += fmt::format("{:x}\r\n", data.size());
  out += data;
  out += "\r\n";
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
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.first != b.first ? a.first : a.second < b.second; });
  OrderedJson out;
  out["path"] = folder.string();
  out["parent"] = folder.has_parent_path() && folder.parent_path() != folder
                      ? OrderedJson(folder.parent_path().string())
                      : OrderedJson();
  out["entries"] = OrderedJson::array();
  for (const auto& [directory, name] : entries) out["entries"].push_back({{"name", name}, {"directory", directory}});
  return out;
}

Response dialog_listing(std::string_view body) {
  auto parsed = json::parse_strict(body.empty() ? std::string_view("{}") : std::string_view(body));
  std::filesystem::path folder;
  if (parsed && parsed->is_object()) {
    if (auto it = parsed->find("path"); it != parsed->end() && it->is_string()) folder = it->get<std::string>();
  }
  if (folder.empty() || !folder.is_absolute()) {
    const char* home = std::getenv("HOME");
    folder = home && *home ? home : "/";
  }
  try {
    Response r;
    r.content_type = "application/json";
    r.body = wire_text(list_folder(folder.lexically_normal()));
    return r;
  } catch (const std::exception& e) {
    return Response::text(400, e.what());
  }
}

// The largest accept queue the system allows: net.core.somaxconn, which caps whatever is asked.
int listen_backlog() {
  std::ifstream in("/proc/sys/net/core/somaxconn");
  int value = 0;
  if (in >> value && value > 0) return value;
  return SOMAXCONN;
}

// The bytes read from a connection: a header, and what came after it (a body, a pipelined
// request), in wiped blocks.
using ReadBuffer = asio::basic_streambuf<WipingAllocator<char>>;

}  // namespace

// How a page reaches the stream serving it, from any thread: only weak references, so that
// nothing outside the serving loop ever holds a connection (or the loop) alive.
struct BrowserServer::StreamLink {
  std::weak_ptr<asio::io_context> io;
  std::weak_ptr<Connection> connection;
  void messages_ready() const;  // the connection sends what waits
  void end() const;             // the connection ends the stream
};

// ---- one page (browser tab) with its stream of events and channel messages ----

class BrowserServer::BrowserPage : public app::Page {
 public:
  void deliver_channel(const OrderedJson& envelope) override {
    OrderedJson message = envelope;
    message["kind"] = "channel";
    push(wire_text(message));
  }

  void push(std::string message) {
    std::shared_ptr<const StreamLink> notify;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(message));
      if (queue_.size() > kMaxQueuedMessages) queue_.pop_front();
      if (!notified_ && stream_) {
        notify = stream_;
        notified_ = true;
      }
    }
    if (notify) notify->messages_ready();
  }

  std::deque<std::string> take_all() {
    std::lock_guard lock(mutex_);
    notified_ = false;
    return std::exchange(queue_, {});
  }

  // The stream now serving this page; an earlier one of the page is ended.
  void attach(std::shared_ptr<const StreamLink> stream) {
    std::shared_ptr<const StreamLink> previous;
    bool waiting = false;
    {
      std::lock_guard lock(mutex_);
      previous = std::exchange(stream_, stream);
      waiting = !queue_.empty();
      notified_ = waiting;
    }
    if (previous && previous != stream) previous->end();
    if (waiting) stream->messages_ready();
  }
  void detach(const StreamLink* stream) {
    std::lock_guard lock(mutex_);
    if (stream_.get() == stream) stream_.reset();
  }
  bool streaming() {
    std::lock_guard lock(mutex_);
    return stream_ != nullptr;
  }
  void end_stream() {
    std::shared_ptr<const StreamLink> stream;
    {
      std::lock_guard lock(mutex_);
      stream = std::exchange(stream_, nullptr);
    }
    if (stream) stream->end();
  }

  Clock::time_point last_seen;  // under the server's pages lock

 private:
  std::mutex mutex_;
  std::deque<std::string> queue_;
  std::shared_ptr<const StreamLink> stream_;
  bool notified_ = false;  // the stream has been told of the messages waiting
};

// ---- the serving loop ----

struct BrowserServer::Impl {
  BrowserServer& server;
  // Other threads reach the loop through weak references only: an answer that finishes after the
  // server has gone finds no loop and is dropped, instead of being posted into freed memory.
  std::shared_ptr<asio::io_context> io = std::make_shared<asio::io_context>(1);
  tcp::acceptor acceptor{*io};
  asio::steady_timer accept_pause{*io};
  asio::steady_timer stop_grace{*io};
  std::atomic<bool> stopping{false};
  std::list<std::shared_ptr<Connection>> connections;

  explicit Impl(BrowserServer& owner) : server(owner) {}
  void accept();
  void admit(tcp::socket socket);
  void shutdown();
};

namespace {

enum class State { WaitingForHeader, ReadingBody, Handling, Writing, Streaming, Closed };

// Posts `work` to the serving loop if it still exists.
template <class F>
void post_to(const std::weak_ptr<asio::io_context>& io, F&& work) {
  if (auto loop = io.lock()) asio::post(*loop, std::forward<F>(work));
}

}  // namespace

class BrowserServer::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(BrowserServer::Impl& impl, tcp::socket socket)
      : impl_(impl),
        server_(impl.server),
        io_(impl.io),
        socket_(std::move(socket)),
        timer_(*impl.io),
        input_(std::make_unique<ReadBuffer>(impl.server.limits_.max_header_bytes)) {}

  std::list<std::shared_ptr<Connection>>::iterator place;  // in impl.connections

  State state() const { return state_; }
  Clock::time_point waiting_since() const { return waiting_since_; }

  void start() { wait_for_request(); }

  void close() {
    if (state_ == State::Closed) return;
    // A call still running has lost its caller: it stops at its next step.
    if (auto gone = std::exchange(caller_gone_, nullptr)) gone->store(true);
    if (state_ == State::Streaming && page_) server_.stream_attached(page_, false);
    state_ = State::Closed;
    timer_.cancel();
    std::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    if (page_) page_->detach(link_.get());
    page_.reset();
    const auto keep = shared_from_this();  // the list may hold the last reference
    impl_.connections.erase(place);
    if (impl_.stopping && impl_.connections.empty()) impl_.io->stop();
  }

  // Answers the request being handled; on the serving thread.
  void respond(Response response) {
    if (state_ != State::Handling) return;
    caller_gone_.reset();
    if (!keep_alive_ || impl_.stopping) response.close = true;
    head_ = serialize_head(response);
    if (request_.method == "HEAD") response.body.clear();
    body_ = std::move(response.body);
    closing_ = response.close;
    state_ = State::Writing;
    const std::array<asio::const_buffer, 2> buffers{asio::buffer(head_), asio::buffer(body_)};
    asio::async_write(socket_, buffers, [self = shared_from_this()](std::error_code ec, std::size_t) {
      if (self->state_ != State::Writing) return;
      self->head_.clear();
      wipe(self->body_);  // an answer is overwritten once it has been sent
      if (ec || self->closing_) return self->close();
      self->wait_for_request();
    });
  }

  // Ends a stream with its last chunk, any other connection at once.
  void finish() {
    if (state_ != State::Streaming) return close();
    if (ending_) return;
    ending_ = true;
    timer_.cancel();
    outgoing_ += "0\r\n\r\n";
    write_outgoing();
  }

  void flush_page() {
    if (state_ != State::Streaming || ending_ || !page_) return;
    std::string events;
    for (const auto& message : page_->take_all()) {
      events += "data: ";
      events += message;
      events += "\n\n";
    }
    append_chunk(outgoing_, events);
    write_outgoing();
  }

 private:
  void wait_for_request() {
    state_ = State::WaitingForHeader;
    waiting_since_ = Clock::now();
    request_ = Request();
    // One deadline for the whole header, however slowly its bytes come.
    arm_timer(server_.limits_.header_deadline);
    asio::async_read_until(socket_, *input_, "\r\n\r\n",
                           [self = shared_from_this()](std::error_code ec, std::size_t n) { self->on_head(ec, n); });
  }

  void arm_timer(std::chrono::milliseconds limit) {
    timer_.expires_after(limit);
    timer_.async_wait([weak = weak_from_this()](std::error_code ec) {
      if (ec) return;  // cancelled, or set again
      if (auto self = weak.lock()) {
        if (self->state_ == State::WaitingForHeader || self->state_ == State::ReadingBody) self->close();
      }
    });
  }

  void on_head(std::error_code ec, std::size_t length) {
    if (state_ != State::WaitingForHeader) return;
    if (ec == asio::error::not_found) return refuse(431, "The request header is too large.");
    if (ec) return close();
    const auto* begin = static_cast<const char*>(input_->data().data());
    auto parsed = parse_head(std::string_view(begin, length));
    input_->consume(length);
    if (!parsed) return refuse(parsed.error(), "The request could not be read.");
    request_ = std::move(*parsed);
    keep_alive_ = request_.keep_alive();

    // Every request: this server's Host, and its Origin when one is sent; the API also the token.
    // Judged on the header alone, before any body is read.
    const bool api = request_.path.starts_with(kIpcPrefix) || request_.path.starts_with(kApiPrefix);
    const std::string* host = request_.find("host");
    const std::string* origin = request_.find("origin");
    const bool allowed = host && host_allowed(*host, server_.port_) &&
                         (!origin || origin_allowed(*origin, server_.port_)) &&
                         (!api || bearer_matches(request_.value("authorization"), server_.token_));
    if (!allowed) return refuse(403, "Forbidden");

    const auto announced = body_length(request_);
    if (!announced) return refuse(announced.error(), "The request body could not be read.");
    body_wanted_ = *announced;
    state_ = State::ReadingBody;
    // What came with the header first.
    const std::size_t buffered = static_cast<std::size_t>(std::min<std::uint64_t>(input_->size(), body_wanted_));
    request_.body.append(static_cast<const char*>(input_->data().data()), buffered);
    input_->consume(buffered);
    if (request_.body.size() < body_wanted_ && request_.lists("expect", "100-continue")) {
      asio::async_write(socket_, asio::buffer(kContinue), [self = shared_from_this()](std::error_code ec, std::size_t) {
        if (self->state_ != State::ReadingBody) return;
        if (ec) return self->close();
        self->read_body();
      });
      return;
    }
    read_body();
  }

  // The rest of the body from the socket; a stretch without progress ends the connection.
  void read_body() {
    if (request_.body.size() >= body_wanted_) {
      timer_.cancel();
      return handle();
    }
    arm_timer(server_.limits_.body_stall);
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(body_wanted_ - request_.body.size(), chunk_.size()));
    socket_.async_read_some(asio::buffer(chunk_.data(), want),
                            [self = shared_from_this()](std::error_code ec, std::size_t n) {
                              if (self->state_ != State::ReadingBody) return;
                              if (ec) return self->close();
                              self->request_.body.append(self->chunk_.data(), n);
                              self->read_body();
                            });
  }

  void refuse(int status, std::string_view text) {
    timer_.cancel();
    state_ = State::Handling;
    keep_alive_ = false;
    respond(Response::text(status, text));
  }

  void handle() {
    state_ = State::Handling;
    const std::string& path = request_.path;
    const std::string& method = request_.method;
    if (method == "POST" && path.starts_with(kIpcPrefix) && path.size() > kIpcPrefix.size()) {
      return call(path.substr(kIpcPrefix.size()));
    }
    if (path == "/__morvantix/globals" && method == "GET") return respond(globals());
    if (path == "/__morvantix/events" && method == "GET") return stream();
    if (path == "/__morvantix/dialog/list" && method == "POST") {
      // A folder may be slow to list (a network share): off the serving thread.
      Runtime::get().spawn([weak = weak_from_this(), io = io_, body = std::move(request_.body)]() mutable {
        Response response = dialog_listing(body);
        post_to(io, [weak, response = std::move(response)]() mutable {
          if (auto self = weak.lock()) self->respond(std::move(response));
        });
      });
      return;
    }
    if (method == "GET" || method == "HEAD") return respond(asset());
    respond(Response::text(404, "Not found"));
  }

  // A call's answer arrives once, from whichever thread finishes the command; one that never
  // comes (the call dropped unanswered) is answered with 500 when its reply goes.
  struct PendingAnswer {
    std::weak_ptr<asio::io_context> io;
    std::weak_ptr<Connection> connection;
    std::string command;
    std::atomic<bool> answered{false};

    void post(Response response) {
      post_to(io, [weak = connection, response = std::move(response)]() mutable {
        if (auto self = weak.lock()) self->respond(std::move(response));
      });
    }
    void deliver(app::Answer answer) {
      answered = true;
      if (!answer) return post(Response::text(400, answer.error()));
      Response response;
      // Answers travel over loopback only: uncompressed JSON in UTF-8, written out here, on the
      // command's thread, rather than on the serving one.
      response.content_type = "application/json; charset=utf-8";
      response.body = wire_text(*answer);
      post(std::move(response));
    }
    ~PendingAnswer() {
      if (!answered) post(Response::text(500, fmt::format("The command {} ended without an answer.", command)));
    }
  };

  void call(std::string command) {
    app::Payload payload;
    app::RefusedArguments refused;
    if (request_.value("content-type").starts_with("application/octet-stream")) {
      payload = app::Bytes(request_.body.begin(), request_.body.end());
      wipe(request_.body);
    } else {
      auto parsed = parse_payload(request_.body);
      wipe(request_.body);
      if (!parsed) {
        wipe_read_buffers();
        return respond(Response::text(400, parsed.error()));
      }
      payload = std::move(parsed->payload);
      refused = std::move(parsed->refused);
    }
    wipe_read_buffers();
    auto pending = std::make_shared<PendingAnswer>();
    pending->io = io_;
    pending->connection = weak_from_this();
    pending->command = command;
    caller_gone_ = std::make_shared<std::atomic<bool>>(false);
    app::Call call(std::move(command), std::move(payload),
                   server_.page_for(std::string(request_.value("x-morvantix-client"))),
                   app::Reply([pending](app::Answer a) { pending->deliver(std::move(a)); }, caller_gone_));
    call.refuse_arguments(std::move(refused));
    watch_caller(++call_serial_);
    deliver_call(server_.dispatcher_, server_.plugins_, std::move(call));
  }

  // The raw bytes of the request as they were read (a body may hold a secret: ai_set_credential's
  // key): the read chunk is wiped, and the read buffer is replaced by one that holds only what
  // waits in it (a pipelined request), the old one wiped as it goes.
  void wipe_read_buffers() {
    secure_zero(chunk_.data(), chunk_.size());
    auto fresh = std::make_unique<ReadBuffer>(server_.limits_.max_header_bytes);
    const auto waiting = input_->data();
    fresh->commit(asio::buffer_copy(fresh->prepare(waiting.size()), waiting));
    input_ = std::move(fresh);
  }

  // While a call runs, the client sends nothing (or its next request, pipelined): a connection
  // that turns readable with nothing to read has been closed by the caller.
  void watch_caller(std::uint64_t serial) {
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this(), serial](std::error_code ec) {
      if (self->state_ != State::Handling || self->call_serial_ != serial || !self->caller_gone_) return;
      if (!ec) {
        char byte = 0;
        const auto n = ::recv(self->socket_.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n > 0) return;  // the next request has come: the caller is still there
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return self->watch_caller(serial);
      }
      self->close();
    });
  }

  Response globals() const {
    OrderedJson out;
    out["priorInstall"] = server_.globals_.prior_install;
    out["languageState"] = server_.globals_.language_state
                               ? OrderedJson::parse(app::write_language_state(*server_.globals_.language_state))
                               : OrderedJson();
    Response r;
    r.content_type = "application/json";
    r.body = wire_text(out);
    return r;
  }

  Response asset() const {
    const auto& assets = server_.context_.assets;
    const AssetFile* file = assets.resolve(request_.path);
    if (!file) return Response::text(404, "Not found");
    auto bytes = assets.read(*file);
    if (!bytes) return Response::text(500, bytes.error());
    Response r;
    r.content_type = std::string(media_type(file->path));
    if (file->path.ends_with(".html")) {
      r.headers.emplace_back("Content-Security-Policy",
                             content_security_policy(server_.context_.content_security_policy, assets, file->path));
      r.headers.emplace_back("Cache-Control", "no-store");
    }
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    r.body = std::move(*bytes);
    return r;
  }

  // ---- the event stream: chunked, one chunk per batch of messages ----
  void stream() {
    state_ = State::Streaming;
    outgoing_ =
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\nTransfer-Encoding: "
        "chunked\r\n\r\n";
    page_ = server_.page_for(std::string(request_.value("x-morvantix-client")));
    server_.stream_attached(page_, true);
    link_ = std::make_shared<StreamLink>(StreamLink{io_, weak_from_this()});
    page_->attach(link_);
    write_outgoing();
    keep_alive_timer();
    watch_for_close();
  }

  // The client sends nothing more on a stream; the read ends when it goes away.
  void watch_for_close() {
    socket_.async_read_some(asio::buffer(chunk_.data(), 256),
                            [self = shared_from_this()](std::error_code ec, std::size_t) {
                              if (self->state_ != State::Streaming) return;
                              if (ec) return self->close();
                              self->watch_for_close();
                            });
  }

  void keep_alive_timer() {
    timer_.expires_after(server_.limits_.stream_keep_alive);
    timer_.async_wait([weak = weak_from_this()](std::error_code ec) {
      if (ec) return;
      if (auto self = weak.lock(); self && self->state_ == State::Streaming && !self->ending_) {
        append_chunk(self->outgoing_, ": keep-alive\n\n");
        self->write_outgoing();
        self->keep_alive_timer();
      }
    });
  }

  void write_outgoing() {
    if (writing_ || outgoing_.empty() || state_ != State::Streaming) return;
    writing_ = true;
    sending_ = std::exchange(outgoing_, {});
    asio::async_write(socket_, asio::buffer(sending_), [self = shared_from_this()](std::error_code ec, std::size_t) {
      self->writing_ = false;
      self->sending_.clear();
      if (self->state_ != State::Streaming) return;
      if (ec || (self->ending_ && self->outgoing_.empty())) return self->close();
      self->write_outgoing();
    });
  }

  static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

  BrowserServer::Impl& impl_;
  BrowserServer& server_;
  std::weak_ptr<asio::io_context> io_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  std::unique_ptr<ReadBuffer> input_;  // at most one header's worth
  std::array<char, 1 << 16> chunk_{};
  State state_ = State::WaitingForHeader;
  Clock::time_point waiting_since_;
  Request request_;
  std::uint64_t body_wanted_ = 0;
  bool keep_alive_ = true;
  // the call being handled: set when its caller goes away
  platform::CancelFlag caller_gone_;
  std::uint64_t call_serial_ = 0;
  bool closing_ = false;
  std::string head_;
  std::string body_;
  // the event stream
  std::shared_ptr<BrowserServer::BrowserPage> page_;
  std::shared_ptr<const StreamLink> link_;
  std::string outgoing_;
  std::string sending_;
  bool writing_ = false;
  bool ending_ = false;
};

void BrowserServer::StreamLink::messages_ready() const {
  post_to(io, [weak = connection] {
    if (auto self = weak.lock()) self->flush_page();
  });
}

void BrowserServer::StreamLink::end() const {
  post_to(io, [weak = connection] {
    if (auto self = weak.lock()) self->finish();
  });
}

void BrowserServer::Impl::accept() {
  acceptor.async_accept([this](std::error_code ec, tcp::socket socket) {
    if (stopping || ec == asio::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors, most likely: make room, wait a little, try again.
      if (!connections.empty()) {
        auto oldest = std::min_element(connections.begin(), connections.end(), [](const auto& a, const auto& b) {
          return a->waiting_since() < b->waiting_since();
        });
        if ((*oldest)->state() == State::WaitingForHeader) (*oldest)->close();
      }
      accept_pause.expires_after(std::chrono::milliseconds(50));
      accept_pause.async_wait([this](std::error_code wait) {
        if (!wait && !stopping) accept();
      });
      return;
    }
    admit(std::move(socket));
    accept();
  });
}

// A new connection; at the limit, the connection that has waited longest for its request's
// header makes room, or, when none is waiting, the new one is turned away.
void BrowserServer::Impl::admit(tcp::socket socket) {
  if (connections.size() >= server.limits_.max_connections) {
    std::shared_ptr<Connection> oldest;
    for (const auto& c : connections) {
      if (c->state() == State::WaitingForHeader && (!oldest || c->waiting_since() < oldest->waiting_since()))
        oldest = c;
    }
    if (!oldest) {
      std::error_code ignored;
      socket.close(ignored);
      return;
    }
    oldest->close();
  }
  auto connection = std::make_shared<Connection>(*this, std::move(socket));
  connections.push_front(connection);
  connection->place = connections.begin();
  connection->start();
}

void BrowserServer::Impl::shutdown() {
  std::error_code ignored;
  acceptor.close(ignored);
  accept_pause.cancel();
  const auto open = std::vector<std::shared_ptr<Connection>>(connections.begin(), connections.end());
  for (const auto& connection : open) connection->finish();
  if (connections.empty()) return io->stop();
  // Streams get a moment to send their last chunk; then the loop ends whatever is left.
  stop_grace.expires_after(std::chrono::milliseconds(500));
  stop_grace.async_wait([this](std::error_code) { io->stop(); });
}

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
  if (!port)
    return std::unexpected(fmt::format("MORVANTIX_PORT must be a port number from 0 to 65535, not \"{}\".", text));
  return static_cast<int>(*port);
}

// ---- the server ----

BrowserServer::BrowserServer(const AppContext& context, const app::Dispatcher& dispatcher, PluginRouter& plugins,
                             const app::PageGlobals& globals, std::string token, BrowserLimits limits)
    : context_(context),
      dispatcher_(dispatcher),
      plugins_(plugins),
      globals_(globals),
      token_(std::move(token)),
      limits_(limits),
      impl_(std::make_unique<Impl>(*this)) {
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
  // Connections and pending work go with the loop; nothing runs it any more.
  impl_->connections.clear();
}

std::expected<int, std::string> BrowserServer::bind(int port) {
  auto& acceptor = impl_->acceptor;
  std::error_code ec;
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  // The system's largest backlog, so that a burst of connections waits instead of being reset.
  if (!ec) acceptor.listen(listen_backlog(), ec);
  if (ec) {
    std::error_code ignored;
    acceptor.close(ignored);
    return std::unexpected(fmt::format(
        "Could not listen on 127.0.0.1:{}; the port may be in use. Set MORVANTIX_PORT to another port.", port));
  }
  port_ = acceptor.local_endpoint(ec).port();
  return port_;
}

void BrowserServer::run() {
  if (!impl_->stopping) impl_->accept();
  impl_->io->run();
}

void BrowserServer::stop() {
  if (impl_->stopping.exchange(true)) return;
  {
    std::lock_guard lock(pages_mutex_);
    for (auto& [_, page] : pages_) page->end_stream();
  }
  asio::post(*impl_->io, [impl = impl_.get()] { impl->shutdown(); });
}

std::string BrowserServer::address() const { return fmt::format("http://127.0.0.1:{}/#token={}", port_, token_); }

std::shared_ptr<BrowserServer::BrowserPage> BrowserServer::page_for(const std::string& client_id) {
  const auto now = Clock::now();
  std::lock_guard lock(pages_mutex_);
  // Pages without a stream that have not been seen for a while are forgotten.
  std::erase_if(pages_, [&](const auto& entry) {
    return entry.first != client_id && !entry.second->streaming() && now - entry.second->last_seen > limits_.page_idle;
  });
  auto& page = pages_[client_id];
  if (!page) page = std::make_shared<BrowserPage>();
  page->last_seen = now;
  // Above the limit, the least recently seen go first: pages without a stream, then the others.
  while (pages_.size() > limits_.max_pages) {
    auto victim = pages_.end();
    for (auto it = pages_.begin(); it != pages_.end(); ++it) {
      if (it->first == client_id) continue;
      if (victim == pages_.end()) {
        victim = it;
        continue;
      }
      const bool it_streaming = it->second->streaming(), victim_streaming = victim->second->streaming();
      if (it_streaming != victim_streaming ? !it_streaming : it->second->last_seen < victim->second->last_seen)
        victim = it;
    }
    if (victim == pages_.end()) break;
    victim->second->end_stream();
    pages_.erase(victim);
  }
  return page;
}

void BrowserServer::stream_attached(const std::shared_ptr<BrowserPage>& page, bool) {
  std::lock_guard lock(pages_mutex_);
  page->last_seen = Clock::now();
}

std::size_t BrowserServer::page_count() {
  std::lock_guard lock(pages_mutex_);
  return pages_.size();
}

void BrowserServer::broadcast(const std::string& message) {
  std::lock_guard lock(pages_mutex_);
  for (auto& [_, page] : pages_) page->push(message);
}

}  // namespace morvantix::platform
