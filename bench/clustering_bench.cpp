// k-means (k = 8) and the Gaussian mixture on 20,000 x 10 points, DBSCAN on 20,000 x 2.
// threads:1 runs on the calling thread only, threads:0 on every core.
// bench/compare_sklearn.py runs this program and scikit-learn on the same points.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/clustering/dbscan.hpp"
#include "core/clustering/gmm.hpp"
#include "core/clustering/kmeans.hpp"
#include "core/common/parallel.hpp"
#include "core/tests/clustering/point_sets.hpp"

namespace {

using namespace morvantix;

// Eight blobs in ten dimensions, centre b at ((7b + 3m) mod 10) on coordinate m, 2,500 points each:
// well separated (spread 1, a standard deviation of 0.5 per coordinate) or touching (spread 2).
const test_points::PointSet& blobs10(bool touching) {
  static const auto make = [](double spread) {
    std::vector<std::vector<double>> centres(8, std::vector<double>(10));
    for (int b = 0; b < 8; ++b) {
      for (int m = 0; m < 10; ++m) centres[b][m] = (7 * b + 3 * m) % 10;
    }
    return test_points::blobs(101, centres, std::vector<std::size_t>(8, 2500), std::vector<double>(8, spread));
  };
  static const test_points::PointSet separated = make(1.0);
  static const test_points::PointSet close = make(2.0);
  return touching ? close : separated;
}

// Five blobs in the unit square over a uniform background.
const test_points::PointSet& plane() {
  static const test_points::PointSet set = [] {
    test_points::PointSet s = test_points::blobs(102, {{0.2, 0.2}, {0.7, 0.25}, {0.5, 0.6}, {0.15, 0.8}, {0.8, 0.8}},
                                                 {5000, 4000, 4000, 3000, 2000}, {0.2, 0.15, 0.25, 0.1, 0.12});
    s.append(test_points::uniform(103, 2000, 2, 0.0, 1.0));
    return s;
  }();
  return set;
}

// A checksum of a labelling that bench/compare_sklearn.py computes the same way.
double label_checksum(const std::vector<std::int32_t>& labels) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < labels.size(); ++i) sum = (sum * 31 + static_cast<std::uint64_t>(labels[i] + 2)) % 1000000007;
  return static_cast<double>(sum);
}

double inertia(const clustering::ClusterFit& fit, const clustering::PointMatrix& points) {
  double total = 0;
  for (std::size_t i = 0; i < points.rows(); ++i) {
    total += clustering::squared_distance(points.row(i).data(), fit.centers->row(fit.labels[i]).data(), points.columns());
  }
  return total;
}

void BM_KMeans(benchmark::State& state) {
  const auto points = blobs10(state.range(0) != 0).view();
  parallel::thread_limit = static_cast<std::size_t>(state.range(1));
  clustering::KMeansParams params;
  params.k = 8;
  clustering::ClusterFit fit;
  for (auto _ : state) {
    fit = clustering::kmeans_fit(params, points);
    benchmark::DoNotOptimize(fit.labels.data());
  }
  state.counters["inertia"] = inertia(fit, points);
}
BENCHMARK(BM_KMeans)
    ->ArgNames({"touching", "threads"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

void BM_GmmFit(benchmark::State& state) {
  const auto points = blobs10(state.range(0) != 0).view();
  clustering::GmmParams params;
  params.k = 8;
  params.max_iter = static_cast<std::size_t>(state.range(1));
  params.tol = params.max_iter == 100 ? 1e-4 : 0.0;
  parallel::thread_limit = static_cast<std::size_t>(state.range(2));
  clustering::ClusterFit fit;
  for (auto _ : state) {
    fit = clustering::gmm_fit(params, points);
    benchmark::DoNotOptimize(fit.labels.data());
  }
  state.counters["inertia"] = inertia(fit, points);
}
// At most 100 iterations with the callers' tolerance, or exactly 10 iterations.
BENCHMARK(BM_GmmFit)
    ->ArgNames({"touching", "iterations", "threads"})
    ->ArgsProduct({{0, 1}, {100, 10}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

void BM_Dbscan(benchmark::State& state) {
  parallel::thread_limit = static_cast<std::size_t>(state.range(0));
  const auto points = plane().view();
  clustering::dbscan::DbscanResult result;
  for (auto _ : state) {
    result = clustering::dbscan::run_dbscan(points, 0.02, 10);
    benchmark::DoNotOptimize(result.labels.data());
  }
  state.counters["clusters"] = static_cast<double>(result.n_clusters);
  state.counters["noise"] = static_cast<double>(result.noise_count());
  state.counters["labels"] = label_checksum(result.labels);
}
BENCHMARK(BM_Dbscan)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
