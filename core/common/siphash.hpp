#pragma once
// SipHash with 64-bit output over a byte stream, keyed by two 64-bit words: the 1-3 variant (one
// compression round per block, three finalisation rounds) names label sets by what made them.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvantix::common {

class SipHasher {
 public:
  SipHasher(int compression_rounds, int finalization_rounds, std::uint64_t k0 = 0, std::uint64_t k1 = 0);

  void write(const void* bytes, std::size_t size);
  void write(std::string_view text) { write(text.data(), text.size()); }
  void write_u8(std::uint8_t value) { write(&value, 1); }
  void write_u64_le(std::uint64_t value);

  std::uint64_t finish() const;

 private:
  void compress(std::uint64_t block);

  int c_rounds_;
  int d_rounds_;
  std::uint64_t v_[4];
  std::uint64_t tail_ = 0;      // pending bytes, little-endian
  std::size_t tail_bytes_ = 0;  // 0 .. 7
  std::uint64_t length_ = 0;
};

// SipHash-1-3 with both keys 0.
inline SipHasher sip13() { return SipHasher(1, 3); }

}  // namespace morvantix::common
