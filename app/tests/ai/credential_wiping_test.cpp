// A secret the page sends with ai_set_credential through the browser server is held in one place
// only, the settings, and once ai_clear_all_keys has wiped that one no copy of it is left in the
// process's writable memory: not in the bytes the server read, not in the request body it
// gathered, not in the arguments parsed from it, not in freed blocks.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/ai/settings/settings.hpp"
#include "app/platform/browser_server.hpp"
#include "app/platform/secret_string.hpp"
#include "app/tests/ai/ai_fixture.hpp"
#include "test_support/memory_scan.hpp"
#include "test_support/random_secret.hpp"

namespace morvantix::app::testing {
namespace {

using morvantix::testing::found_in_memory;
using morvantix::testing::MemoryPattern;
using morvantix::testing::with_random_secret;

struct Reply {
  int status = 0;
  platform::WipedString body;
};

// One POST of `body` to /ipc/{command} as the page sends it, on a connection of its own; the request
// text is wiped once sent.
Reply post(int port, const std::string& token, const std::string& command, std::string_view body) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
  const std::string head = fmt::format(
      "POST /ipc/{} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nAuthorization: Bearer {}\r\nContent-Type: application/json\r\n"
      "Content-Length: {}\r\nConnection: close\r\n\r\n",
      command, port, token, body.size());
  std::string request;
  request.reserve(head.size() + body.size());
  request.append(head).append(body);
  std::size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::explicit_bzero(request.data(), request.capacity());
  // The answer is received in wiped blocks (a refusal may quote the request): only the server's
  // copies are left for the scan to find.
  platform::WipedString response;
  char buffer[4096];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) response.append(buffer, static_cast<std::size_t>(n));
  ::explicit_bzero(buffer, sizeof buffer);
  ::close(fd);
  Reply reply;
  if (response.starts_with("HTTP/1.1 ")) reply.status = std::stoi(std::string(response.substr(9, 3)));
  if (const auto end = response.find("\r\n\r\n"); end != std::string::npos) reply.body = response.substr(end + 4);
  platform::wipe(response);
  return reply;
}

// The settings' own copy of one Bedrock secret.
const char* settings_copy(ai::CredentialField field) {
  auto block = ai::with_ai_settings([&](ai::AiSettings& settings) -> const char* {
    const auto& secret = settings.first_of(ai::ProviderType::Bedrock)->secret(field);
    return secret ? secret->block() : nullptr;
  });
  return block ? *block : nullptr;
}

// The browser server of the program's commands, serving on a thread of its own while it lives.
struct ServingBrowser {
  const platform::AppContext context = platform::generate_context();
  platform::PluginRouter plugins;
  const PageGlobals globals;
  const std::string token = platform::make_token();
  platform::BrowserServer server{context, program_dispatcher(), plugins, globals, token};
  const std::expected<int, std::string> port = server.bind(0);
  std::thread serving{[this] { server.run(); }};

  ~ServingBrowser() {
    server.stop();
    serving.join();
  }
};

TEST_F(AiSettingsTest, ASecretSentThroughTheBrowserServerLeavesNoCopyOnceTheKeysAreCleared) {
  ServingBrowser browser;
  ASSERT_TRUE(browser.port) << browser.port.error();
  const int port = *browser.port;
  const std::string& token = browser.token;

  // A secret access key, and a session token as long as the service's own: the reader's scratch
  // copies of a long text grow through blocks of every size up to a kilobyte.
  struct Case {
    const char* field;
    ai::CredentialField secret;
    std::size_t length;
  };
  const Case cases[] = {{"secret_access_key", ai::CredentialField::SecretAccessKey, 40},
                        {"session_token", ai::CredentialField::SessionToken, 700}};
  std::vector<MemoryPattern> needles;
  std::vector<std::string> at_the_settings;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    Reply reply;
    auto secret = with_random_secret(c.length, c.field, [&](std::string_view plain) {
      std::string body = fmt::format(R"({{"providerType": "bedrock", "field": "{}", "value": ")", c.field);
      body.reserve(body.size() + plain.size() + 2);
      body.append(plain).append("\"}");
      reply = post(port, token, "ai_set_credential", body);
      ::explicit_bzero(body.data(), body.capacity());
    });
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(provider_in(OrderedJson::parse(reply.body), "bedrock")[fmt::format("has_{}", c.field)], true);
    for (auto& place : secret.found_at(settings_copy(c.secret))) at_the_settings.push_back(std::move(place));
    std::ranges::move(secret.patterns, std::back_inserter(needles));
  }
  const auto found = [&] {
    auto all = found_in_memory(needles);
    std::ranges::sort(all);
    return all;
  };
  std::ranges::sort(at_the_settings);
  EXPECT_EQ(found(), at_the_settings) << "the settings hold the one copy of each";

  EXPECT_EQ(post(port, token, "ai_clear_all_keys", "{}").status, 200);
  EXPECT_EQ(found(), std::vector<std::string>{});
}

// A body the reader refuses (a stray character after the key's value) is answered with a refusal
// that quotes nothing of it, and the reader's texts built from it are gone with the keys.
TEST_F(AiSettingsTest, AMalformedCredentialBodyLeavesNoCopyOfItsSecret) {
  ServingBrowser browser;
  ASSERT_TRUE(browser.port) << browser.port.error();
  const int port = *browser.port;
  const std::string& token = browser.token;

  Reply reply;
  const auto secret = with_random_secret(48, "the key", [&](std::string_view plain) {
    std::string body = R"({"providerType": "claude", "field": "api_key", "value": "sk-ant-)";
    body.reserve(body.size() + plain.size() + 3);
    body.append(plain).append("\"x}");
    reply = post(port, token, "ai_set_credential", body);
    ::explicit_bzero(body.data(), body.capacity());
  });
  EXPECT_EQ(reply.status, 400);
  EXPECT_TRUE(reply.body.starts_with("The command's arguments are not valid JSON: ")) << reply.body;
  EXPECT_EQ(reply.body.find("sk-ant-"), std::string::npos) << reply.body;
  platform::wipe(reply.body);

  EXPECT_EQ(post(port, token, "ai_clear_all_keys", "{}").status, 200);
  EXPECT_EQ(found_in_memory(secret.patterns), std::vector<std::string>{});
}

}  // namespace
}  // namespace morvantix::app::testing
