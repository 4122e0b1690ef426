#pragma once
// The result shared by k-means and the Gaussian mixture.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/clustering/points.hpp"

namespace morvantix::clustering {

struct ClusterFit {
  std::vector<std::int32_t> labels;    // one per point, in point order, each in 0 .. k-1
  std::size_t k = 0;                   // clusters actually used
  std::optional<DenseMatrix> centers;  // k x d; absent only in the empty result
};

}  // namespace morvantix::clustering
