/*
 * Performs blocking HTTP and https exchanges through libcurl and turns their outcome into either a
 * response or a typed error. Both public send methods end in perform, which checks the request,
 * sets up one easy handle and lets libcurl call back into on_header, on_body and on_progress. The
 * callbacks share a Transfer on the caller's stack: they fill in the response, and before aborting
 * they set a flag there that perform reads afterwards to choose the error kind. The remaining
 * functions format status lines and quoted bodies, parse JSON replies and check a service address
 * taken from the environment.
 */
#include "app/platform/http_client.hpp"

#include <curl/curl.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "app/platform/call_cancel.hpp"
#include "app/platform/url.hpp"
#include "app/platform/wiped_frees.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::platform {

namespace {

// libcurl's own memory is wiped before it is freed (free_wiped): it builds each request's text
// (the header lines with their keys) in buffers of its own.
void* wiping_realloc(void* block, std::size_t size) {
  // As with realloc, a null block means a plain allocation. A size of zero frees the block and
  // returns null, so the caller must not use the old pointer afterwards.
  if (!block) return std::malloc(size);
  if (size == 0) {
    free_wiped(block);
    return nullptr;
  }
  // The requested size of the old block is not known here, so the usable size stands in for it.
  // With 24 usable bytes, a request for 20 returns the same block, while one for 40 allocates anew
  // and copies all 24.
  const std::size_t held = ::malloc_usable_size(block);
  if (size <= held) return block;
  void* grown = std::malloc(size);
  // The old block stays valid and unwiped when allocation fails, which is what callers of realloc
  // rely on.
  if (!grown) return nullptr;
  std::memcpy(grown, block, held);
  free_wiped(block);
  return grown;
}
// The copy comes from std::malloc so that it matches free_wiped, which libcurl will use to release
// it. The length includes the terminating NUL, and a failed allocation returns null.
char* copying_strdup(const char* text) {
  const std::size_t length = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(length));
  if (copy) std::memcpy(copy, text, length);
  return copy;
}

// Must run before the first easy handle is created: curl_easy_init would otherwise initialise
// libcurl by itself with the default allocator. call_once makes simultaneous first requests wait
// for one initialisation.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init_mem(CURL_GLOBAL_DEFAULT, std::malloc, free_wiped, wiping_realloc, copying_strdup, std::calloc);
  });
}

// Folds A to Z alone and ignores the locale, so other bytes, including those of UTF-8 sequences,
// compare exactly.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// A CR or LF inside a header value would start another header line, and a NUL would end the C
// string that libcurl reads. Other control characters, such as a tab, pass.
bool has_control_character(std::string_view text) {
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == '\0') return true;
  }
  return false;
}

// The characters HTTP permits in a header name or method. Space and colon are not among them, so a
// name cannot run into its value.
bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The state of one exchange. The request, options and sink are borrowed and must outlive it. The
// flags need no locking because libcurl runs the callbacks on the thread that is inside
// curl_easy_perform.
struct Transfer {
  const HttpRequest* request = nullptr;
  const HttpOptions* options = nullptr;
  const HttpBodySink* sink = nullptr;
  CURL* handle = nullptr;
  HttpResponse response;
  bool head_ready = false;
  bool cancelled = false;
  bool too_large = false;
  bool stalled = false;
  // The last time a byte came in or went out: a stall is measured from it.
  std::chrono::steady_clock::time_point last_byte = std::chrono::steady_clock::now();
  // Upload count seen at the last progress call; a difference from it means that bytes went out
  // since then.
  curl_off_t sent = 0;
  CancelFlag call_cancel = current_cancel_flag();

  // Any one of four sources ends the exchange: the request's flag, the client options' flag, the
  // flag picked up when the Transfer was built, or program shutdown. Relaxed loads are enough
  // because the flags are read for their own value and publish no other data.
  bool cancel_requested() const {
    return (request->cancel && request->cancel->load(std::memory_order_relaxed)) ||
           (options->cancel && options->cancel->load(std::memory_order_relaxed)) ||
           (call_cancel && call_cancel->load(std::memory_order_relaxed)) || program_stopping();
  }
};

// Called by libcurl once per header line. It must return the full length, even for lines it skips,
// because any other value makes libcurl fail the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  transfer->last_byte = std::chrono::steady_clock::now();
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    transfer->response.headers.clear();  // a new reply head (after 100 Continue, for one)
    return length;
  }
  if (line.empty()) {  // the end of a head: its status is known before any byte of the body
    long status = 0;
    curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
    // Interim replies do not count as the head. For a 100 followed by a 200, the first blank line
    // leaves head_ready false and the second one stores 200.
    if (status >= 200) {
      transfer->response.status = static_cast<int>(status);
      transfer->head_ready = true;
    }
    return length;
  }
  const std::size_t colon = line.find(':');
  // Lines without a colon or with an empty name are dropped. Repeated headers are kept as separate
  // entries in arrival order.
  if (colon == std::string_view::npos || colon == 0) return length;
  std::string name(line.substr(0, colon));
  for (char& c : name) c = ascii_lower(c);
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  transfer->response.headers.emplace_back(std::move(name), std::string(value));
  return length;
}

// Returning 0 for a non-empty piece makes libcurl stop with a write error; the flag set just
// before tells perform the real reason.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  transfer->last_byte = std::chrono::steady_clock::now();
  if (transfer->cancel_requested()) {
    transfer->cancelled = true;
    return 0;
  }
  // Covers a body that arrives without a completed head, so a sink still sees a status.
  if (!transfer->head_ready) {
    long status = 0;
    curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
    transfer->response.status = static_cast<int>(status);
    transfer->head_ready = true;
  }
  const std::string_view piece(data, length);
  // With a sink, the response it receives carries the status and headers while its body stays
  // empty, and max_body_bytes is not applied. A sink that returns false ends the exchange as
  // Cancelled.
  if (transfer->sink) {
    if (!(*transfer->sink)(transfer->response, piece)) {
      transfer->cancelled = true;
      return 0;
    }
    return length;
  }
  // Checked before appending, so the stored body never exceeds the limit. With a limit of 10 and 8
  // bytes held, a piece of 2 is accepted and a piece of 3 ends the transfer.
  if (transfer->response.body.size() + length > transfer->options->max_body_bytes) {
    transfer->too_large = true;
    return 0;
  }
  transfer->response.body.append(piece);
  return length;
}

// Called by libcurl at least once a second while the exchange lasts, also while nothing moves.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->cancel_requested()) {
    transfer->cancelled = true;
    return 1;
  }
  const auto now = std::chrono::steady_clock::now();
  // Incoming bytes already refresh last_byte in on_header and on_body, so the upload count alone
  // is compared here.
  if (uploaded != transfer->sent) {
    transfer->sent = uploaded;
    transfer->last_byte = now;
  }
  const auto stall = transfer->options->stall_timeout;
  // The clock starts when the Transfer is built, so time spent connecting counts towards a stall
  // as well. A stall_timeout of zero turns the check off.
  if (stall.count() > 0 && now - transfer->last_byte >= stall) {
    transfer->stalled = true;
    return 1;
  }
  return 0;
}

// The request's header lines as libcurl reads them: list nodes over our own wiped storage, so
// that the values are never copied into memory that is freed without wiping.
class HeaderList {
 public:
  explicit HeaderList(const std::vector<HttpHeader>& headers) {
    lines_.reserve(headers.size() + 1);
    for (const auto& header : headers) {
      SecretString line(header.name);
      line.append(": ");
      line.append(header.value.view());
      lines_.push_back(std::move(line));
    }
    // No "Expect: 100-continue" round trip before a larger body.
    lines_.emplace_back("Expect:");
    // Nodes are linked after all lines are in place, because they hold raw pointers into the
    // strings and into nodes_; growing either vector later could leave them dangling. The list is
    // not allocated by libcurl, so it must not be passed to curl_slist_free_all.
    nodes_.resize(lines_.size());
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      nodes_[i].data = const_cast<char*>(lines_[i].c_str());
      nodes_[i].next = i + 1 < lines_.size() ? &nodes_[i + 1] : nullptr;
    }
  }
  curl_slist* head() { return nodes_.empty() ? nullptr : nodes_.data(); }

 private:
  std::vector<SecretString> lines_;
  std::vector<curl_slist> nodes_;
};

std::string for_url(std::string_view url) { return fmt::format(" for url ({})", url); }

// Whole seconds are shown as such and anything else in milliseconds: 30000 gives "30 s" and 1500
// gives "1500 ms".
std::string seconds_text(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  if (ms % 1000 == 0) return fmt::format("{} s", ms / 1000);
  return fmt::format("{} ms", ms);
}

// Validates first, so a malformed request fails as Builder without any network traffic. Blocks
// until the exchange ends; a null sink means the body is collected in the response. An HTTP status
// such as 404 is a successful result here, not an error.
std::expected<HttpResponse, HttpError> perform(const HttpRequest& request, const HttpOptions& options,
                                               const HttpBodySink* sink) {
  const Transfer* started = nullptr;  // once the transfer runs: its reply status, when the head came
  // Adds the URL to each message and the reply status when a head had arrived. Failures before the
  // transfer is set up report status 0.
  const auto fail = [&](HttpFailure kind, std::string what) {
    const int status = started && started->head_ready ? started->response.status : 0;
    return std::unexpected(HttpError{kind, what + for_url(request.url), status});
  };

  const auto url = parse_url(request.url);
  if (!url || (url->scheme != "http" && url->scheme != "https") || url->host.empty()) {
    return fail(HttpFailure::Builder, "builder error: not an http or https address");
  }
  for (const auto& header : request.headers) {
    if (header.name.empty() || !std::all_of(header.name.begin(), header.name.end(), is_token_char)) {
      return fail(HttpFailure::Builder, "builder error: a header name is not a valid token");
    }
    if (has_control_character(header.value.view())) {
      return fail(HttpFailure::Builder, fmt::format("builder error: the value of header {} holds a line break or "
                                                    "NUL character",
                                                    header.name));
    }
  }
  for (char c : request.method) {
    if (!is_token_char(c)) return fail(HttpFailure::Builder, "builder error: the method is not a valid token");
  }

  global_init();
  CURL* handle = curl_easy_init();
  if (!handle) return fail(HttpFailure::Builder, "builder error: the HTTP library could not start a transfer");
  // Releases the handle on each return path below.
  struct Cleanup {
    CURL* handle;
    ~Cleanup() { curl_easy_cleanup(handle); }
  } cleanup{handle};

  Transfer transfer;
  started = &transfer;
  transfer.request = &request;
  transfer.options = &options;
  transfer.sink = sink;
  transfer.handle = handle;
  HeaderList headers(request.headers);
  char error_buffer[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // Without redirects allowed, a 3xx reply is returned to the caller like any other response.
  if (options.max_redirects > 0) {
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, static_cast<long>(options.max_redirects));
    // A request that began on https may not be redirected to plain http, whereas one that began on
    // http may move to either.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, url->scheme == "https" ? "https" : "http,https");
  } else {
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  }
  // Keeps libcurl from using signals for timeouts, which would be unsuitable in a program with
  // several threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.head());
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  // Progress reporting is off by default in libcurl; on_progress, and with it the cancel and stall
  // checks during silence, would never run without this.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  // A zero timeout leaves libcurl's default in force: a built-in limit for connecting, and none
  // for the whole transfer.
  if (options.connect_timeout.count() > 0) {
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  }
  if (options.total_timeout.count() > 0) {
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
  }
  // The pattern "*" bypasses the proxy for all hosts, including one set through environment
  // variables. Loopback addresses go direct even when use_proxy is set, since a proxy would
  // resolve them to its own machine.
  if (!options.use_proxy || host_is_loopback(url->host)) curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");

  if (request.method == "GET") {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  } else {
    // POSTFIELDS switches libcurl to POST, and CUSTOMREQUEST replaces just the verb. A PUT with a
    // body therefore sends it as a POST would, and a DELETE with an empty body sends none.
    if (request.method != "POST") curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method == "POST" || !request.body.empty()) {
      // libcurl keeps this pointer without copying, so the request body must stay unchanged until
      // curl_easy_perform returns. The explicit size lets the body contain NUL bytes.
      curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
  }

  const CURLcode code = curl_easy_perform(handle);
  // The flags are examined before the result code, because libcurl reports merely a write error or
  // an abort for these cases.
  if (transfer.too_large) {
    return fail(HttpFailure::TooLarge,
                fmt::format("error decoding response body: larger than {} bytes", options.max_body_bytes));
  }
  // Must precede the cancel check: a stall also ends as CURLE_ABORTED_BY_CALLBACK and would
  // otherwise be reported as Cancelled.
  if (transfer.stalled) {
    return fail(HttpFailure::Stalled, fmt::format("no data received for {}", seconds_text(options.stall_timeout)));
  }
  if (transfer.cancelled || code == CURLE_ABORTED_BY_CALLBACK) return fail(HttpFailure::Cancelled, "request cancelled");
  if (code != CURLE_OK) {
    // The error buffer holds the more specific text; it can be empty, in which case the general
    // text for the code is used.
    const std::string detail = error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
    if (code == CURLE_OPERATION_TIMEDOUT) {
      // libcurl uses one code for both timeouts, so the start of its message decides which limit
      // is named. This depends on libcurl's wording.
      if (detail.starts_with("Connection timed out") || detail.starts_with("Failed to connect")) {
        return fail(HttpFailure::Timeout, fmt::format("error sending request: no connection within {}",
                                                      seconds_text(options.connect_timeout)));
      }
      return fail(HttpFailure::Timeout,
                  fmt::format("operation timed out after {}", seconds_text(options.total_timeout)));
    }
    if (code == CURLE_PARTIAL_FILE && transfer.head_ready) {
      return fail(HttpFailure::Truncated, fmt::format("request or response body error: {}", detail));
    }
    // Chooses the wording alone; the kind is Connect either way. Failures before a head count as
    // sending, except receive errors and partial replies, which show that the reply was being
    // read.
    const bool sending = !transfer.head_ready && code != CURLE_RECV_ERROR && code != CURLE_PARTIAL_FILE;
    return fail(HttpFailure::Connect, fmt::format("{}: {}",
                                                  sending ? "error sending request"
                                                          : "request or response "
                                                            "body error",
                                                  detail));
  }
  if (!transfer.head_ready) {
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = static_cast<int>(status);
  }
  // The response is a member of a local, so it would be copied without the explicit move.
  return std::move(transfer.response);
}

// The text is for messages; unlisted codes get the placeholder, so status_line(299) gives "299
// <unknown status code>".
std::string_view reason_phrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "<unknown status code>";
  }
}

}  // namespace

// Returns the first match when a header is repeated. The view points into this response and lasts
// no longer than its header entry. A header present with an empty value yields an empty view, not
// nullopt.
std::optional<std::string_view> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equal_ignoring_case(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

std::expected<HttpResponse, HttpError> HttpClient::send(const HttpRequest& request) const {
  return perform(request, options_, nullptr);
}

// The sink is called on the calling thread and is not used after this returns, so a temporary will
// do.
std::expected<HttpResponse, HttpError> HttpClient::send_streamed(const HttpRequest& request,
                                                                 const HttpBodySink& sink) const {
  return perform(request, options_, &sink);
}

std::string status_line(int status) { return fmt::format("{} {}", status, reason_phrase(status)); }

json::ReadResult<json::Json> parse_reply(std::string_view body) {
  // A fresh budget for each call, so one large reply does not reduce what the next may contain.
  json::ValueBudget budget(kMaxReplyValues);
  return json::parse_strict(body, budget);
}

// The limit applies to the decoded text, and the note about the remaining bytes comes on top of
// it.
std::string quote_body(std::string_view body, std::size_t max_bytes) {
  std::string text = unicode::decode_utf8_lossy(body);
  if (text.size() <= max_bytes) return text;
  // Steps back over UTF-8 continuation bytes so that no character is split. For "abc€" (6 bytes)
  // and a limit of 4, the cut moves from 4 to 3, giving "abc… (3 more bytes)".
  std::size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  const std::size_t rest = text.size() - cut;
  text.resize(cut);
  return text + fmt::format("… ({} more bytes)", rest);
}

std::expected<std::string, std::string> service_origin(const char* variable, std::string_view default_origin) {
  const char* value = std::getenv(variable);
  // Unset and empty are treated alike. The default is returned as given, without the checks or the
  // slash trimming below.
  if (!value || !*value) return std::string(default_origin);
  const std::string_view text(value);
  const auto url = parse_url(text);
  // Callers can append a path to the result; a query or fragment would swallow it, so both are
  // refused.
  if (!url || (url->scheme != "http" && url->scheme != "https") || url->host.empty() || url->has_credentials ||
      url->rest.find_first_of("?#") != std::string::npos) {
    return std::unexpected(fmt::format(
        "{} is set to {}, which is not an http or https address with a host (and no user name, query or fragment).",
        variable, text));
  }
  if (url->scheme == "http" && !host_is_loopback(url->host)) {
    return std::unexpected(fmt::format(
        "{} is set to {}, a plain http address of another machine; use https, or http only on this machine.", variable,
        text));
  }
  // Trailing slashes go so that an appended path does not produce a double slash: a rest of
  // "/api//" becomes "/api", and "/" becomes empty.
  std::string path = url->rest;
  while (!path.empty() && path.back() == '/') path.pop_back();
  return url->origin() + path;
}

}  // namespace morvantix::platform
