#pragma once
// SplitMix64: the seeded generator behind the deterministic subsample and the embedding layout.

#include <cstdint>

namespace morvantix::preprocess {

class SplitMix64 {
 public:
  static constexpr std::uint64_t kGamma = 0x9e3779b97f4a7c15ULL;

  explicit constexpr SplitMix64(std::uint64_t seed) : state_(seed ^ kGamma) {}

  constexpr std::uint64_t next() {
    state_ += kGamma;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

  // A double in [0, 1) from the top 53 bits of one draw.
  static constexpr double unit(std::uint64_t z) { return static_cast<double>(z >> 11) * 0x1p-53; }
  constexpr double next_unit() { return unit(next()); }

 private:
  std::uint64_t state_;
};

}  // namespace morvantix::preprocess
