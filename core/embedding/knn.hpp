#pragma once
// Exact k nearest neighbours by brute force.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "core/embedding/progress.hpp"

namespace morvantix::embedding {

// For each point, its k nearest other points, nearest first; among equal distances the lower index
// comes first. A slot stays empty (index kNone, distance +inf) only when fewer than k other points
// lie at a finite distance, which happens only with non-finite coordinates.
struct NeighbourTable {
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  std::size_t points = 0;
  std::size_t k = 0;
  std::vector<std::uint32_t> indices;  // points x k
  std::vector<double> distances;       // points x k, Euclidean

  const std::uint32_t* neighbours(std::size_t i) const { return indices.data() + i * k; }
  const double* distances_of(std::size_t i) const { return distances.data() + i * k; }
};

// The neighbour table of the m x d row-major points x (requires m < 2^32 - 1). Reports one stage-0
// event after each point, in point order; the rows are searched on several threads with the same
// result whatever their number.
NeighbourTable exact_neighbours(std::span<const double> x, std::size_t m, std::size_t d, std::size_t k,
                                const ProgressSink& progress);

}  // namespace morvantix::embedding
