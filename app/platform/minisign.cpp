/*
 * Unpacks the base64 key and signature texts, checks their layout and key ids, and then verifies
 * two Ed25519 signatures with the same key: one over the data or its digest, the other over the
 * first signature joined with the trusted comment. The comment is returned only after both have
 * passed.
 */
#include "app/platform/minisign.hpp"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <vector>

#include "app/platform/base64.hpp"
#include "core/common/line_ends.hpp"

namespace morvantix::platform {

namespace {

std::optional<std::string> decode_text(std::string_view b64) {
  auto bytes = base64_decode(b64);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

// A null digest is passed because Ed25519 does its own hashing and takes the message in one call.
// OpenSSL answers 1 for a valid signature and 0 or a negative number otherwise, hence the
// comparison with 1.
bool ed25519_verify(std::span<const std::uint8_t> key, std::span<const std::uint8_t> sig,
                    std::span<const std::uint8_t> message) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), sig.data(), sig.size(), message.data(), message.size()) == 1;
}

}  // namespace

std::expected<std::string, std::string> verify_minisign(std::string_view public_key, std::string_view signature,
                                                        std::span<const std::uint8_t> data) {
  const auto fail = [](const char* why) { return std::unexpected(std::string(why)); };
  if (public_key.empty()) return fail("no update public key is configured, so no package can be accepted");
  const auto key_file = decode_text(public_key);
  if (!key_file) return fail("the configured update public key is not valid base64");
  const auto key_lines = text::split_lines(*key_file);
  if (key_lines.size() < 2) return fail("the configured update public key is not a minisign public key");
  const auto key = base64_decode(key_lines[1]);
  // The 42 bytes are a 2-byte algorithm mark, an 8-byte key id and the 32-byte key, which is why
  // the key is taken from offset 10 below.
  if (!key || key->size() != 42 || (*key)[0] != 'E' || (*key)[1] != 'd') {
    return fail("the configured update public key is not a minisign Ed25519 public key");
  }

  const auto sig_file = decode_text(signature);
  if (!sig_file) return fail("the package signature is not valid base64");
  const auto sig_lines = text::split_lines(*sig_file);
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (sig_lines.size() < 4 || !sig_lines[2].starts_with(kTrusted)) return fail("the package signature is malformed");
  const auto sig = base64_decode(sig_lines[1]);
  const auto global = base64_decode(sig_lines[3]);
  // 74 bytes are the mark (2), the key id (8) and the signature (64); the global signature is the
  // bare 64 bytes.
  if (!sig || sig->size() != 74 || !global || global->size() != 64) return fail("the package signature is malformed");
  // "ED" marks a signature over the BLAKE2b-512 digest, "Ed" one over the data itself; the key's
  // own mark is "Ed" for both.
  const bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  if (!prehashed && !((*sig)[0] == 'E' && (*sig)[1] == 'd'))
    return fail("the package signature uses an unknown algorithm");
  if (!std::equal(sig->begin() + 2, sig->begin() + 10, key->begin() + 2)) {
    return fail("the package was signed with a different key than the configured one");
  }
  const std::span<const std::uint8_t> pk(key->data() + 10, 32);
  const std::span<const std::uint8_t> sig_bytes(sig->data() + 10, 64);

  // Declared outside the branch because `message` may point into it until the verification below.
  std::array<std::uint8_t, 64> digest{};
  std::span<const std::uint8_t> message = data;
  if (prehashed) {
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_blake2b512(), nullptr) != 1 || length != 64) {
      return fail("the package digest could not be computed");
    }
    message = digest;
  }
  if (!ed25519_verify(pk, sig_bytes, message)) return fail("the package signature is not valid");

  // The signed text is the 64 signature bytes without mark and key id, followed by the comment
  // without its "trusted comment: " prefix.
  std::vector<std::uint8_t> global_message(sig_bytes.begin(), sig_bytes.end());
  const auto comment = sig_lines[2].substr(kTrusted.size());
  global_message.insert(global_message.end(), comment.begin(), comment.end());
  if (!ed25519_verify(pk, *global, global_message)) return fail("the trusted comment of the signature is not valid");
  return std::string(comment);
}

}  // namespace morvantix::platform
