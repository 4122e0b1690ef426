#include "core/clustering/kmeans.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/clustering/lcg64.hpp"
#include "core/common/parallel.hpp"

namespace morvantix::clustering {
namespace {

constexpr double kLargest = std::numeric_limits<double>::max();
constexpr std::size_t kDefaultSeed = 42;

void copy_row(const PointMatrix& points, std::size_t row, DenseMatrix& centers, std::size_t center) {
  const auto source = points.row(row);
  std::copy(source.begin(), source.end(), centers.row(center).begin());
}

// k-means++: each further centre is a point drawn with probability proportional to its squared
// distance to the nearest centre chosen so far.
DenseMatrix seed_centers(const PointMatrix& points, std::size_t kk, std::uint64_t seed) {
  const std::size_t n = points.rows();
  const std::size_t d = points.columns();
  Lcg64 generator(seed);
  DenseMatrix centers(kk, d);
  copy_row(points, generator.next() % n, centers, 0);
  std::vector<double> nearest(n, kLargest);
  for (std::size_t c = 1; c < kk; ++c) {
    // The minimum over the chosen centres, brought up to date with the newest one.
    const double* newest = centers.row(c - 1).data();
    parallel::for_blocks(n, points_per_block(d), [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        const double dist = squared_distance(points.row(i).data(), newest, d);
        if (dist < nearest[i]) nearest[i] = dist;
      }
    });
    double total = 0;
    for (double value : nearest) total += value;
    std::size_t chosen = 0;
    if (total != 0) {
      const double target = static_cast<double>(generator.next()) * 0x1p-64 * total;
      double running = 0;
      for (std::size_t i = 0; i < n; ++i) {
        running += nearest[i];
        if (!(running < target)) {
          chosen = i;
          break;
        }
      }
    } else {
      chosen = generator.next() % n;
    }
    copy_row(points, chosen, centers, c);
  }
  return centers;
}

// New centres: the mean of each cluster's points, the zero vector for a cluster without points.
DenseMatrix update_centers(const PointMatrix& points, std::span<const std::int32_t> labels, std::size_t kk) {
  const std::size_t d = points.columns();
  DenseMatrix centers(kk, d);
  std::vector<std::size_t> counts(kk, 0);
  for (std::size_t i = 0; i < points.rows(); ++i) {
    const std::size_t label = static_cast<std::size_t>(labels[i]);
    const double* x = points.row(i).data();
    double* sum = centers.row(label).data();
    for (std::size_t m = 0; m < d; ++m) sum[m] += x[m];
    ++counts[label];
  }
  for (std::size_t c = 0; c < kk; ++c) {
    if (counts[c] == 0) continue;
    const double count = static_cast<double>(counts[c]);
    for (double& value : centers.row(c)) value /= count;
  }
  return centers;
}

double total_shift(const DenseMatrix& before, const DenseMatrix& after) {
  double shift = 0;
  for (std::size_t c = 0; c < before.rows; ++c) {
    shift += std::sqrt(squared_distance(before.row(c).data(), after.row(c).data(), before.columns));
  }
  return shift;
}

}  // namespace

void assign_nearest(const DenseMatrix& centers, const PointMatrix& points, std::span<std::int32_t> labels) {
  const std::size_t kk = centers.rows;
  const std::size_t d = points.columns();
  if (kk == 0) return;
  // Centres by coordinate (d x kk), so that one point's distances to every centre are summed side
  // by side, each over the coordinates in order.
  std::vector<double> by_coordinate(d * kk);
  for (std::size_t c = 0; c < kk; ++c) {
    for (std::size_t m = 0; m < d; ++m) by_coordinate[m * kk + c] = centers.at(c, m);
  }
  parallel::for_blocks(points.rows(), points_per_block(kk * d), [&](std::size_t begin, std::size_t end) {
    std::vector<double> dist(kk);
    for (std::size_t i = begin; i < end; ++i) {
      const double* x = points.row(i).data();
      std::fill(dist.begin(), dist.end(), 0.0);
      for (std::size_t m = 0; m < d; ++m) {
        const double xm = x[m];
        const double* column = by_coordinate.data() + m * kk;
        for (std::size_t c = 0; c < kk; ++c) {
          const double t = xm - column[c];
          dist[c] += t * t;
        }
      }
      std::int32_t best = 0;
      double best_dist = kLargest;
      for (std::size_t c = 0; c < kk; ++c) {
        if (dist[c] < best_dist) {
          best_dist = dist[c];
          best = static_cast<std::int32_t>(c);
        }
      }
      labels[i] = best;
    }
  });
}

ClusterFit kmeans_fit(const KMeansParams& params, const PointMatrix& points) {
  const std::size_t n = points.rows();
  if (n == 0 || params.k == 0) return {};
  const std::size_t kk = std::min(params.k, n);
  ClusterFit fit;
  fit.k = kk;
  fit.labels.assign(n, 0);
  DenseMatrix centers = seed_centers(points, kk, params.seed.value_or(kDefaultSeed));
  for (std::size_t iteration = 0; iteration < params.max_iter; ++iteration) {
    assign_nearest(centers, points, fit.labels);
    DenseMatrix updated = update_centers(points, fit.labels, kk);
    const double shift = total_shift(centers, updated);
    centers = std::move(updated);
    if (params.tol > shift) break;
  }
  fit.centers = std::move(centers);
  return fit;
}

}  // namespace morvantix::clustering
