// ai_predict_populations on a simulated panel of 1,000,000 cells and 14 channels (FSC-A, SSC-A and
// twelve markers, the training program's held-out sample resampled): a cold run (the file read
// and the model run), a run on the opened file (its stored result forgotten first), the command
// asked again for the same file (it answers the stored result), and the reuse of the stored
// prediction that the Copilot's model tools look for first. For each run, the share
// of the time spent outside the encoder (file, panel preparation, competence, cascade, gates,
// refit, stores); the target is below 20%.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "app/ai/gating_model/gating_model.hpp"
#include "app/data/dataset_cache.hpp"
#include "app/shell/command_list.hpp"
#include "app/tests/test_calls.hpp"
#include "test_support/simulated_panel.hpp"
#include "test_support/temp_dir.hpp"

namespace {

using namespace morvantix;
using namespace morvantix::app;

constexpr std::size_t kCells = 1'000'000;

// The panel file, written once per process.
const std::string& panel_path() {
  static const morvantix::testing::TempDir dir;
  static const std::string path = [] {
    const auto heldout = morvantix::testing::heldout_panel(MORVANTIX_SOURCE_DIR);
    const auto panel = morvantix::testing::resampled(morvantix::testing::without_channels(heldout, {"FSC-H", "Time"}),
                                                     kCells, 11);
    return morvantix::testing::write_panel(dir, "pbmc_1m.fcs", panel).string();
  }();
  return path;
}

const Dispatcher& dispatcher() {
  static const Dispatcher d(build_command_table());
  return d;
}

void report(benchmark::State& state, const gating_model::RunTimings& t, int runs) {
  const double total = t.total() / runs;
  state.counters["encoder_s"] = t.encoder / runs;
  state.counters["outside_encoder_share"] = (t.total() - t.encoder) / t.total();
  state.counters["open_s"] = t.open / runs;
  state.counters["panel_s"] = t.panel / runs;
  state.counters["competence_s"] = t.competence / runs;
  state.counters["cascade_s"] = t.cascade / runs;
  state.counters["gates_s"] = t.gates / runs;
  state.counters["refit_s"] = t.refit / runs;
  state.counters["stores_s"] = t.stores / runs;
  state.counters["run_s"] = total;
}

// The command through the dispatcher, cold: the opened file dropped first.
void BM_PredictCold(benchmark::State& state) {
  const std::string& path = panel_path();
  for (auto _ : state) {
    state.PauseTiming();
    (void)dataset_cache::evict(path);
    prediction_cache::stores().forget(path);
    state.ResumeTiming();
    auto answer = app::testing::invoke_on(dispatcher(), "ai_predict_populations", {{"filePath", path}},
                                          std::chrono::seconds(600));
    if (!answer) throw std::runtime_error(answer.error());
    benchmark::DoNotOptimize(answer);
  }
  // The same run with its stages timed, for the share outside the encoder.
  (void)dataset_cache::evict(path);
  gating_model::RunTimings timings;
  if (!gating_model::run_prediction(path, std::nullopt, prediction_cache::stores(), &timings)) {
    throw std::runtime_error("the timed run failed");
  }
  report(state, timings, 1);
}
BENCHMARK(BM_PredictCold)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

// The command on the opened file.
void BM_PredictOpened(benchmark::State& state) {
  const std::string& path = panel_path();
  (void)dataset_cache::get_or_open(path);
  gating_model::RunTimings timings;
  int runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    prediction_cache::stores().forget(path);
    state.ResumeTiming();
    auto answer = app::testing::invoke_on(dispatcher(), "ai_predict_populations", {{"filePath", path}},
                                          std::chrono::seconds(600));
    if (!answer) throw std::runtime_error(answer.error());
    benchmark::DoNotOptimize(answer);
    state.PauseTiming();
    if (!gating_model::run_prediction(path, std::nullopt, prediction_cache::stores(), &timings)) {
      throw std::runtime_error("the timed run failed");
    }
    ++runs;
    state.ResumeTiming();
  }
  report(state, timings, runs);
}
BENCHMARK(BM_PredictOpened)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

// The command asked again for the file it has just answered.
void BM_PredictAgain(benchmark::State& state) {
  const std::string& path = panel_path();
  auto ask = [&] {
    auto answer = app::testing::invoke_on(dispatcher(), "ai_predict_populations", {{"filePath", path}},
                                          std::chrono::seconds(600));
    if (!answer) throw std::runtime_error(answer.error());
    return answer;
  };
  ask();
  for (auto _ : state) benchmark::DoNotOptimize(ask());
}
BENCHMARK(BM_PredictAgain)->Unit(benchmark::kMillisecond)->UseRealTime();

// The stored prediction reused and written as the answer.
void BM_ReusedPrediction(benchmark::State& state) {
  const std::string& path = panel_path();
  if (!gating_model::reuse_prediction(path, std::nullopt)) {
    if (!gating_model::run_prediction(path, std::nullopt)) throw std::runtime_error("the run failed");
  }
  for (auto _ : state) {
    auto reused = gating_model::reuse_prediction(path, std::nullopt);
    if (!reused) throw std::runtime_error("no stored prediction");
    benchmark::DoNotOptimize(gating_model::to_json(*reused).dump());
  }
}
BENCHMARK(BM_ReusedPrediction)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
