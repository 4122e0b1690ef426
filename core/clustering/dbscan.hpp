#pragma once
// DBSCAN: density-based clusters with noise, exact (every neighbourhood is complete).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/clustering/points.hpp"
#include "core/common/error.hpp"

namespace morvantix::clustering::dbscan {

struct DbscanResult {
  std::vector<std::int32_t> labels;  // one per row: -1 noise, else the cluster number from 0
  std::size_t n_clusters = 0;
  std::vector<std::size_t> cluster_sizes;  // rows labelled c, for c = 0 .. n_clusters-1

  std::size_t noise_count() const;
};

// Rows within eps of row i (squared distance <= eps_squared), ascending; row i itself when its
// coordinates are finite. A row whose distance is NaN is never a neighbour. Requires i < n.
std::vector<std::size_t> region_query(const PointMatrix& points, std::size_t i, double eps_squared);

// Clusters grow from core points (at least min_samples rows within eps, the row itself included),
// numbered in the order of their lowest-indexed core point; a border row reached by several
// clusters belongs to the lowest-numbered one. Two-column points go through the grid index
// (grid_dbscan.hpp) where it applies, all others through the region index. Fails only at the
// program's stop (stopped_error, program_stop.hpp), which it looks at between runs of rows.
Result<DbscanResult> run_dbscan(const PointMatrix& points, double eps, std::size_t min_samples);

// The same clusters found through the region index alone, whatever the number of columns.
Result<DbscanResult> run_dbscan_by_region(const PointMatrix& points, double eps, std::size_t min_samples);

}  // namespace morvantix::clustering::dbscan
