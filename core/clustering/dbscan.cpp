#include "core/clustering/dbscan.hpp"

#include <algorithm>

#include "core/clustering/grid_dbscan.hpp"
#include "core/clustering/region_index.hpp"
#include "core/common/parallel.hpp"
#include "core/common/program_stop.hpp"

namespace morvantix::clustering::dbscan {

namespace {

void count_cluster_sizes(DbscanResult& result) {
  result.cluster_sizes.assign(result.n_clusters, 0);
  for (std::int32_t label : result.labels) {
    if (label >= 0) ++result.cluster_sizes[static_cast<std::size_t>(label)];
  }
}

}  // namespace

std::size_t DbscanResult::noise_count() const {
  return static_cast<std::size_t>(std::count(labels.begin(), labels.end(), -1));
}

std::vector<std::size_t> region_query(const PointMatrix& points, std::size_t i, double eps_squared) {
  std::vector<std::size_t> neighbours;
  const double* x = points.row(i).data();
  for (std::size_t j = 0; j < points.rows(); ++j) {
    if (within(x, points.row(j).data(), points.columns(), eps_squared)) neighbours.push_back(j);
  }
  return neighbours;
}

Result<DbscanResult> run_dbscan(const PointMatrix& points, double eps, std::size_t min_samples) {
  if (points.rows() == 0 || !grid_applies(points, eps)) return run_dbscan_by_region(points, eps, min_samples);
  auto result = run_grid_dbscan(points, eps, min_samples);
  if (result) count_cluster_sizes(*result);
  return result;
}

Result<DbscanResult> run_dbscan_by_region(const PointMatrix& points, double eps, std::size_t min_samples) {
  // Rows (and claimed rows) between two looks at the program's stop.
  constexpr std::size_t kRowsBetweenStopChecks = 4096;
  const std::size_t n = points.rows();
  DbscanResult result;
  result.labels.assign(n, -1);
  if (n == 0) return result;
  RegionIndex index(points, eps);

  // Which rows are core points; counting stops at min_samples.
  std::vector<char> core(n, 1);
  if (min_samples > 0) {
    parallel::for_blocks(n, 256, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        if ((i - begin) % kRowsBetweenStopChecks == 0 && program_stopping()) return;
        core[i] = index.count(i, min_samples) >= min_samples;
      }
    });
    if (program_stopping()) return fail(stopped_error());
  }

  // Each cluster is everything reachable through core points from its first core point among the
  // rows still unlabelled; which member is expanded first does not change the set.
  std::vector<std::size_t> queue;
  std::int32_t cluster = 0;
  std::size_t steps = 0;
  for (std::size_t start = 0; start < n; ++start) {
    if (++steps % kRowsBetweenStopChecks == 0 && program_stopping()) return fail(stopped_error());
    if (result.labels[start] != -1 || !core[start]) continue;
    index.take(start, cluster, result.labels);
    queue.assign(1, start);
    while (!queue.empty()) {
      if (++steps % kRowsBetweenStopChecks == 0 && program_stopping()) return fail(stopped_error());
      const std::size_t q = queue.back();
      queue.pop_back();
      if (core[q]) index.claim(q, cluster, result.labels, queue);
    }
    ++cluster;
  }
  result.n_clusters = static_cast<std::size_t>(cluster);
  count_cluster_sizes(result);
  return result;
}

}  // namespace morvantix::clustering::dbscan
