#include "core/clustering/kmeans.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/clustering/lcg64.hpp"
#include "core/common/parallel.hpp"
#include "core/common/program_stop.hpp"
#include "core/common/vector_width.hpp"

namespace morvantix::clustering {
namespace {

constexpr double kLargest = std::numeric_limits<double>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::size_t kDefaultSeed = 42;
// Centres compared side by side: two registers of four.
constexpr std::size_t kLanes = 8;

using Lane = double __attribute__((vector_size(32)));

// The centres by coordinate, kLanes at a time: block b holds, for every coordinate m, the m-th
// coordinates of centres 8b .. 8b + 7 (d x 8 values). Places beyond the last centre hold +inf, whose
// distance is never smaller than a real one.
struct CentreBlocks {
  std::size_t k = 0, d = 0, blocks = 0;
  std::vector<double> values;

  CentreBlocks(const DenseMatrix& centres) : k(centres.rows), d(centres.columns), blocks((k + kLanes - 1) / kLanes) {
    values.assign(blocks * d * kLanes, kInf);
    for (std::size_t c = 0; c < k; ++c) {
      for (std::size_t m = 0; m < d; ++m) values[((c / kLanes) * d + m) * kLanes + c % kLanes] = centres.at(c, m);
    }
  }
};

// The squared distances of point x to the kLanes centres of one block (CentreBlocks), each summed over
// the coordinates in order.
// With `half`, only the first four.
[[gnu::always_inline]] inline void block_distances(const double* x, const double* block, std::size_t d, double* dist,
                                                   bool half = false) {
  Lane low = {0, 0, 0, 0}, high = {0, 0, 0, 0};
  if (half) {
    for (std::size_t m = 0; m < d; ++m) {
      Lane c0;
      std::memcpy(&c0, block + m * kLanes, sizeof c0);
      const Lane t0 = x[m] - c0;
      low += t0 * t0;
    }
  } else {
    for (std::size_t m = 0; m < d; ++m) {
      Lane c0, c1;
      std::memcpy(&c0, block + m * kLanes, sizeof c0);
      std::memcpy(&c1, block + m * kLanes + 4, sizeof c1);
      const Lane t0 = x[m] - c0, t1 = x[m] - c1;
      low += t0 * t0;
      high += t1 * t1;
    }
  }
  std::memcpy(dist, &low, sizeof low);
  std::memcpy(dist + 4, &high, sizeof high);
}

// The index of the nearest centre of each point [begin, end) into labels: squared distances summed
// over the coordinates in order, a strictly smaller one wins (ties to the lower index, NaN never).
// With `sums` and `counts`, each point is also added to the sums of its centre.
MORVANTIX_WIDE_KERNEL(void, nearest_centres,
                      (const double* points, std::size_t d, std::size_t begin, std::size_t end, const double* blocks,
                       std::size_t block_count, std::size_t k, std::int32_t* labels, double* sums, std::size_t* counts),
                      (points, d, begin, end, blocks, block_count, k, labels, sums, counts)) {
  for (std::size_t i = begin; i < end; ++i) {
    const double* x = points + i * d;
    double best_dist = kLargest;
    std::size_t best = 0;
    for (std::size_t b = 0; b < block_count; ++b) {
      const double* block = blocks + b * d * kLanes;
      double dist[kLanes];
      block_distances(x, block, d, dist);
      for (std::size_t u = 0; u < kLanes; ++u) {
        if (dist[u] < best_dist) {
          best_dist = dist[u];
          best = b * kLanes + u;
        }
      }
    }
    (void)k;
    labels[i] = static_cast<std::int32_t>(best);
    if (sums != nullptr) {
      double* sum = sums + best * d;
      for (std::size_t m = 0; m < d; ++m) sum[m] += x[m];
      ++counts[best];
    }
  }
}

// For every point of [begin, end), min(nearest, squared distance to candidate t) added to totals[t],
// for the `count` candidates laid out as CentreBlocks.
MORVANTIX_WIDE_KERNEL(void, candidate_totals,
                      (const double* points, std::size_t d, std::size_t begin, std::size_t end, const double* blocks,
                       std::size_t block_count, std::size_t count, const double* nearest, double* totals),
                      (points, d, begin, end, blocks, block_count, count, nearest, totals)) {
  for (std::size_t i = begin; i < end; ++i) {
    const double* x = points + i * d;
    for (std::size_t b = 0; b < block_count; ++b) {
      const double* block = blocks + b * d * kLanes;
      const std::size_t lanes = std::min(kLanes, count - b * kLanes);
      double dist[kLanes];
      block_distances(x, block, d, dist, lanes <= 4);
      for (std::size_t u = 0; u < lanes; ++u) {
        totals[b * kLanes + u] += dist[u] < nearest[i] ? dist[u] : nearest[i];  // a NaN distance never lowers
      }
    }
  }
}

// lower_nearest over points [begin, end): four points side by side (each distance still summed over
// the coordinates in order), their new minima added to *total in point order.
MORVANTIX_WIDE_KERNEL(void, lower_chunk,
                      (const double* points, std::size_t d, std::size_t begin, std::size_t end, const double* centre,
                       double* nearest, double* total),
                      (points, d, begin, end, centre, nearest, total)) {
  double sum = 0;
  std::size_t i = begin;
  for (; i + 4 <= end; i += 4) {
    const double* x = points + i * d;
    Lane dist = {0, 0, 0, 0};
    for (std::size_t m = 0; m < d; ++m) {
      const Lane t = Lane{x[m], x[d + m], x[2 * d + m], x[3 * d + m]} - centre[m];
      dist += t * t;
    }
    for (std::size_t u = 0; u < 4; ++u) {
      if (dist[u] < nearest[i + u]) nearest[i + u] = dist[u];  // a NaN distance never lowers
      sum += nearest[i + u];
    }
  }
  for (; i < end; ++i) {
    const double dist = squared_distance(points + i * d, centre, d);
    if (dist < nearest[i]) nearest[i] = dist;
    sum += nearest[i];
  }
  *total = sum;
}

// Lowers every point's squared distance to its nearest centre by the distance to `centre`, and puts
// the sum of the new distances of each chunk into chunk_totals. Once the program is stopping the
// chunks not yet begun are left as they were (the caller looks at the stop after the pass).
void lower_nearest(const PointMatrix& points, const double* centre, std::vector<double>& nearest,
                   std::vector<double>& chunk_totals) {
  const std::size_t n = points.rows(), d = points.columns();
  for_each_chunk(n, d, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    if (program_stopping()) return;
    lower_chunk(points.data(), d, begin, end, centre, nearest.data(), &chunk_totals[chunk]);
  });
}

double sum_in_order(const std::vector<double>& values) {
  double total = 0;
  for (double v : values) total += v;
  return total;
}

// The point at which the running sum of weights first reaches target: the chunk totals find the
// chunk, then the walk inside it. A target never reached (NaN, or rounding at the very end) takes
// the last point of the last chunk looked at.
std::size_t walk_to(const std::vector<double>& weights, const std::vector<double>& chunk_totals, double target) {
  const std::size_t n = weights.size();
  double before = 0;
  std::size_t chunk = 0;
  for (; chunk + 1 < chunk_totals.size(); ++chunk) {
    if (before + chunk_totals[chunk] >= target) break;
    before += chunk_totals[chunk];
  }
  const std::size_t begin = chunk * kPointChunk, end = std::min(n, begin + kPointChunk);
  double running = before;
  for (std::size_t i = begin; i < end; ++i) {
    running += weights[i];
    if (running >= target) return i;
  }
  return end - 1;
}

}  // namespace

// Greedy k-means++: each further centre is the best of 2 + floor(ln k) candidates, each drawn with
// probability proportional to its squared distance to the nearest centre chosen so far; the best
// candidate is the one that leaves the smallest total of those distances (the first on a tie).
Result<DenseMatrix> kmeans_plus_plus(const PointMatrix& points, std::size_t kk, std::uint64_t seed) {
  const std::size_t n = points.rows();
  const std::size_t d = points.columns();
  DenseMatrix centres(kk, d);
  if (n == 0 || kk == 0) return centres;
  Lcg64 generator(seed);
  auto take = [&](std::size_t row, std::size_t c) {
    const auto source = points.row(row);
    std::copy(source.begin(), source.end(), centres.row(c).begin());
  };
  take(generator.next() % n, 0);
  const std::size_t trials = 2 + static_cast<std::size_t>(std::log(static_cast<double>(kk)));
  const std::size_t chunks = point_chunks(n);
  std::vector<double> nearest(n, kLargest), chunk_totals(chunks), trial_totals(chunks * trials);
  lower_nearest(points, centres.row(0).data(), nearest, chunk_totals);
  DenseMatrix candidates(trials, d);
  std::vector<std::size_t> rows(trials);
  for (std::size_t c = 1; c < kk; ++c) {
    if (program_stopping()) return fail(stopped_error());
    const double total = sum_in_order(chunk_totals);
    std::size_t chosen = 0;
    if (total != 0) {  // a NaN total counts as not 0
      for (std::size_t t = 0; t < trials; ++t) {
        const double target = static_cast<double>(generator.next()) * 0x1p-64 * total;
        rows[t] = walk_to(nearest, chunk_totals, target);
        const auto source = points.row(rows[t]);
        std::copy(source.begin(), source.end(), candidates.row(t).begin());
      }
      // What each candidate would leave, all candidates in one pass over the points.
      const CentreBlocks blocks(candidates);
      std::fill(trial_totals.begin(), trial_totals.end(), 0.0);
      for_each_chunk(n, trials * d, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
        if (program_stopping()) return;
        candidate_totals(points.data(), d, begin, end, blocks.values.data(), blocks.blocks, trials, nearest.data(),
                         trial_totals.data() + chunk * trials);
      });
      double best = kInf;
      chosen = rows[0];
      for (std::size_t t = 0; t < trials; ++t) {
        double left = 0;
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) left += trial_totals[chunk * trials + t];
        if (left < best) {
          best = left;
          chosen = rows[t];
        }
      }
    } else {
      chosen = generator.next() % n;
    }
    take(chosen, c);
    lower_nearest(points, centres.row(c).data(), nearest, chunk_totals);
  }
  if (program_stopping()) return fail(stopped_error());
  return centres;
}

void assign_nearest(const DenseMatrix& centers, const PointMatrix& points, std::span<std::int32_t> labels) {
  const std::size_t kk = centers.rows;
  const std::size_t d = points.columns();
  if (kk == 0) return;
  const CentreBlocks blocks(centers);
  parallel::for_blocks(points.rows(), points_per_block(kk * d), [&](std::size_t begin, std::size_t end) {
    nearest_centres(points.data(), d, begin, end, blocks.values.data(), blocks.blocks, kk, labels.data(), nullptr,
                    nullptr);
  });
}

Result<ClusterFit> kmeans_fit(const KMeansParams& params, const PointMatrix& points) {
  const std::size_t n = points.rows();
  const std::size_t d = points.columns();
  if (n == 0 || params.k == 0) return ClusterFit{};
  const std::size_t kk = std::min(params.k, n);
  ClusterFit fit;
  fit.k = kk;
  fit.labels.assign(n, 0);
  auto seeded = kmeans_plus_plus(points, kk, params.seed.value_or(kDefaultSeed));
  if (!seeded) return std::unexpected(std::move(seeded.error()));
  DenseMatrix centres = std::move(*seeded);
  const std::size_t chunks = point_chunks(n);
  std::vector<double> sums(chunks * kk * d);
  std::vector<std::size_t> counts(chunks * kk);
  for (std::size_t iteration = 0; iteration < params.max_iter; ++iteration) {
    // Assignment and the sums of the update in one pass, per chunk.
    const CentreBlocks blocks(centres);
    std::fill(sums.begin(), sums.end(), 0.0);
    std::fill(counts.begin(), counts.end(), 0);
    for_each_chunk(n, kk * d, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
      if (program_stopping()) return;
      nearest_centres(points.data(), d, begin, end, blocks.values.data(), blocks.blocks, kk, fit.labels.data(),
                      sums.data() + chunk * kk * d, counts.data() + chunk * kk);
    });
    if (program_stopping()) return fail(stopped_error());
    // New centres: the mean of each cluster's points, the zero vector for a cluster without points.
    DenseMatrix updated(kk, d);
    double shift = 0;
    for (std::size_t c = 0; c < kk; ++c) {
      std::size_t count = 0;
      double* row = updated.row(c).data();
      for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        const double* sum = sums.data() + (chunk * kk + c) * d;
        for (std::size_t m = 0; m < d; ++m) row[m] += sum[m];
        count += counts[chunk * kk + c];
      }
      if (count > 0) {
        for (std::size_t m = 0; m < d; ++m) row[m] /= static_cast<double>(count);
      }
      shift += std::sqrt(squared_distance(centres.row(c).data(), row, d));
    }
    centres = std::move(updated);
    if (params.tol > shift) break;
  }
  fit.centers = std::move(centres);
  return fit;
}

}  // namespace morvantix::clustering
