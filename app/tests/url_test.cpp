#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/platform/url.hpp"

namespace morvantix::platform {
namespace {

TEST(Url, NormalisesSchemeHostAndPortAsABrowserDoes) {
  struct Case {
    const char* text;
    const char* origin;  // nullptr: does not parse
    const char* rest;
  };
  for (const auto& tc : std::vector<Case>{
           {"HTTP://LocalHost:11434", "http://localhost:11434", "/"},
           {"https://api.example.com:443/v1/ai?x=1#f", "https://api.example.com", "/v1/ai?x=1#f"},
           {"http://127.1:8080/api", "http://127.0.0.1:8080", "/api"},
           {"http://0x7f.0.0.1/", "http://127.0.0.1", "/"},
           {"http://0177.1/", "http://127.0.0.1", "/"},
           {"http://2130706433/", "http://127.0.0.1", "/"},
           {"http://[0:0:0:0:0:0:0:1]:80/", "http://[::1]", "/"},
           {"http:\\\\example.org\\a", "http://example.org", "\\a"},
           {"http:example.org", "http://example.org", "/"},
           {"  https://ex\tample.org/ ", "https://example.org", "/"},
           {"http://user:pw@example.org/", "http://example.org", "/"},
           {"http://ex%41mple.org/", "http://example.org", "/"},
           {"http://256.0.0.1/", nullptr, ""},
           {"http://1.2.3.4.5/", nullptr, ""},
           {"http://example.org:65536/", nullptr, ""},
           {"http://example.org:8x/", nullptr, ""},
           {"http:///", nullptr, ""},
           {"http://exa mple.org/", nullptr, ""},
           {"http://[::1/", nullptr, ""},
           {"localhost:11434", "localhost://", "11434"},
           {"", nullptr, ""},
           {"/relative/path", nullptr, ""},
       }) {
    const auto url = parse_url(tc.text);
    if (!tc.origin) {
      EXPECT_FALSE(url.has_value()) << tc.text << " parsed as " << url->origin();
      continue;
    }
    ASSERT_TRUE(url.has_value()) << tc.text;
    EXPECT_EQ(url->origin(), tc.origin) << tc.text;
    EXPECT_EQ(url->rest, tc.rest) << tc.text;
  }
  EXPECT_TRUE(parse_url("http://user:pw@example.org/")->has_credentials);
  EXPECT_FALSE(parse_url("http://example.org/")->has_credentials);
}

TEST(Url, EndpointOnThisMachineOnlyForLocalhostAndLoopbackAddresses) {
  for (const char* local : {"http://localhost:11434", "http://LOCALHOST", "https://LocalHost/v1", "http://127.0.0.1",
                            "http://127.8.9.10:99", "http://127.1", "http://[::1]", "http://[::1]:11434/x"}) {
    EXPECT_TRUE(url_is_loopback(local)) << local;
  }
  for (const char* remote :
       {"http://192.168.1.5:11434", "http://[::ffff:127.0.0.1]", "http://0.0.0.0", "http://localhost.example.org",
        "http://128.0.0.1", "localhost:11434", "", "http://", "ollama:11434", "http://[::2]"}) {
    EXPECT_FALSE(url_is_loopback(remote)) << remote;
  }
}

}  // namespace
}  // namespace morvantix::platform
