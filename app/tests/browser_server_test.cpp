/*
 * Runs a BrowserServer on a loopback port and talks to it over HTTP, partly through httplib and
 * partly through raw sockets. The fixture registers small handlers, binds the server, runs it on a
 * second thread and waits for a first answer; tearing down stops the server and then joins the
 * thread. Handlers report through two atomics, a count of runs and whether the caller was seen to
 * leave, which the tests read from their own thread. A derived fixture shortens the limits. The
 * last two tests do without the fixture: one decides itself when accepting starts, the other calls
 * the token, host and origin checks directly.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/platform/browser_server.hpp"
#include "app/platform/call_cancel.hpp"
#include "app/platform/channel.hpp"
#include "app/platform/events.hpp"

namespace morvantix::platform {
namespace {

using app::Call;
using app::CommandResult;

class BrowserServerTest : public ::testing::Test {
 protected:
  // Called from SetUp and not from a constructor, where a virtual call would not reach the
  // override in ShortLimits.
  virtual BrowserLimits limits() const { return {}; }

  void SetUp() override {
    context_ = generate_context();
    app::CommandTable table;
    table.add_async("open_fcs_file", [this](Call& call) -> CommandResult {
      // Counted before the argument is read, so a call without its path still counts; a request
      // refused before its handler starts leaves runs_ alone.
      ++runs_;
      return call.arg<std::string>("path");
    });
    table.add_async("get_fcs_keywords", [](Call&) -> CommandResult { return std::string("bad \xFF byte"); });
    table.add_async("ai_download_model", [](Call& call) -> CommandResult {
      const app::Channel channel = call.channel("onProgress");
      // Sends 0, 1 and 2 at indexes 0 to 2 and no end of its own. The end message at index 3 that
      // the stream test expects comes from the channel.
      for (int i = 0; i < 3; ++i) channel.send(i);
      return nullptr;
    });
    // Waits (ten seconds at most) until its caller leaves, and tells what it saw.
    table.add_exchange("ai_chat", [this](Call&) -> CommandResult {
      ++runs_;
      for (int i = 0; i < 1000 && !current_call_cancelled(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // Set once the wait is over: true if the caller left, false after all 1000 waits of 10 ms.
      // Until then the optional is empty, which tells the test that the handler has not finished.
      saw_caller_gone_ = current_call_cancelled();
      return nullptr;
    });
    dispatcher_ = std::make_unique<app::Dispatcher>(std::move(table));
    server_ = std::make_unique<BrowserServer>(context_, *dispatcher_, plugins_, globals_, token_, limits());
    add_common_plugins(plugins_, context_, {});
    // Port 0 lets the system pick a free port, so tests running side by side do not collide; the
    // result is the port really bound.
    auto port = server_->bind(0);
    ASSERT_TRUE(port) << port.error();
    port_ = *port;
    thread_ = std::thread([this] { server_->run(); });
    for (int i = 0; i < 200 && !client().Get("/robots.txt"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  void TearDown() override {
    server_->stop();
    // The stop has to come first, or the join would wait for ever on run(). If SetUp ended at a
    // failed bind there is no thread, and joining it would throw.
    if (thread_.joinable()) thread_.join();
  }

  httplib::Client client(const std::string& host = "127.0.0.1") const { return httplib::Client(host, port_); }
  httplib::Headers auth(const std::string& token) const { return {{"Authorization", "Bearer " + token}}; }
  std::string host_header() const { return "127.0.0.1:" + std::to_string(port_); }

  // context_, globals_, plugins_ and dispatcher_ are handed to the server and declared before it,
  // so they are destroyed after it.
  AppContext context_;
  app::PageGlobals globals_{true, app::LanguageState{"de", std::nullopt}, ""};
  PluginRouter plugins_;
  std::unique_ptr<app::Dispatcher> dispatcher_;
  std::unique_ptr<BrowserServer> server_;
  std::string token_ = make_token();
  int port_ = 0;
  std::thread thread_;
  std::atomic<int> runs_{0};
  std::atomic<std::optional<bool>> saw_caller_gone_{std::nullopt};
};

TEST_F(BrowserServerTest, ACallWithTheTokenRunsAndAnswers) {
  auto ok = client().Post("/ipc/open_fcs_file", auth(token_), R"({"path": "/a.fcs"})", "application/json");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, R"("/a.fcs")");
  auto missing = client().Post("/ipc/open_fcs_file", auth(token_), "{}", "application/json");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 400);
  EXPECT_EQ(missing->body,
            "invalid args `path` for command `open_fcs_file`: command open_fcs_file missing required key path");
  auto unknown = client().Post("/ipc/Open_fcs_file", auth(token_), "{}", "application/json");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 400);
  EXPECT_EQ(unknown->body, "Command Open_fcs_file not found");
  auto duplicate = client().Post("/ipc/open_fcs_file", auth(token_), R"({"path": "a", "path": "b"})",
                                 "application/json");
  ASSERT_TRUE(duplicate);
  EXPECT_EQ(duplicate->status, 400);
  EXPECT_EQ(duplicate->body, "The command's arguments are not valid JSON: duplicate field `path`");
  // %7C is the escaped | of the command name, which the message shows decoded.
  auto acl = client().Post("/ipc/plugin:process%7Cexit", auth(token_), "{}", "application/json");
  ASSERT_TRUE(acl);
  EXPECT_EQ(acl->body, "Command plugin:process|exit not allowed by ACL");
  auto bad_text = client().Post("/ipc/get_fcs_keywords", auth(token_), "{}", "application/json");
  ASSERT_TRUE(bad_text);
  EXPECT_EQ(bad_text->status, 200);
  EXPECT_EQ(bad_text->body, "\"bad \xEF\xBF\xBD byte\"") << "invalid UTF-8 does not lose the answer";
  auto version = client().Post("/ipc/plugin:app%7Cversion", auth(token_), "", "application/json");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->body, R"("0.5.0")");
}

// Whatever follows the arguments but white space refuses them, a NUL and what comes after it
// as much as anything else; and a refusal quotes none of a long token it read.
TEST_F(BrowserServerTest, ArgumentsFollowedByAnythingButWhiteSpaceAreRefused) {
  using namespace std::string_literals;
  const std::string value = R"({"path": "/a.fcs"})";
  const auto refusal = [&](const std::string& after) {
    auto refused = client().Post("/ipc/open_fcs_file", auth(token_), value + after, "application/json");
    EXPECT_TRUE(refused && refused->status == 400) << (refused ? refused->body : "no answer");
    return refused ? refused->body : std::string();
  };
  const std::string stray = refusal("x");
  EXPECT_EQ(stray,
            "The command's arguments are not valid JSON: parse error at line 1, column 19: syntax error while parsing "
            "value - invalid literal; expected end of input");
  // The s suffix keeps the bytes after the NUL; a plain literal would end there and add nothing to
  // the value. The value is 18 characters long, so whatever follows is refused at column 19, with
  // the same text as for x.
  for (const std::string& after : {"\0"s, "\0{\"garbage\":"s, "\0xxx"s}) EXPECT_EQ(refusal(after), stray);
  EXPECT_TRUE(refusal(" {}").starts_with("The command's arguments are not valid JSON: "));
  EXPECT_EQ(runs_, 0);
  auto spaced = client().Post("/ipc/open_fcs_file", auth(token_), value + " \t\r\n", "application/json");
  ASSERT_TRUE(spaced);
  EXPECT_EQ(spaced->status, 200) << spaced->body;

  // A string that never closes makes the body one token of 1 or 16 MiB. An answer under 300 bytes
  // shows that it is not echoed.
  for (const std::size_t length : {std::size_t{1} << 20, std::size_t{16} << 20}) {
    const std::string unclosed = R"({"path": ")" + std::string(length, 'a');
    auto refused = client().Post("/ipc/open_fcs_file", auth(token_), unclosed, "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_LT(refused->body.size(), 300u) << refused->body.substr(0, 300);
  }
}

TEST_F(BrowserServerTest, RefusedRequestsGet403AndRunNothing) {
  const std::string body = R"({"path": "/a.fcs"})";
  struct Case {
    const char* what;
    httplib::Headers headers;
  };
  // Each case breaks one thing and leaves the rest valid, so a 403 can be put down to that check.
  // The prefix case sends 32 of the 64 characters: a comparison that stopped at the shorter length
  // would let it in.
  const std::vector<Case> cases = {
      {"no token", {}},
      {"wrong token", auth(make_token())},
      {"token as a prefix", auth(token_.substr(0, 32))},
      {"foreign host", {{"Authorization", "Bearer " + token_}, {"Host", "evil.example:" + std::to_string(port_)}}},
      {"foreign origin", {{"Authorization", "Bearer " + token_}, {"Origin", "http://evil.example"}}},
      {"null origin", {{"Authorization", "Bearer " + token_}, {"Origin", "null"}}},
      {"other port", {{"Authorization", "Bearer " + token_}, {"Origin", "http://127.0.0.1:1"}}},
  };
  for (const auto& tc : cases) {
    auto response = client().Post("/ipc/open_fcs_file", tc.headers, body, "application/json");
    ASSERT_TRUE(response) << tc.what;
    EXPECT_EQ(response->status, 403) << tc.what;
    auto globals = client().Get("/__morvantix/globals", tc.headers);
    ASSERT_TRUE(globals) << tc.what;
    EXPECT_EQ(globals->status, 403) << tc.what;
  }
  EXPECT_EQ(runs_, 0);
  auto page = client().Get("/", {{"Host", "evil.example"}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 403) << "a foreign Host is refused for the page too";
  // The server's own origin with the right token gets through, and runs_ going from 0 to 1 shows
  // that the count above would have caught a run.
  auto same_origin = client().Post("/ipc/open_fcs_file",
                                   {{"Authorization", "Bearer " + token_}, {"Origin", "http://" + host_header()}}, body,
                                   "application/json");
  ASSERT_TRUE(same_origin);
  EXPECT_EQ(same_origin->status, 200);
  EXPECT_EQ(runs_, 1);
}

TEST_F(BrowserServerTest, ListensOnLoopbackAddressOneOnly) {
  EXPECT_TRUE(client("127.0.0.1").Get("/robots.txt"));
  auto other = client("127.0.0.2");
  other.set_connection_timeout(1);
  EXPECT_FALSE(other.Get("/robots.txt")) << "127.0.0.2 reaches the same machine but not this server";
}

TEST_F(BrowserServerTest, ServesThePageWithItsPolicyAndTheGlobals) {
  auto page = client().Get("/settings");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<html"), std::string::npos);
  EXPECT_TRUE(page->get_header_value("Content-Security-Policy").starts_with("default-src 'self'; "));
  auto globals = client().Get("/__morvantix/globals", auth(token_));
  ASSERT_TRUE(globals);
  // The whole text is compared, so it also fixes that the unset language value and the empty
  // string leave no key behind.
  EXPECT_EQ(globals->body, R"({"priorInstall":true,"languageState":{"preference":"de"}})");
}

TEST_F(BrowserServerTest, ChannelMessagesReachTheCallingPagesStream) {
  std::string received;
  std::atomic<bool> got_end{false};
  httplib::Client stream = client();
  // Get returns only when the stream ends or the receiver returns false, hence the thread. A chunk
  // may split a message, so the search runs over all the text so far.
  std::thread reader([&] {
    stream.Get("/__morvantix/events", {{"Authorization", "Bearer " + token_}, {"X-Morvantix-Client", "tab-1"}},
               [&](const char* data, std::size_t length) {
                 received.append(data, length);
                 got_end = received.find(R"("end":true)") != std::string::npos;
                 return !got_end;
               });
  });
  // Gives the stream time to open before the call. Both requests name tab-1, which ties the
  // channel's messages to this stream.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto call = client().Post("/ipc/ai_download_model",
                            {{"Authorization", "Bearer " + token_}, {"X-Morvantix-Client", "tab-1"}},
                            R"({"onProgress": "__CHANNEL__:4"})", "application/json");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->body, "null");
  for (int i = 0; i < 500 && !got_end; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Ends the read if the end message never came, so that the join returns. received is read only
  // after the join, when no other thread writes to it.
  stream.stop();
  reader.join();
  EXPECT_NE(received.find(R"(data: {"id":4,"index":0,"message":0,"kind":"channel"})"), std::string::npos) << received;
  EXPECT_NE(received.find(R"(data: {"id":4,"index":3,"end":true,"kind":"channel"})"), std::string::npos) << received;
}

// ---- clients that are slow, idle, many or new ----

// A raw connection to the server, for requests no HTTP client library would send.
class RawClient {
 public:
  // A non-blocking connect returns -1 while the handshake is still under way, so connect_result_
  // is no verdict then; established_within gives it.
  explicit RawClient(int port, bool blocking = true) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect_result_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  int fd() const { return fd_; }
  bool connected_at_once() const { return connect_result_ == 0; }
  bool send(std::string_view bytes) const {
    // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and end the test
    // program. A partial write counts as a failure too.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Whether the connection finished connecting within `wait` (for a non-blocking connect).
  bool established_within(std::chrono::milliseconds wait) const {
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) != 1) return false;
    // The socket turns ready when connecting succeeds and also when it fails, so SO_ERROR has to
    // tell the two apart.
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
  }
  // Everything the server sends until it closes the connection, waiting at most `wait` in all.
  std::optional<std::string> read_until_closed(std::chrono::milliseconds wait) const {
    // No value means that the connection was still open at the deadline, and what had arrived is
    // dropped. A string, even an empty one, means that it was closed.
    std::string received;
    const auto end = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      // At least 1, since a negative time-out would make poll wait without end.
      if (::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 1))) != 1) continue;
      char buffer[4096];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      // 0 is an orderly close and -1 an error such as a reset; both count as closed.
      if (n <= 0) return received;
      received.append(buffer, static_cast<std::size_t>(n));
    }
    return std::nullopt;
  }

 private:
  int fd_ = -1;
  int connect_result_ = -1;
};

TEST_F(BrowserServerTest, ACallWhoseCallerClosesTheConnectionIsToldSo) {
  {
    // The block bounds the life of the socket: leaving it closes the connection while the handler
    // is still waiting.
    RawClient raw(port_);
    const std::string body = "{}";
    ASSERT_TRUE(raw.send(
        "POST /ipc/ai_chat HTTP/1.1\r\nHost: " + host_header() + "\r\nAuthorization: Bearer " + token_ +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
    // Waits for the handler to start; otherwise the connection could close before there is a call
    // to tell.
    for (int i = 0; i < 1000 && runs_ == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(runs_, 1);
  }  // the page goes away
  // Waits for the optional to be filled, whatever its value. The checks below then tell a
  // departure that was noticed from a handler that ran out its time.
  for (int i = 0; i < 1000 && !saw_caller_gone_.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(saw_caller_gone_.load().has_value());
  EXPECT_TRUE(*saw_caller_gone_.load());
}

struct ShortLimits : BrowserServerTest {
  BrowserLimits limits() const override {
    // Small enough for the tests to go past: 192 connections against 64, a pause of 400 ms against
    // 300, and 21 pages against 8.
    BrowserLimits l;
    l.header_deadline = std::chrono::milliseconds(1000);
    l.max_connections = 64;
    l.page_idle = std::chrono::milliseconds(300);
    l.max_pages = 8;
    return l;
  }
};

TEST_F(ShortLimits, IdleAndSlowHeadersHoldUpNoRequestWithTheToken) {
  // The blank line that ends a header is missing, so the server has to go on waiting for more.
  const std::string partial = "GET / HTTP/1.1\r\nHost: " + host_header() + "\r\n";
  // Three times as many as connections are allowed, each holding a header that never ends.
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 192; ++i) {
    idle.push_back(std::make_unique<RawClient>(port_));
    idle.back()->send(partial);
  }
  httplib::Client with_token = client();
  with_token.set_read_timeout(20, 0);
  auto answer = with_token.Post("/ipc/open_fcs_file", auth(token_), R"({"path": "/a.fcs"})", "application/json");
  ASSERT_TRUE(answer) << "a call with the token is served beside them";
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, R"("/a.fcs")");

  // A client sending its header a byte at a time, each well within any per-read time-out, is
  // closed once the whole header is overdue.
  RawClient trickle(port_);
  const std::string header = partial + "X-Padding: " + std::string(200, 'x') + "\r\n\r\n";
  bool closed = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // At about 50 ms a byte, the 200 padding characters alone would take 10 seconds, against a
  // deadline of 1 second for the header. read_until_closed serves as both the pause and the check
  // for the close.
  for (std::size_t i = 0; i < header.size() && !closed && std::chrono::steady_clock::now() < give_up; ++i) {
    closed = !trickle.send(header.substr(i, 1)) || trickle.read_until_closed(std::chrono::milliseconds(50)).has_value();
  }
  EXPECT_TRUE(closed) << "the server waited for the whole trickled header";
  for (const auto& c : idle) {
    EXPECT_TRUE(c->read_until_closed(std::chrono::seconds(20)).has_value()) << "an idle connection was kept for good";
  }
}

TEST_F(ShortLimits, PageRecordsOfPagesNotSeenForAWhileGoAndTheirNumberIsCapped) {
  const auto call_as = [&](const std::string& id) {
    auto r = client().Post("/ipc/open_fcs_file", {{"Authorization", "Bearer " + token_}, {"X-Morvantix-Client", id}},
                           R"({"path": "/a.fcs"})", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
  };
  // A tab with its event stream open stays, however long it has been quiet.
  RawClient stream(port_);
  stream.send("GET /__morvantix/events HTTP/1.1\r\nHost: " + host_header() + "\r\nAuthorization: Bearer " + token_ +
              "\r\nX-Morvantix-Client: open-tab\r\n\r\n");
  // No value is the result wanted here: the stream is still open after 200 ms. The response header
  // read meanwhile is thrown away.
  ASSERT_FALSE(stream.read_until_closed(std::chrono::milliseconds(200)).has_value());
  for (int i = 0; i < 20; ++i) call_as("tab-" + std::to_string(i));
  EXPECT_EQ(server_->page_count(), 8u);
  // Longer than page_idle, so the tabs kept under the cap are out of date by the next call. Of the
  // 21 pages seen only the streaming one remains, and tab-new makes two.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  call_as("tab-new");
  EXPECT_EQ(server_->page_count(), 2u) << "the streaming tab and the one just seen";

  // The streaming tab still gets what is sent to every page.
  emit_event("test-event", {{"n", 1}});
  std::string received;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Reads the socket directly because the stream stays open: read_until_closed would drop its text
  // at the deadline.
  while (received.find("test-event") == std::string::npos && std::chrono::steady_clock::now() < end) {
    char buffer[4096];
    pollfd p{stream.fd(), POLLIN, 0};
    if (::poll(&p, 1, 100) == 1) {
      const ssize_t n = ::recv(stream.fd(), buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
    }
  }
  EXPECT_NE(received.find(R"(data: {"kind":"event","event":"test-event","payload":{"n":1}})"), std::string::npos)
      << received;
}

TEST(BrowserServerBacklog, ABurstOfConnectionsWaitsUntilTheServerAcceptsThem) {
  const AppContext context = generate_context();
  const app::Dispatcher dispatcher{app::CommandTable()};
  PluginRouter plugins;
  const app::PageGlobals globals{false, std::nullopt, ""};
  BrowserServer server(context, dispatcher, plugins, globals, make_token());
  auto port = server.bind(0);
  ASSERT_TRUE(port) << port.error();

  // Before the server accepts a single one, the system completes as many connections as the
  // listen backlog holds; the others would wait for a retry of their first packet, or be reset.
  int somaxconn = 128;
  // Linux caps the backlog of a listening socket at this number. If the file cannot be opened, 128
  // stays. The burst keeps below the cap: 128 gives 127 connections, 4096 gives 200.
  std::ifstream("/proc/sys/net/core/somaxconn") >> somaxconn;
  const int burst = std::min(200, somaxconn - 1);
  std::vector<std::unique_ptr<RawClient>> burst_clients;
  // Non-blocking, so that a connection that cannot complete does not hold up the ones after it.
  for (int i = 0; i < burst; ++i) burst_clients.push_back(std::make_unique<RawClient>(*port, false));
  int established = 0;
  for (const auto& c : burst_clients) established += c->established_within(std::chrono::milliseconds(500)) ? 1 : 0;
  EXPECT_EQ(established, burst);

  // Only EXPECT from here to the join: an ASSERT would leave the function with the thread still
  // joinable, and its destructor would end the program.
  std::thread serving([&] { server.run(); });
  // Connection: close makes the server close after its answer, which is what read_until_closed
  // waits for below.
  const std::string request = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(*port) +
                              "\r\nConnection: close\r\n\r\n";
  for (const auto& c : burst_clients) {
    pollfd p{c->fd(), POLLOUT, 0};
    ::poll(&p, 1, 1000);
    EXPECT_TRUE(c->send(request));
  }
  int answered = 0;
  for (const auto& c : burst_clients) {
    const auto response = c->read_until_closed(std::chrono::seconds(20));
    answered += response && response->starts_with("HTTP/1.1 200 OK\r\n") ? 1 : 0;
  }
  EXPECT_EQ(answered, burst);
  server.stop();
  serving.join();
}

TEST(BrowserSecurity, TokensHostsAndPorts) {
  const auto a = make_token();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, make_token());
  EXPECT_TRUE(tokens_equal(a, a));
  EXPECT_FALSE(tokens_equal(a, a.substr(1)));
  EXPECT_TRUE(host_allowed("127.0.0.1:5190", 5190));
  EXPECT_TRUE(host_allowed("localhost:5190", 5190));
  EXPECT_FALSE(host_allowed("127.0.0.1:5191", 5190));
  // The port is part of the match: without it, or with another one, even the right name is
  // refused. For an origin the scheme counts as well, so https fails where http passes.
  EXPECT_FALSE(host_allowed("127.0.0.1", 5190));
  EXPECT_FALSE(host_allowed("attacker.example:5190", 5190));
  EXPECT_TRUE(origin_allowed("http://127.0.0.1:5190", 5190));
  EXPECT_FALSE(origin_allowed("https://127.0.0.1:5190", 5190));
}

}  // namespace
}  // namespace morvantix::platform
