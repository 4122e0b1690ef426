#pragma once
// The one HTTP client of the program (libcurl): http and https only, redirects followed only when
// asked (never from https to http), a connect time-out, an optional limit on the whole exchange and on a stall (no byte
// for a while), a bounded body or a body streamed to the caller, cancellation, and no proxy for this machine. Header
// values are secrets as far as this client is concerned: they are held in wiped memory and never appear in a failure
// text. Requests block the calling thread.
//
// Each service's origin can be replaced through an environment variable (`service_origin`), for
// tests and for users behind a company gateway; a replaced origin may be plain http only on this
// machine.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/platform/secret_string.hpp"

namespace morvantix::platform {

struct HttpOptions {
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
  std::chrono::milliseconds total_timeout{0};          // the whole exchange; 0: no limit
  std::chrono::seconds stall_timeout{60};              // no byte received for this long ends it; 0: no limit
  std::size_t max_body_bytes = std::size_t{32} << 20;  // a longer body (unless streamed) fails the call
  bool use_proxy = true;  // the environment's proxy settings; an address on this machine never uses one
  // Redirects followed in a row (0: none; a redirect is then the reply). From an https address
  // only https addresses are followed.
  int max_redirects = 0;
  // Set to true by the owner of the client to end every exchange of it (HttpFailure::Cancelled),
  // for a call whose caller has gone away. The flag of the command call running on the calling
  // thread (platform::current_cancel_flag) ends an exchange as well.
  std::shared_ptr<const std::atomic<bool>> cancel;
};

struct HttpHeader {
  std::string name;
  SecretString value;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers;
  std::string body;
  // Set to true by the caller to end the exchange (HttpFailure::Cancelled).
  std::shared_ptr<const std::atomic<bool>> cancel;

  void add_header(std::string name, std::string_view value) {
    headers.push_back({std::move(name), SecretString(value)});
  }
  void add_header(std::string name, SecretString value) { headers.push_back({std::move(name), std::move(value)}); }
};

struct HttpResponse {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, in reply order
  std::string body;

  // The first header of that name (any letter case), or none.
  std::optional<std::string_view> header(std::string_view name) const;
  bool success() const { return status >= 200 && status <= 299; }
};

enum class HttpFailure {
  Builder,    // the request cannot be made (address, header value)
  Connect,    // no connection, name resolution, TLS, or the connection broke
  Timeout,    // the connect or whole-exchange limit
  Stalled,    // no byte for the stall limit
  Cancelled,  // by the caller's flag or the body sink
  TooLarge,   // the body is over max_body_bytes
  Truncated,  // the connection closed before the announced length of the body had arrived
};

// `text` is the client's description: it names the address ("... for url (https://...)") and
// never a header value.
struct HttpError {
  HttpFailure kind;
  std::string text;
  int status = 0;  // the reply's status when its head had arrived before the failure, else 0
};

// Gets the body piece by piece; `head` holds the status and headers. Returning false ends the
// exchange as cancelled.
using HttpBodySink = std::function<bool(const HttpResponse& head, std::string_view piece)>;

class HttpClient {
 public:
  explicit HttpClient(HttpOptions options = {}) : options_(options) {}
  const HttpOptions& options() const { return options_; }

  // The whole reply, body included (at most max_body_bytes of it).
  std::expected<HttpResponse, HttpError> send(const HttpRequest& request) const;
  // The reply's status and headers; the body goes to `sink` as it arrives.
  std::expected<HttpResponse, HttpError> send_streamed(const HttpRequest& request, const HttpBodySink& sink) const;

 private:
  HttpOptions options_;
};

// "401 Unauthorized": the code and its standard reason phrase, "<unknown status code>" for a
// code without one.
std::string status_line(int status);

// The most values (arrays, objects, strings, numbers, booleans and nulls together) a JSON reply
// may hold, and, apart from it, the texts read from inside one reply together (the arguments of a
// model's tool calls, sent as text). No reply of a model comes near it: one holds a value for every
// token of its answer or fewer, and the longest answers run to some 128,000 tokens (tool lists
// hold 256 items at most); a listing of a service's models or a release's files holds a few
// thousand. Held to it, a tree of a reply takes some 80 MB at most, whatever its shape (every
// value costs at most about 160 bytes beside its text), where a 32 MiB body of "{}" would take
// gigabytes.
inline constexpr std::size_t kMaxReplyValues = 500'000;

// A reply's body (or a text taken from one, such as a model's answer) read as strict JSON with at
// most kMaxReplyValues values; more fail with json::value_limit_message().
json::ReadResult<json::Json> parse_reply(std::string_view body);

// A reply body for a message: decoded as UTF-8 (bad bytes replaced) and cut to at most
// `max_bytes` bytes at a character boundary, with "… ({} more bytes)" after a cut.
std::string quote_body(std::string_view body, std::size_t max_bytes = 2048);

// The origin of a remote service: the value of the environment variable `variable` when it is
// set and not empty, else `default_origin`. A replacement must be an http or https address with
// a host, without user name, query or fragment (a path prefix is kept, its trailing "/" dropped),
// and may be plain http only on this machine; otherwise the failure says so, naming the variable.
std::expected<std::string, std::string> service_origin(const char* variable, std::string_view default_origin);

}  // namespace morvantix::platform
