/*
 * Absorbs bytes into a four-word state, eight at a time: writes gather bytes in a tail word, each
 * full tail is mixed in, and finish adds the remainder with the length. How the input is cut into
 * writes does not change the result.
 */
#include "core/common/siphash.hpp"

#include <bit>

namespace morvantix::common {

namespace {

void round(std::uint64_t (&v)[4]) {
  v[0] += v[1];
  v[1] = std::rotl(v[1], 13);
  v[1] ^= v[0];
  v[0] = std::rotl(v[0], 32);
  v[2] += v[3];
  v[3] = std::rotl(v[3], 16);
  v[3] ^= v[2];
  v[0] += v[3];
  v[3] = std::rotl(v[3], 21);
  v[3] ^= v[0];
  v[2] += v[1];
  v[1] = std::rotl(v[1], 17);
  v[1] ^= v[2];
  v[2] = std::rotl(v[2], 32);
}

}  // namespace

SipHasher::SipHasher(int compression_rounds, int finalization_rounds, std::uint64_t k0, std::uint64_t k1)
    : c_rounds_(compression_rounds),
      d_rounds_(finalization_rounds),
      v_{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
         k1 ^ 0x7465646279746573ull} {}

void SipHasher::compress(std::uint64_t block) {
  v_[3] ^= block;
  for (int i = 0; i < c_rounds_; ++i) round(v_);
  v_[0] ^= block;
}

void SipHasher::write(const void* bytes, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  length_ += size;
  for (std::size_t i = 0; i < size; ++i) {
    tail_ |= std::uint64_t{p[i]} << (8 * tail_bytes_);
    if (++tail_bytes_ == 8) {
      compress(tail_);
      tail_ = 0;
      tail_bytes_ = 0;
    }
  }
}

void SipHasher::write_u64_le(std::uint64_t value) {
  std::uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  write(bytes, sizeof bytes);
}

std::uint64_t SipHasher::finish() const {
  // Works on a copy, so writing can go on afterwards.
  SipHasher h = *this;
  // At most seven tail bytes are pending, so the top byte is free for the length modulo 256: after
  // 9 bytes it is 9.
  h.compress(h.tail_ | (length_ << 56));
  h.v_[2] ^= 0xff;
  for (int i = 0; i < d_rounds_; ++i) round(h.v_);
  return h.v_[0] ^ h.v_[1] ^ h.v_[2] ^ h.v_[3];
}

}  // namespace morvantix::common
