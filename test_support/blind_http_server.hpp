#pragma once
// An HTTP server on 127.0.0.1 for the tests that look for copies of a secret in the test process's
// memory: it reads each request into one buffer of its own, looks in it for the patterns it was
// told of, overwrites it with zero bytes and answers with the one reply it was given. It keeps
// nothing of what it read (no header, no body), so that any copy a scan finds was made by the code
// under test.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "test_support/memory_scan.hpp"

namespace morvantix::testing {

class BlindHttpServer {
 public:
  // Every request gets `reply`: the whole response, head and body, as it goes on the wire.
  explicit BlindHttpServer(std::string reply);
  ~BlindHttpServer();
  BlindHttpServer(const BlindHttpServer&) = delete;
  BlindHttpServer& operator=(const BlindHttpServer&) = delete;

  // A response of `status` with a body of that content type, its length announced.
  static std::string response(std::string_view content_type, std::string_view body, int status = 200);

  // A pattern to look for in each request (kept masked, as the memory scan's are).
  void look_for(std::string name, std::string_view bytes);

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The number of requests answered.
  std::size_t requests() const { return requests_.load(); }
  // The names of the patterns found in the requests, once per request that held them.
  std::vector<std::string> seen() const;

 private:
  void serve();
  void handle(int connection);

  std::string reply_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> requests_{0};
  std::vector<std::uint8_t> buffer_;  // allocated once, never grown
  mutable std::mutex mutex_;
  std::vector<MemoryPattern> patterns_;
  std::vector<std::string> seen_;
  std::thread thread_;
};

}  // namespace morvantix::testing
