// The UMAP pipeline on 20,000 x 10 points with 15 neighbours, with its time split into the
// neighbour search, the graph and the layout (read off the progress events); threads:1 runs the
// neighbour search on the calling thread only, threads:0 on every core.

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "core/common/parallel.hpp"
#include "core/embedding/pipeline.hpp"
#include "core/tests/clustering/point_sets.hpp"

namespace {

using namespace morvantix;
using Clock = std::chrono::steady_clock;

// Eight blobs in ten dimensions as in clustering_bench (spread 2), as a file of ten parameters.
fcs::FcsFile blob_file() {
  std::vector<std::vector<double>> centres(8, std::vector<double>(10));
  for (int b = 0; b < 8; ++b) {
    for (int m = 0; m < 10; ++m) centres[b][m] = (7 * b + 3 * m) % 10;
  }
  const auto set = test_points::blobs(101, centres, std::vector<std::size_t>(8, 2500), std::vector<double>(8, 2.0));
  fcs::FcsFile file;
  file.events = fcs::EventMatrix::uninitialized(set.rows(), 10).value();
  std::copy(set.values.begin(), set.values.end(), file.events.data());
  for (std::size_t j = 0; j < 10; ++j) {
    fcs::FcsParameter p;
    p.index = j;
    file.text.parameters.push_back(p);
  }
  return file;
}

void BM_UmapPipeline(benchmark::State& state) {
  static const fcs::FcsFile file = blob_file();
  parallel::thread_limit = static_cast<std::size_t>(state.range(0));
  embedding::UmapParams params;
  params.parameters = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  double neighbours = 0, graph = 0, layout = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Clock::time_point graph_start = start, layout_start = start;
    auto sink = [&](const embedding::UmapProgress& p) {
      if (p.stage == 1 && p.stage_fraction == 0.0f) graph_start = Clock::now();
      if (p.stage == 1 && p.stage_fraction == 1.0f) layout_start = Clock::now();
    };
    auto outcome = embedding::run_umap(file, params, sink);
    const Clock::time_point end = Clock::now();
    if (!outcome) state.SkipWithError(outcome.error().display().c_str());
    benchmark::DoNotOptimize(outcome);
    neighbours += std::chrono::duration<double>(graph_start - start).count();
    graph += std::chrono::duration<double>(layout_start - graph_start).count();
    layout += std::chrono::duration<double>(end - layout_start).count();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["neighbours_s"] = neighbours / runs;
  state.counters["graph_s"] = graph / runs;
  state.counters["layout_s"] = layout / runs;
}
BENCHMARK(BM_UmapPipeline)->ArgName("threads")->Arg(1)->Arg(0)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
