/*
 * Streams a URL into a file the caller opens, fetches JSON metadata, and holds small helpers for
 * rate-limit times and SHA-256 text. Callers of stream_into_file bring their own client, which
 * client_options can configure, while fetch_metadata builds one for each call. Failures are
 * returned as values with a kind or status, so callers can tell a refused request from a broken
 * transfer. The stall limit is the one piece of shared state; it is read when options are built,
 * so a change does not reach options made earlier.
 */
#include "app/ai/engine/download.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>

#include <fmt/format.h>

#include "app/data/file_io.hpp"
#include "app/platform/http_client.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::download {

namespace {

// The atomic lets one thread change the limit while another builds its options.
std::atomic<std::int64_t>& stall_seconds() {
  static std::atomic<std::int64_t> seconds{60};
  return seconds;
}

std::optional<std::uint64_t> announced_length(const platform::HttpResponse& head) {
  const auto value = head.header("content-length");
  if (!value || value->empty()) return std::nullopt;
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), length);
  // The whole value must be a decimal number that fits 64 bits. "12, 12" or an overflowing length
  // counts as not announced rather than as an error.
  if (error != std::errc() || end != value->data() + value->size()) return std::nullopt;
  return length;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::chrono::seconds stall_limit() { return std::chrono::seconds(stall_seconds().load()); }
void set_stall_limit(std::chrono::seconds limit) { stall_seconds() = limit.count(); }

platform::HttpOptions client_options(std::chrono::seconds connect) {
  platform::HttpOptions options;
  options.connect_timeout = connect;
  options.total_timeout = std::chrono::milliseconds(0);
  options.stall_timeout = stall_limit();
  options.max_redirects = 10;
  return options;
}

// The descriptor from open_file is not closed here on any path, so closing it is up to the caller.
// open_file must be set; the other callbacks are optional.
std::expected<std::uint64_t, Failure> stream_into_file(const platform::HttpClient& client, const std::string& url,
                                                       const Hooks& hooks) {
  platform::HttpRequest request;
  request.url = url;
  request.cancel = hooks.cancel;
  std::optional<int> fd;
  std::optional<Failure> own;  // a failure of ours that ended the exchange
  std::uint64_t received = 0;
  bool refused = false;
  // Called for every piece, but fd makes it act once. The status is checked before the file is
  // opened, so the body of an error reply is not written to it.
  const auto begin = [&](const platform::HttpResponse& head) -> bool {
    if (fd) return true;
    if (!head.success()) {
      refused = true;
      return false;
    }
    if (hooks.on_head) hooks.on_head(Head{head.status, announced_length(head)});
    auto opened = hooks.open_file();
    if (!opened) {
      own = Failure{FailureKind::Open, std::move(opened.error())};
      return false;
    }
    fd = *opened;
    return true;
  };
  auto reply = client.send_streamed(request, [&](const platform::HttpResponse& head, std::string_view piece) {
    if (!begin(head)) return false;
    if (auto written = app::write_all(*fd, piece); !written) {
      own = Failure{FailureKind::Write, std::move(written.error())};
      return false;
    }
    received += piece.size();
    if (hooks.after_piece) hooks.after_piece(received);
    return true;
  });
  // Checked before the client's own error, which would hide that opening or writing the file was
  // what stopped the exchange.
  if (own) return std::unexpected(std::move(*own));
  if (!reply) {
    const auto& error = reply.error();
    if (refused || (!fd && error.status != 0 && (error.status < 200 || error.status > 299))) {
      return std::unexpected(Failure{FailureKind::Status, platform::status_line(error.status)});
    }
    switch (error.kind) {
      case platform::HttpFailure::Stalled: return std::unexpected(Failure{FailureKind::Stalled, error.text});
      case platform::HttpFailure::Cancelled: return std::unexpected(Failure{FailureKind::Cancelled, error.text});
      case platform::HttpFailure::Truncated: return std::unexpected(Failure{FailureKind::Truncated, error.text});
      default: break;
    }
    // A known status or an open file shows that the reply had begun, so the failure lies in the
    // body and not in the request.
    const bool had_head = error.status != 0 || fd.has_value();
    return std::unexpected(Failure{had_head ? FailureKind::Body : FailureKind::Request, error.text});
  }
  if (!reply->success()) return std::unexpected(Failure{FailureKind::Status, platform::status_line(reply->status)});
  if (!begin(*reply)) {  // a 2xx reply without a body: the file is made all the same
    if (own) return std::unexpected(std::move(*own));
  }
  return received;
}

std::expected<json::Json, MetadataFailure> fetch_metadata(const std::string& url) {
  platform::HttpOptions options = client_options(std::chrono::seconds(10));
  // Limits the body to 8 MiB, that is 8 * 1,048,576 = 8,388,608 bytes.
  options.max_body_bytes = std::size_t{8} << 20;
  const platform::HttpClient client(options);
  platform::HttpRequest request;
  request.url = url;
  request.add_header("Accept", "application/json");
  request.add_header("User-Agent", "morvantix-fcs");
  auto reply = client.send(request);
  const auto failed = [](std::string text, int status = 0) {
    MetadataFailure failure;
    failure.text = std::move(text);
    failure.status = status;
    return failure;
  };
  if (!reply) return std::unexpected(failed(fmt::format("could not reach {} ({})", url, reply.error().text)));
  if (!reply->success()) {
    MetadataFailure failure = failed(fmt::format("{} answered HTTP {}", url, platform::status_line(reply->status)),
                                     reply->status);
    const auto remaining = reply->header("x-ratelimit-remaining");
    // A 403 can have other causes, so it counts as rate limiting only when the remaining quota is
    // reported as 0.
    if ((reply->status == 403 || reply->status == 429) && remaining && trimmed(*remaining) == "0") {
      failure.rate_limited = true;
      if (const auto reset = reply->header("x-ratelimit-reset")) {
        const std::string_view digits = trimmed(*reset);
        std::int64_t seconds = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
        // An unreadable or non-positive reset time is ignored, and the failure stays marked as
        // rate limited.
        if (error == std::errc() && end == digits.data() + digits.size() && seconds > 0) {
          failure.rate_limit_reset = seconds;
        }
      }
    }
    return std::unexpected(std::move(failure));
  }
  auto value = platform::parse_reply(reply->body);
  if (!value) return std::unexpected(failed(fmt::format("{} did not answer JSON ({})", url, value.error())));
  return std::move(*value);
}

std::string reset_time_text(std::int64_t reset, std::int64_t now) {
  ::tzset();  // the zone as it is set now
  const std::time_t at = static_cast<std::time_t>(reset);
  std::tm local{};
  char clock[64] = "";
  if (::localtime_r(&at, &local) == nullptr || std::strftime(clock, sizeof clock, "%H:%M %Z", &local) == 0) {
    return fmt::format("{} seconds from now", std::max<std::int64_t>(reset - now, 0));
  }
  const std::int64_t seconds = reset - now;
  // This also covers a reset time already past, where the difference is negative.
  if (seconds <= 60) return fmt::format("{} (in less than a minute)", clock);
  // Rounds up to whole minutes: 61 seconds give (61 + 59) / 60 = 2, and 120 seconds also give 2.
  const std::int64_t minutes = (seconds + 59) / 60;
  return fmt::format("{} (in {} minutes)", clock, minutes);
}

// Accepts exactly 64 hexadecimal digits in either case and returns them in lower case, so two
// digests can be compared as plain strings. Surrounding spaces make the text invalid.
std::optional<std::string> sha256_digits(std::string_view text) {
  if (text.size() != 64) return std::nullopt;
  const std::string lower = unicode::ascii_to_lower(text);
  if (lower.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
  return lower;
}

}  // namespace morvantix::ai::download
