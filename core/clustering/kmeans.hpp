#pragma once
// Seeded k-means: greedy k-means++ seeding followed by Lloyd iterations.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/clustering/cluster_fit.hpp"
#include "core/clustering/points.hpp"
#include "core/common/error.hpp"

namespace morvantix::clustering {

struct KMeansParams {
  std::optional<std::uint64_t> seed;  // absent: 42
  std::size_t k = 0;                  // clusters wanted (at most one per point are used)
  std::size_t max_iter = 300;         // most Lloyd iterations
  double tol = 1e-4;                  // stop once the summed centre shift of an iteration is below this
};

// kk starting centres (kk <= n) drawn the greedy k-means++ way from an Lcg64 seeded with `seed`: the
// first is row (draw mod n); each further one is the best of 2 + floor(ln kk) candidates, each drawn
// with probability proportional to its squared distance to the nearest centre so far, the best
// leaving the smallest total of those distances. The sums are made over fixed chunks of points, so
// the centres do not depend on the number of threads. Fails only at the program's stop
// (stopped_error, program_stop.hpp), which it looks at between chunks of points.
Result<DenseMatrix> kmeans_plus_plus(const PointMatrix& points, std::size_t kk, std::uint64_t seed);

// Partitions the points; the same points and parameters always give the same labels and centres.
// n = 0 or k = 0 gives empty labels, k = 0 and no centres. Fails only at the program's stop.
Result<ClusterFit> kmeans_fit(const KMeansParams& params, const PointMatrix& points);

// Labels every point with its nearest centre (squared Euclidean distance; a strictly smaller
// distance wins, so ties go to the lower index and a NaN distance never wins: a point whose
// distances are all NaN gets 0). `labels` holds one entry per point.
void assign_nearest(const DenseMatrix& centers, const PointMatrix& points, std::span<std::int32_t> labels);

}  // namespace morvantix::clustering
