#pragma once
// The seeding generator of k-means and the Gaussian mixture: the raw 64-bit state of an LCG with
// PCG's multiplier and increment (no output permutation).

#include <cstdint>

namespace morvantix::clustering {

class Lcg64 {
 public:
  static constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
  static constexpr std::uint64_t kIncrement = 1442695040888963407ULL;

  explicit constexpr Lcg64(std::uint64_t seed) : state_(seed + 1) {}

  // Advances the state and returns it.
  constexpr std::uint64_t next() {
    state_ = state_ * kMultiplier + kIncrement;
    return state_;
  }

 private:
  std::uint64_t state_;
};

}  // namespace morvantix::clustering
