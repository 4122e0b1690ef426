#pragma once
// Reproducible choice of event rows.

#include <cstdint>
#include <vector>

namespace morvantix::preprocess::sampling {

// A uniformly random subset of m of the rows 0 .. n-1, in increasing order, fully determined by
// (n, m, seed): selection sampling with one SplitMix64 draw per candidate row. Every row, in order,
// when m >= n.
std::vector<std::uint64_t> deterministic_subsample(std::uint64_t n, std::uint64_t m, std::uint64_t seed);

}  // namespace morvantix::preprocess::sampling
