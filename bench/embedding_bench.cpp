// The UMAP pipeline on 20,000 and 100,000 points in ten dimensions (eight touching blobs, as in
// clustering_bench) with 15 neighbours, with its time split into the neighbour search, the graph and
// the layout (read off the progress events). threads:1 runs on the calling thread only, threads:0 on
// every core. "trust" is the trustworthiness (k = 15) of every 20th embedded point, and "recall" the
// share of the exact 15 neighbours that the search found for every 50th point.
// bench/compare_umap.py runs this program and umap-learn on the same points in alternating rounds:
// target at 100,000 points, at most 0.33 times umap-learn's time with both on every core, and
// trustworthiness at least umap-learn's minus 0.005.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "core/common/parallel.hpp"
#include "core/embedding/knn.hpp"
#include "core/embedding/pipeline.hpp"
#include "core/preprocess/scaling.hpp"
#include "core/tests/clustering/point_sets.hpp"
#include "core/tests/embedding/fixtures.hpp"

namespace {

using namespace morvantix;
using Clock = std::chrono::steady_clock;

struct BlobFile {
  fcs::FcsFile file;
  std::vector<double> standardised;  // what the pipeline embeds
};

const BlobFile& blob_file(std::size_t points) {
  static std::map<std::size_t, BlobFile> files;
  auto [it, fresh] = files.try_emplace(points);
  if (fresh) {
    const auto set = test_points::blobs10(points / 8, true);
    it->second.file = embedding::testing_support::file_of(set.values, set.rows(), 10);
    it->second.standardised = set.values;
    preprocess::scaling::standardize_columns(it->second.standardised, set.rows(), 10);
  }
  return it->second;
}

void BM_UmapPipeline(benchmark::State& state) {
  const std::size_t points = static_cast<std::size_t>(state.range(0));
  const BlobFile& blobs = blob_file(points);
  parallel::thread_limit = static_cast<std::size_t>(state.range(1));
  embedding::UmapParams params;
  params.parameters = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  params.max_points = points;
  double neighbours = 0, graph = 0, layout = 0;
  std::vector<double> y;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Clock::time_point graph_start = start, layout_start = start;
    auto sink = [&](const embedding::UmapProgress& p) {
      if (p.stage == 1 && p.stage_fraction == 0.0f) graph_start = Clock::now();
      if (p.stage == 1 && p.stage_fraction == 1.0f) layout_start = Clock::now();
    };
    auto outcome = embedding::run_umap(blobs.file, params, sink);
    const Clock::time_point end = Clock::now();
    if (!outcome) {
      state.SkipWithError(outcome.error().display().c_str());
      return;
    }
    neighbours += std::chrono::duration<double>(graph_start - start).count();
    graph += std::chrono::duration<double>(layout_start - graph_start).count();
    layout += std::chrono::duration<double>(end - layout_start).count();
    y.assign(2 * points, 0.0);
    for (std::size_t i = 0; i < points; ++i) {
      y[2 * i] = outcome->columns[0].values[i];
      y[2 * i + 1] = outcome->columns[1].values[i];
    }
  }
  parallel::thread_limit = 0;
  const double runs = static_cast<double>(state.iterations());
  state.counters["neighbours_s"] = neighbours / runs;
  state.counters["graph_s"] = graph / runs;
  state.counters["layout_s"] = layout / runs;

  // Quality on every 20th point: trustworthiness of the embedding (against the standardised points).
  std::vector<double> x_sample, y_sample;
  for (std::size_t i = 0; i < points; i += 20) {
    x_sample.insert(x_sample.end(), blobs.standardised.begin() + static_cast<std::ptrdiff_t>(10 * i),
                    blobs.standardised.begin() + static_cast<std::ptrdiff_t>(10 * i + 10));
    y_sample.insert(y_sample.end(), {y[2 * i], y[2 * i + 1]});
  }
  state.counters["trust"] = embedding::testing_support::trustworthiness(x_sample, 10, y_sample, 15);
  // Recall of the neighbour search against a full scan, on every 50th point.
  const auto found = embedding::nearest_neighbours(blobs.standardised, points, 10, 15, nullptr).value();
  std::size_t hits = 0, asked = 0;
  for (std::size_t i = 0; i < points; i += 50) {
    std::vector<std::pair<double, std::uint32_t>> all;
    for (std::size_t j = 0; j < points; ++j) {
      if (j == i) continue;
      double s = 0;
      for (std::size_t c = 0; c < 10; ++c) {
        const double t = blobs.standardised[10 * i + c] - blobs.standardised[10 * j + c];
        s += t * t;
      }
      all.emplace_back(s, static_cast<std::uint32_t>(j));
    }
    std::partial_sort(all.begin(), all.begin() + 15, all.end());
    for (std::size_t r = 0; r < 15; ++r) {
      const std::uint32_t* list = found.neighbours(i);
      hits += std::find(list, list + 15, all[r].second) != list + 15;
    }
    asked += 15;
  }
  state.counters["recall"] = static_cast<double>(hits) / static_cast<double>(asked);
}
BENCHMARK(BM_UmapPipeline)
    ->ArgNames({"points", "threads"})
    ->ArgsProduct({{20000, 100000}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
