// After a signed Bedrock exchange, no copy of the secret access key, nor of a key derived from it
// ("AWS4" + secret, the date, region, service and signing keys), is left in the process's
// writable memory: heap blocks in use, freed ones not yet reused, the threads' stacks, what a core
// dump would hold.

#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/ai/providers/bedrock.hpp"
#include "app/tests/ai_clients/client_fixture.hpp"
#include "test_support/memory_scan.hpp"

namespace morvantix::ai::testing {
namespace {

using morvantix::testing::found_in_memory;
using morvantix::testing::kFreedBlockHeader;
using Needle = morvantix::testing::MemoryPattern;

// The secret and the keys derived from it for the day `date_stamp`, as needles.
void add_needles(std::vector<Needle>& needles, std::span<const std::uint8_t> secret, const std::string& date_stamp,
                 const std::string& region) {
  std::uint8_t material[4 + 64];
  std::memcpy(material, "AWS4", 4);
  std::memcpy(material + 4, secret.data(), secret.size());
  std::uint8_t keys[4][32];
  unsigned int length = 0;
  HMAC(EVP_sha256(), material, static_cast<int>(4 + secret.size()),
       reinterpret_cast<const unsigned char*>(date_stamp.data()), date_stamp.size(), keys[0], &length);
  HMAC(EVP_sha256(), keys[0], 32, reinterpret_cast<const unsigned char*>(region.data()), region.size(), keys[1],
       &length);
  HMAC(EVP_sha256(), keys[1], 32, reinterpret_cast<const unsigned char*>("bedrock"), 7, keys[2], &length);
  HMAC(EVP_sha256(), keys[2], 32, reinterpret_cast<const unsigned char*>("aws4_request"), 12, keys[3], &length);
  const char* names[] = {"the date key", "the region key", "the service key", "the signing key"};
  for (int i = 0; i < 4; ++i) {
    needles.emplace_back(fmt::format("{} of {}", names[i], date_stamp), std::span(keys[i]).subspan(kFreedBlockHeader));
  }
  OPENSSL_cleanse(material, sizeof material);
  OPENSSL_cleanse(keys, sizeof keys);
}

// The day `days_ahead` days from now, as the signature names it.
std::string day_from_now(int days_ahead) {
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return bedrock::amz_time(now + std::int64_t{86400} * days_ahead).date_stamp;
}

TEST(BedrockWiping, NoCopyOfTheSecretOrAKeyDerivedFromItOutlivesASignedExchange) {
  ProviderServer server;
  const ScopedEnv origin{"MORVANTIX_BEDROCK_URL", server.origin()};
  const std::string model = "anthropic.model-v1:0";
  const std::string region = "eu-west-1";
  server.reply_json("POST", "/model/" + bedrock::uri_encode(model) + "/converse",
                    Json::parse(R"({"output": {"message": {"content": [{"text": "connected"}]}},
                                    "stopReason": "end_turn", "usage": {"inputTokens": 3, "outputTokens": 1}})"));

  // A secret of this run alone, of the form and length of an AWS secret access key.
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::uint8_t secret[40];
  std::random_device random;
  for (auto& c : secret) c = static_cast<std::uint8_t>(kAlphabet[random() % 64]);
  std::vector<Needle> needles{Needle("the secret", std::span(secret).subspan(kFreedBlockHeader))};
  // The keys of today and of tomorrow, in case the day turns during the exchange.
  add_needles(needles, secret, day_from_now(0), region);
  add_needles(needles, secret, day_from_now(1), region);

  {
    BedrockClient client{SecretString("AKIDTEST"),
                         SecretString(std::string_view(reinterpret_cast<const char*>(secret), sizeof secret)),
                         region,
                         model,
                         std::nullopt,
                         platform::HttpClient(quick_options())};
    OPENSSL_cleanse(secret, sizeof secret);
    // The scan finds the client's own copy while it lives.
    const auto live = found_in_memory(needles);
    ASSERT_EQ(live.size(), 1u) << ::testing::PrintToString(live);
    EXPECT_TRUE(live[0].starts_with("the secret at ")) << live[0];

    auto reply = bedrock::converse(client, question("Say 'connected'."));
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->content, "connected");
  }
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(found_in_memory(needles), std::vector<std::string>{});
}

}  // namespace
}  // namespace morvantix::ai::testing
