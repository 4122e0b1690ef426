/*
 * Checks SipHasher against ten known hashes for messages of 0 to 9 bytes, fed one byte at a time
 * under a single key.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

#include "core/common/siphash.hpp"

namespace morvantix::common {
namespace {

TEST(SipHash, MatchesTheReferenceVectorsOfTheTwoFourVariant) {
  // The reference implementation's first vectors: key 00 01 .. 0f, messages 00 01 .. (n - 1).
  std::uint64_t k0 = 0, k1 = 0;
  for (int i = 0; i < 8; ++i) {
    // Bytes go in least significant first: k0 becomes 0x0706050403020100 and k1
    // 0x0f0e0d0c0b0a0908.
    k0 |= std::uint64_t(i) << (8 * i);
    k1 |= std::uint64_t(i + 8) << (8 * i);
  }
  const std::uint64_t expected[] = {0x726fdb47dd0e0e31ull, 0x74f839c593dc67fdull, 0x0d6c8009d9a94f5aull,
                                    0x85676696d7fb7e2dull, 0xcf2794e0277187b7ull, 0x18765564cd99a68dull,
                                    0xcbc9466e58fee3ceull, 0xab0200f58b01d137ull, 0x93f5f5799a932462ull,
                                    0x9e0082df0ba9e4b0ull};
  for (std::size_t n = 0; n < std::size(expected); ++n) {
    // Each length starts from a new hasher, so no state carries over; n = 8 is the first to fill a
    // 64-bit word.
    SipHasher hasher(2, 4, k0, k1);
    for (std::size_t i = 0; i < n; ++i) hasher.write_u8(static_cast<std::uint8_t>(i));
    EXPECT_EQ(hasher.finish(), expected[n]) << n;
  }
}

}  // namespace
}  // namespace morvantix::common
