// k-means (k = 8) and the Gaussian mixture on eight blobs of 20,000, 200,000 and 1,000,000 points in
// ten dimensions, DBSCAN on 20,000 x 2. threads:1 runs on the calling thread only, threads:0 on every
// core. bench/compare_sklearn.py runs this program and scikit-learn on the same points, in
// alternating rounds, and reports each target as a ratio: k-means and the mixture within 0.5 times
// scikit-learn's time, k-means' inertia within 1% of scikit-learn's, the mixture's adjusted Rand
// index and mean log-likelihood at least scikit-learn's.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/clustering/dbscan.hpp"
#include "core/clustering/gmm.hpp"
#include "core/clustering/kmeans.hpp"
#include "core/common/parallel.hpp"
#include "core/tests/clustering/point_sets.hpp"

namespace {

using namespace morvantix;

// Eight blobs in ten dimensions (test_points::blobs10) of 20,000, 200,000 or 1,000,000 points.
const test_points::PointSet& blobs10(std::size_t points, bool touching) {
  static std::map<std::pair<std::size_t, bool>, test_points::PointSet> sets;
  auto [it, fresh] = sets.try_emplace({points, touching});
  if (fresh) it->second = test_points::blobs10(points / 8, touching);
  return it->second;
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
  for (std::size_t i = 0; i < labels.size(); ++i)
    sum = (sum * 31 + static_cast<std::uint64_t>(labels[i] + 2)) % 1000000007;
  return static_cast<double>(sum);
}

double inertia(const clustering::ClusterFit& fit, const clustering::PointMatrix& points) {
  double total = 0;
  for (std::size_t i = 0; i < points.rows(); ++i) {
    total += clustering::squared_distance(points.row(i).data(), fit.centers->row(fit.labels[i]).data(),
                                          points.columns());
  }
  return total;
}

void BM_KMeans(benchmark::State& state) {
  const auto& set = blobs10(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  const auto points = set.view();
  parallel::thread_limit = static_cast<std::size_t>(state.range(2));
  clustering::KMeansParams params;
  params.k = 8;
  clustering::ClusterFit fit;
  for (auto _ : state) {
    fit = clustering::kmeans_fit(params, points).value();
    benchmark::DoNotOptimize(fit.labels.data());
  }
  parallel::thread_limit = 0;
  state.counters["inertia"] = inertia(fit, points);
  state.counters["ari"] = test_points::adjusted_rand(fit.labels, set.truth);
}
BENCHMARK(BM_KMeans)
    ->ArgNames({"points", "touching", "threads"})
    ->ArgsProduct({{20000, 200000, 1000000}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The mixture at the callers' settings (at most 100 iterations, tolerance 1e-4 on the mean
// log-likelihood per point); "score" is the mean log-likelihood per point of the final mixture.
void BM_GmmFit(benchmark::State& state) {
  const auto& set = blobs10(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  const auto points = set.view();
  clustering::GmmParams params;
  params.k = 8;
  parallel::thread_limit = static_cast<std::size_t>(state.range(2));
  clustering::GmmResult fit;
  for (auto _ : state) {
    fit = clustering::gmm_fit_predict(params, points).value();
    benchmark::DoNotOptimize(fit.labels.data());
  }
  parallel::thread_limit = 0;
  state.counters["score"] = fit.log_likelihood / static_cast<double>(points.rows());
  state.counters["ari"] = test_points::adjusted_rand(fit.labels, set.truth);
}
BENCHMARK(BM_GmmFit)
    ->ArgNames({"points", "touching", "threads"})
    ->ArgsProduct({{20000, 200000, 1000000}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Dbscan(benchmark::State& state) {
  parallel::thread_limit = static_cast<std::size_t>(state.range(0));
  const auto points = plane().view();
  clustering::dbscan::DbscanResult result;
  for (auto _ : state) {
    result = clustering::dbscan::run_dbscan(points, 0.02, 10).value();
    benchmark::DoNotOptimize(result.labels.data());
  }
  state.counters["clusters"] = static_cast<double>(result.n_clusters);
  state.counters["noise"] = static_cast<double>(result.noise_count());
  state.counters["labels"] = label_checksum(result.labels);
}
BENCHMARK(BM_Dbscan)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
