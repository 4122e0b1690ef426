#pragma once
// Verification of minisign signatures (Ed25519, plain or over the BLAKE2b-512 digest), the
// signatures that update packages carry.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace morvantix::platform {

// `public_key` is the base64 of the public-key file ("untrusted comment: ..." line, key line);
// `signature` is the base64 of the signature file. Succeeds only when the key ids match and both
// the signature over `data` and the global signature over the trusted comment are valid; gives
// the trusted comment (signed, so it may be relied on).
std::expected<std::string, std::string> verify_minisign(std::string_view public_key, std::string_view signature,
                                                        std::span<const std::uint8_t> data);

}  // namespace morvantix::platform
