// Gate evaluation on 10,000,000 events x 20 parameters: a rectangle, a 10-vertex polygon, an ellipse,
// a 20-vertex polygon (a wavy ring) and a 20-vertex deep star (up to eight edges at one height), beside
// a pass that only sums the same two columns. threads:1 runs on the
// calling thread only, threads:0 on every core; "vs_sum" is the gate's time over the column sum's,
// measured alternately in the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "core/common/parallel.hpp"
#include "core/gating/evaluate.hpp"

namespace {

using namespace morvantix;
using gating::GateSpec;

constexpr std::size_t kEvents = 10'000'000;
constexpr std::size_t kParameters = 20;
constexpr std::size_t kX = 3, kY = 7;

// Values spread over 0 to 1000, so that each gate holds a part of the events.
const fcs::EventMatrix& events() {
  static const fcs::EventMatrix matrix = [] {
    auto m = *fcs::EventMatrix::uninitialized(kEvents, kParameters);
    std::uint64_t state = 7;
    for (std::size_t k = 0; k < m.size(); ++k) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      m.data()[k] = static_cast<double>(state >> 44) * (1000.0 / 1048576.0);
    }
    return m;
  }();
  return matrix;
}

GateSpec gate(int kind) {
  switch (kind) {
    case 0: return GateSpec::Rectangle{kX, kY, 200, 700, 150, 650};
    case 1: {
      GateSpec::Polygon polygon{kX, kY, {}};
      for (int k = 0; k < 10; ++k) {  // a star-shaped decagon around (500, 500)
        const double angle = 2 * std::numbers::pi * k / 10;
        const double r = k % 2 == 0 ? 400 : 250;
        polygon.vertices.emplace_back(500 + r * std::cos(angle), 500 + r * std::sin(angle));
      }
      return polygon;
    }
    case 2: return GateSpec::Ellipse{kX, kY, 500, 450, 300, 150, 0.6};
    case 4: {
      GateSpec::Polygon polygon{kX, kY, {}};
      for (int k = 0; k < 20; ++k) {  // a star of ten deep points around (500, 500)
        const double angle = 2 * std::numbers::pi * k / 20 + 0.1;
        const double r = k % 2 == 0 ? 450 : 120;
        polygon.vertices.emplace_back(500 + r * std::cos(angle), 500 + r * std::sin(angle));
      }
      return polygon;
    }
    default: {
      GateSpec::Polygon polygon{kX, kY, {}};
      for (int k = 0; k < 20; ++k) {  // a wavy ring of 20 vertices around (480, 520)
        const double angle = 2 * std::numbers::pi * k / 20;
        const double r = k % 2 == 0 ? 420 : 330;
        polygon.vertices.emplace_back(480 + r * std::cos(angle), 520 + 0.9 * r * std::sin(angle));
      }
      return polygon;
    }
  }
}

double sum_two_columns(const fcs::EventMatrix& e) {
  const double* data = e.data();
  double sum = 0;
  for (std::size_t i = 0; i < e.rows(); ++i) sum += data[i * kParameters + kX] + data[i * kParameters + kY];
  return sum;
}

void BM_SumTwoColumns(benchmark::State& state) {
  const auto& e = events();
  for (auto _ : state) benchmark::DoNotOptimize(sum_two_columns(e));
}
BENCHMARK(BM_SumTwoColumns)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Gate(benchmark::State& state) {
  parallel::thread_limit = static_cast<std::size_t>(state.range(1));
  const auto& e = events();
  const GateSpec g = gate(static_cast<int>(state.range(0)));
  double gate_seconds = 0, sum_seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto mask = gating::evaluate_gate_mask(g, e, {});
    benchmark::DoNotOptimize(mask->data());
    const auto middle = std::chrono::steady_clock::now();
    state.PauseTiming();
    benchmark::DoNotOptimize(sum_two_columns(e));
    const auto end = std::chrono::steady_clock::now();
    state.ResumeTiming();
    gate_seconds += std::chrono::duration<double>(middle - start).count();
    sum_seconds += std::chrono::duration<double>(end - middle).count();
  }
  state.counters["vs_sum"] = gate_seconds / sum_seconds;
  const auto mask = gating::evaluate_gate_mask(g, e, {});
  std::size_t members = 0;
  for (auto flag : *mask) members += flag;
  state.counters["members"] = static_cast<double>(members);
  parallel::thread_limit = 0;
}
BENCHMARK(BM_Gate)
    ->ArgNames({"gate", "threads"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
