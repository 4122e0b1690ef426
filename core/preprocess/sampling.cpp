/*
 * Scans the rows once, keeping each with probability needed / remaining.
 */
#include "core/preprocess/sampling.hpp"

#include "core/preprocess/splitmix64.hpp"

namespace morvantix::preprocess::sampling {

std::vector<std::uint64_t> deterministic_subsample(std::uint64_t n, std::uint64_t m, std::uint64_t seed) {
  std::vector<std::uint64_t> rows;
  if (n <= m) {
    rows.resize(n);
    for (std::uint64_t t = 0; t < n; ++t) rows[t] = t;
    return rows;
  }
  rows.reserve(m);
  SplitMix64 generator(seed);
  std::uint64_t needed = m;
  std::uint64_t remaining = n;
  for (std::uint64_t t = 0; remaining > 0 && needed > 0; ++t, --remaining) {
    const double u = generator.next_unit();
    // When needed equals remaining, any u below 1 takes the row: with n = 3 and m = 2, skipping
    // row 0 forces rows 1 and 2.
    if (static_cast<double>(needed) > static_cast<double>(remaining) * u) {
      rows.push_back(t);
      --needed;
    }
  }
  return rows;
}

}  // namespace morvantix::preprocess::sampling
