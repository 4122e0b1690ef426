#pragma once
// One GET streamed into a file, shared by the engine's archive downloads and the model downloads:
// the file is opened only once a reply with a status from 200 to 299 has arrived (so a refused
// download leaves no file), each piece of the body is written as it comes and never held whole,
// and a download ends when no byte arrives for the stall limit, when its cancel flag is raised,
// or when the connection breaks.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/platform/http_client.hpp"
#include "core/common/json_reader.hpp"

namespace morvantix::ai::download {

// The longest wait for the next byte of a download (60 s; shorter in tests).
std::chrono::seconds stall_limit();
void set_stall_limit(std::chrono::seconds limit);

// The client settings of a download: `connect` to connect, the stall limit, no overall limit,
// up to 10 redirects.
platform::HttpOptions client_options(std::chrono::seconds connect);

struct Head {
  int status = 0;
  std::optional<std::uint64_t> length;  // the exact length the reply announces, if any
};

enum class FailureKind {
  Request,    // no reply (connection, name resolution, TLS, redirects, a bad address)
  Status,     // a reply outside 200 to 299; `text` is its status line ("404 Not Found")
  Body,       // the body broke off
  Truncated,  // the connection closed before the announced length had arrived
  Open,       // the file could not be opened
  Write,      // a piece could not be written
  Stalled,    // no byte for the stall limit
  Cancelled,  // the cancel flag
};

struct Failure {
  FailureKind kind;
  std::string text;  // the client's, the system's, or the status line
};

struct Hooks {
  // Once a 2xx head is in, before the file is opened.
  std::function<void(const Head&)> on_head;
  // Opens the file that receives the body (a descriptor the caller owns), or the system's reason.
  std::function<std::expected<int, std::string>()> open_file;
  // After each piece has been written, with the bytes written so far.
  std::function<void(std::uint64_t received)> after_piece;
  std::shared_ptr<const std::atomic<bool>> cancel;
};

// Streams the body of GET `url` into the file; the bytes written.
std::expected<std::uint64_t, Failure> stream_into_file(const platform::HttpClient& client, const std::string& url,
                                                       const Hooks& hooks);

// Why the metadata could not be read. `text` is in words that follow "because": "could not reach
// …", "… answered HTTP 404 Not Found", "… did not answer JSON".
struct MetadataFailure {
  std::string text;
  int status = 0;  // the reply's status; 0 when there was no reply or it was not the failure
  // The reply said that the hourly limit of anonymous requests is used up (a 403 or 429 with
  // "x-ratelimit-remaining: 0"); the reset time it gave ("x-ratelimit-reset", seconds since 1970).
  bool rate_limited = false;
  std::optional<std::int64_t> rate_limit_reset;
};

// The metadata a publisher states for its downloads (a release's list of files, a model
// repository's tree), read before anything is fetched: GET `url` for a JSON document of at most
// 8 MiB, with the stall limit of the downloads and redirects followed.
std::expected<json::Json, MetadataFailure> fetch_metadata(const std::string& url);

// "14:05 UTC (in 23 minutes)": the local time of a reset given in seconds since 1970, and how far
// off it is from `now`.
std::string reset_time_text(std::int64_t reset, std::int64_t now);

// Whether `text` is a SHA-256 digest as publishers write it: 64 hexadecimal digits, in either
// letter case; the lower-case form, or none.
std::optional<std::string> sha256_digits(std::string_view text);

}  // namespace morvantix::ai::download
