#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "app/platform/browser_server.hpp"
#include "app/shell/channel.hpp"

namespace morvantix::platform {
namespace {

using app::Call;
using app::CommandResult;

class BrowserServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = generate_context();
    app::CommandTable table;
    table.add_async("open_fcs_file", [this](Call& call) -> CommandResult {
      ++runs_;
      return call.arg<std::string>("path");
    });
    table.add_async("get_fcs_keywords", [](Call&) -> CommandResult { return std::string("bad \xFF byte"); });
    table.add_async("ai_download_model", [](Call& call) -> CommandResult {
      const app::Channel channel = call.channel("onProgress");
      for (int i = 0; i < 3; ++i) channel.send(i);
      return nullptr;
    });
    dispatcher_ = std::make_unique<app::Dispatcher>(std::move(table));
    server_ = std::make_unique<BrowserServer>(context_, *dispatcher_, plugins_, globals_, token_);
    add_common_plugins(plugins_, context_, {});
    auto port = server_->bind(0);
    ASSERT_TRUE(port) << port.error();
    port_ = *port;
    thread_ = std::thread([this] { server_->run(); });
    for (int i = 0; i < 200 && !client().Get("/robots.txt"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  void TearDown() override {
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }

  httplib::Client client(const std::string& host = "127.0.0.1") const { return httplib::Client(host, port_); }
  httplib::Headers auth(const std::string& token) const { return {{"Authorization", "Bearer " + token}}; }
  std::string host_header() const { return "127.0.0.1:" + std::to_string(port_); }

  AppContext context_;
  app::PageGlobals globals_{true, app::LanguageState{"de", std::nullopt}, ""};
  PluginRouter plugins_;
  std::unique_ptr<app::Dispatcher> dispatcher_;
  std::unique_ptr<BrowserServer> server_;
  std::string token_ = make_token();
  int port_ = 0;
  std::thread thread_;
  std::atomic<int> runs_{0};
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
  auto duplicate = client().Post("/ipc/open_fcs_file", auth(token_), R"({"path": "a", "path": "b"})", "application/json");
  ASSERT_TRUE(duplicate);
  EXPECT_EQ(duplicate->status, 400);
  EXPECT_EQ(duplicate->body, "The command's arguments are not valid JSON: duplicate field `path`");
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

TEST_F(BrowserServerTest, RefusedRequestsGet403AndRunNothing) {
  const std::string body = R"({"path": "/a.fcs"})";
  struct Case {
    const char* what;
    httplib::Headers headers;
  };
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
  EXPECT_EQ(globals->body, R"({"priorInstall":true,"languageState":{"preference":"de"}})");
}

TEST_F(BrowserServerTest, ChannelMessagesReachTheCallingPagesStream) {
  std::string received;
  std::atomic<bool> got_end{false};
  httplib::Client stream = client();
  std::thread reader([&] {
    stream.Get("/__morvantix/events", {{"Authorization", "Bearer " + token_}, {"X-Morvantix-Client", "tab-1"}},
               [&](const char* data, std::size_t length) {
                 received.append(data, length);
                 got_end = received.find(R"("end":true)") != std::string::npos;
                 return !got_end;
               });
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto call = client().Post("/ipc/ai_download_model",
                            {{"Authorization", "Bearer " + token_}, {"X-Morvantix-Client", "tab-1"}},
                            R"({"onProgress": "__CHANNEL__:4"})", "application/json");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->body, "null");
  for (int i = 0; i < 500 && !got_end; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  stream.stop();
  reader.join();
  EXPECT_NE(received.find(R"(data: {"id":4,"index":0,"message":0,"kind":"channel"})"), std::string::npos) << received;
  EXPECT_NE(received.find(R"(data: {"id":4,"index":3,"end":true,"kind":"channel"})"), std::string::npos) << received;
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
  EXPECT_FALSE(host_allowed("127.0.0.1", 5190));
  EXPECT_FALSE(host_allowed("attacker.example:5190", 5190));
  EXPECT_TRUE(origin_allowed("http://127.0.0.1:5190", 5190));
  EXPECT_FALSE(origin_allowed("https://127.0.0.1:5190", 5190));
}

}  // namespace
}  // namespace morvantix::platform
