#include "test_support/blind_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <span>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

namespace morvantix::testing {

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

bool wait_readable(int fd, const std::atomic<bool>& stopping) {
  while (!stopping.load()) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 50);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
  return false;
}

// The value of Content-Length in a request head (letters of any case), 0 without one.
std::size_t content_length(std::string_view head) {
  constexpr std::string_view kName = "\r\ncontent-length:";
  for (std::size_t at = 0; at + kName.size() <= head.size(); ++at) {
    bool same = true;
    for (std::size_t k = 0; k < kName.size() && same; ++k) {
      same = std::tolower(static_cast<unsigned char>(head[at + k])) == kName[k];
    }
    if (!same) continue;
    std::size_t begin = at + kName.size();
    while (begin < head.size() && head[begin] == ' ') ++begin;
    std::size_t length = 0;
    std::from_chars(head.data() + begin, head.data() + head.size(), length);
    return length;
  }
  return 0;
}

}  // namespace

std::string BlindHttpServer::response(std::string_view content_type, std::string_view body, int status) {
  return fmt::format("HTTP/1.1 {} Reply\r\nContent-Type: {}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
                     status, content_type, body.size(), body);
}

BlindHttpServer::BlindHttpServer(std::string reply) : reply_(std::move(reply)), buffer_(kBufferBytes) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("the blind test server could not listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

BlindHttpServer::~BlindHttpServer() {
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

void BlindHttpServer::look_for(std::string name, std::string_view bytes) {
  MemoryPattern pattern(std::move(name), std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  std::lock_guard lock(mutex_);
  patterns_.push_back(std::move(pattern));
}

std::vector<std::string> BlindHttpServer::seen() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

void BlindHttpServer::serve() {
  while (wait_readable(listener_, stopping_)) {
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    handle(connection);
    ::close(connection);
  }
}

void BlindHttpServer::handle(int connection) {
  std::size_t have = 0;
  std::size_t wanted = 0;  // head and body, once the head is whole
  const auto* data = reinterpret_cast<const char*>(buffer_.data());
  while (wanted == 0 || have < wanted) {
    if (have == buffer_.size() || !wait_readable(connection, stopping_)) break;
    const ssize_t n = ::recv(connection, buffer_.data() + have, buffer_.size() - have, 0);
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
    if (wanted == 0) {
      const std::string_view text(data, have);
      const auto end = text.find("\r\n\r\n");
      if (end != std::string_view::npos) wanted = end + 4 + content_length(text.substr(0, end + 2));
    }
  }
  {
    std::lock_guard lock(mutex_);
    for (const auto& pattern : patterns_) {
      if (!pattern.places_in(std::span(buffer_).first(have)).empty()) seen_.push_back(pattern.name());
    }
  }
  ::explicit_bzero(buffer_.data(), have);
  ++requests_;
  std::size_t sent = 0;
  while (sent < reply_.size()) {
    const ssize_t n = ::send(connection, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(connection, SHUT_WR);
}

}  // namespace morvantix::testing
