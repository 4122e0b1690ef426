#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <memory>

#include "app/platform/base64.hpp"
#include "app/platform/minisign.hpp"
#include "app/platform/updater.hpp"

namespace morvantix::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A minisign key pair made for the test, and signatures in the minisign file formats.
class Signer {
 public:
  explicit Signer(std::array<std::uint8_t, 8> key_id) : key_id_(key_id) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key_);
    EVP_PKEY_CTX_free(ctx);
  }
  ~Signer() { EVP_PKEY_free(key_); }

  std::string public_key_setting() const {
    Bytes raw(32);
    std::size_t length = raw.size();
    EVP_PKEY_get_raw_public_key(key_, raw.data(), &length);
    Bytes line = {'E', 'd'};
    line.insert(line.end(), key_id_.begin(), key_id_.end());
    line.insert(line.end(), raw.begin(), raw.end());
    return base64_encode("untrusted comment: minisign public key\n" + base64_encode(line) + "\n");
  }

  std::string signature(const Bytes& data, bool prehashed, const std::string& comment = "timestamp:1") const {
    Bytes message = data;
    if (prehashed) {
      message.resize(64);
      unsigned int n = 0;
      EVP_Digest(data.data(), data.size(), message.data(), &n, EVP_blake2b512(), nullptr);
    }
    const Bytes sig = sign(message);
    Bytes line = {'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
    line.insert(line.end(), key_id_.begin(), key_id_.end());
    line.insert(line.end(), sig.begin(), sig.end());
    Bytes global_message = sig;
    global_message.insert(global_message.end(), comment.begin(), comment.end());
    return base64_encode("untrusted comment: signature\n" + base64_encode(line) + "\ntrusted comment: " + comment +
                         "\n" + base64_encode(sign(global_message)) + "\n");
  }

 private:
  Bytes sign(const Bytes& message) const {
    Bytes sig(64);
    std::size_t length = sig.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(ctx, sig.data(), &length, message.data(), message.size());
    EVP_MD_CTX_free(ctx);
    return sig;
  }

  std::array<std::uint8_t, 8> key_id_;
  EVP_PKEY* key_ = nullptr;
};

TEST(Minisign, AcceptsOnlyAValidSignatureOfTheConfiguredKey) {
  const Signer signer({1, 2, 3, 4, 5, 6, 7, 8});
  const Bytes package = {'p', 'k', 'g', 0, 1, 2};
  const std::string key = signer.public_key_setting();
  EXPECT_TRUE(verify_minisign(key, signer.signature(package, false), package));
  EXPECT_TRUE(verify_minisign(key, signer.signature(package, true), package));

  Bytes tampered = package;
  tampered[0] = 'P';
  EXPECT_EQ(verify_minisign(key, signer.signature(package, true), tampered).error(),
            "the package signature is not valid");

  const Signer other({1, 2, 3, 4, 5, 6, 7, 8});  // same key id, other key
  EXPECT_FALSE(verify_minisign(key, other.signature(package, true), package));
  const Signer other_id({9, 9, 9, 9, 9, 9, 9, 9});
  EXPECT_EQ(verify_minisign(key, other_id.signature(package, true), package).error(),
            "the package was signed with a different key than the configured one");

  // A trusted comment changed after signing.
  const auto sig_file_bytes = *base64_decode(signer.signature(package, true, "timestamp:1"));
  std::string sig_file(sig_file_bytes.begin(), sig_file_bytes.end());
  sig_file.replace(sig_file.find("timestamp:1"), 11, "timestamp:2");
  EXPECT_EQ(verify_minisign(key, base64_encode(sig_file), package).error(),
            "the trusted comment of the signature is not valid");

  EXPECT_EQ(verify_minisign("", signer.signature(package, true), package).error(),
            "no update public key is configured, so no package can be accepted");
  EXPECT_FALSE(verify_minisign(key, "not base64!", package));
}

TEST(Updater, WithoutASourceTheCheckFailsAsUnreachable) {
  EXPECT_EQ(check_for_update({}, "0.5.0").error(), "No update source is configured for this build.");
  set_update_fetcher(nullptr);
  const auto unreachable = check_for_update({{"https://updates.invalid/fcs/latest.json"}, ""}, "0.5.0");
  EXPECT_EQ(unreachable.error(), "Could not reach the update server at https://updates.invalid/fcs/latest.json.");
}

TEST(Updater, ReadsTheManifestAndRefusesAnUnsignedPackage) {
  const Signer signer({1, 1, 1, 1, 1, 1, 1, 1});
  const std::string package = "package bytes";
  const Bytes package_bytes(package.begin(), package.end());
  const std::string good_signature = signer.signature(package_bytes, true);
  std::string served_package = package;
  set_update_fetcher([&](const std::string& url) -> std::expected<std::string, std::string> {
    if (url == "https://u/latest.json") {
      return R"({"version":"v0.6.0","notes":"Fixes","pub_date":"2025-01-01T00:00:00Z",
                 "platforms":{"linux-x86_64":{"url":"https://u/pkg","signature":")" +
             good_signature + R"("}}})";
    }
    if (url == "https://u/pkg") return served_package;
    return std::unexpected(std::string("not found"));
  });
  const UpdaterConfig config{{"https://u/latest.json"}, signer.public_key_setting()};
  auto found = check_for_update(config, "0.5.0");
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->version, "0.6.0");
  EXPECT_EQ((*found)->body, "Fixes");
  EXPECT_FALSE(*check_for_update(config, "0.6.0")) << "nothing newer";

  std::size_t total = 0;
  const auto ignore = [](std::size_t) {};
  auto bytes = download_update(config, **found, [&](std::size_t n) { total = n; }, ignore);
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(total, package.size());

  served_package = "tampered bytes";
  EXPECT_EQ(download_update(config, **found, ignore, ignore).error(),
            "The downloaded update was refused: the package signature is not valid");
  const UpdaterConfig keyless{{"https://u/latest.json"}, ""};
  EXPECT_FALSE(download_update(keyless, **found, ignore, ignore));
  set_update_fetcher(nullptr);
}

TEST(Updater, VersionOrder) {
  EXPECT_TRUE(is_newer_version("0.5.1", "0.5.0"));
  EXPECT_TRUE(is_newer_version("0.10.0", "0.9.9"));
  EXPECT_TRUE(is_newer_version("0.5.0", "0.5.0-beta.2"));
  EXPECT_FALSE(is_newer_version("0.5.0-beta.2", "0.5.0"));
  EXPECT_FALSE(is_newer_version("0.5.0", "0.5.0"));
  EXPECT_FALSE(is_newer_version("0.4.9", "0.5.0"));
}

}  // namespace
}  // namespace morvantix::platform
