#pragma once
// The k nearest neighbours of every point: exact (a k-d tree search or a blocked full scan) or by
// nearest-neighbour descent.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "core/common/error.hpp"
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

  // m points of k empty slots each.
  static NeighbourTable empty(std::size_t m, std::size_t k) {
    return {m, k, std::vector<std::uint32_t>(m * k, kNone),
            std::vector<double>(m * k, std::numeric_limits<double>::infinity())};
  }

  const std::uint32_t* neighbours(std::size_t i) const { return indices.data() + i * k; }
  const double* distances_of(std::size_t i) const { return distances.data() + i * k; }
};

// The neighbour table of the m x d row-major points x (requires m < 2^32 - 1). Reports m stage-0
// events in point order; the work is spread over threads with the same result whatever their number.
// Exact for up to 5 coordinates (a k-d tree search) or up to 8192 points (a full scan); beyond that
// nearest-neighbour descent, which finds 99% or more of the exact neighbours. Every search fails
// only at the program's stop (stopped_error, program_stop.hpp), which it looks at between blocks
// of points.
Result<NeighbourTable> nearest_neighbours(std::span<const double> x, std::size_t m, std::size_t d, std::size_t k,
                                          const ProgressSink& progress);

// The searches on their own (for tests and benchmarks). The tree search prunes with bounds that never
// exceed a distance, so it keeps exactly the points and order of the full scan.
Result<NeighbourTable> tree_neighbours(std::span<const double> x, std::size_t m, std::size_t d, std::size_t k,
                                       const ProgressSink& progress);
Result<NeighbourTable> brute_force_neighbours(std::span<const double> x, std::size_t m, std::size_t d, std::size_t k,
                                              const ProgressSink& progress);

// Approximate neighbours by nearest-neighbour descent from random-projection trees (of a fixed
// seed): about 99% or more of the exact neighbours on flow data, in far less than a full scan. The
// lists of one round are computed from those of the round before only, so the table does not depend
// on the number of threads. Points with a non-finite coordinate have no neighbours and are nobody's.
Result<NeighbourTable> descent_neighbours(std::span<const double> x, std::size_t m, std::size_t d, std::size_t k,
                                          const ProgressSink& progress);

}  // namespace morvantix::embedding
