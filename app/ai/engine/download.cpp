#include "app/ai/engine/download.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>

#include <fmt/format.h>

#include "app/data/file_io.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::download {

namespace {

std::atomic<std::int64_t>& stall_seconds() {
  static std::atomic<std::int64_t> seconds{60};
  return seconds;
}

std::optional<std::uint64_t> announced_length(const platform::HttpResponse& head) {
  const auto value = head.header("content-length");
  if (!value || value->empty()) return std::nullopt;
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), length);
  if (error != std::errc() || end != value->data() + value->size()) return std::nullopt;
  return length;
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

std::expected<std::uint64_t, Failure> stream_into_file(const platform::HttpClient& client, const std::string& url,
                                                       const Hooks& hooks) {
  platform::HttpRequest request;
  request.url = url;
  request.cancel = hooks.cancel;
  std::optional<int> fd;
  std::optional<Failure> own;  // a failure of ours that ended the exchange
  std::uint64_t received = 0;
  bool refused = false;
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
    const bool had_head = error.status != 0 || fd.has_value();
    return std::unexpected(Failure{had_head ? FailureKind::Body : FailureKind::Request, error.text});
  }
  if (!reply->success()) return std::unexpected(Failure{FailureKind::Status, platform::status_line(reply->status)});
  if (!begin(*reply)) {  // a 2xx reply without a body: the file is made all the same
    if (own) return std::unexpected(std::move(*own));
  }
  return received;
}

std::expected<json::Json, std::string> fetch_metadata(const std::string& url) {
  platform::HttpOptions options = client_options(std::chrono::seconds(10));
  options.max_body_bytes = std::size_t{8} << 20;
  const platform::HttpClient client(options);
  platform::HttpRequest request;
  request.url = url;
  request.add_header("Accept", "application/json");
  request.add_header("User-Agent", "morvantix-fcs");
  auto reply = client.send(request);
  if (!reply) return std::unexpected(fmt::format("could not reach {} ({})", url, reply.error().text));
  if (!reply->success())
    return std::unexpected(fmt::format("{} answered HTTP {}", url, platform::status_line(reply->status)));
  auto value = json::parse_strict(reply->body);
  if (!value) return std::unexpected(fmt::format("{} did not answer JSON ({})", url, value.error()));
  return std::move(*value);
}

std::optional<std::string> sha256_digits(std::string_view text) {
  if (text.size() != 64) return std::nullopt;
  const std::string lower = unicode::ascii_to_lower(text);
  if (lower.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
  return lower;
}

}  // namespace morvantix::ai::download
