// The data-driven gate fits on 1,000,000 events (a marker with negatives and positives, one whose
// dim positives overlap the negatives, one whose positives are only a shoulder of the negatives,
// forward and side scatter with debris, lymphocytes and monocytes, a pulse area/height pair with
// doublets, a pulse width), each beside one evaluation of a 10-vertex polygon gate over the same events,
// measured alternately in the same run. "vs_gate" is the fit's time over the gate evaluation's;
// threads:1 runs both on the calling thread only, threads:0 on every core.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "core/common/parallel.hpp"
#include "core/gating/evaluate.hpp"
#include "core/proposers/scatter_gate.hpp"
#include "core/proposers/singlet_gate.hpp"
#include "core/proposers/threshold.hpp"

namespace {

using namespace morvantix;
using proposers::PulseOrientation;
using proposers::ScatterTarget;

constexpr std::size_t kEvents = 1'000'000;
enum Column : std::size_t { kMarker, kFsc, kSsc, kArea, kHeight, kWidth, kDimMarker, kShoulderMarker, kColumns };
constexpr std::size_t kMatrixColumns = kDimMarker;  // the gate's matrix holds the first six

struct Sample {
  fcs::EventMatrix matrix;
  std::vector<std::vector<double>> columns;
};

// Deterministic events from a 64-bit linear congruential generator and Box-Muller deviates.
const Sample& sample() {
  static const Sample s = [] {
    std::uint64_t state = 11, other = 29;  // the two overlapping markers draw from their own stream
    auto uniform_from = [](std::uint64_t& s) {
      s = s * 6364136223846793005ULL + 1442695040888963407ULL;
      return (static_cast<double>(s >> 11) + 0.5) / 9007199254740992.0;
    };
    auto uniform = [&] { return uniform_from(state); };
    auto normal = [&](double mean, double sd) {
      return mean + sd * std::sqrt(-2 * std::log(uniform())) * std::cos(2 * std::numbers::pi * uniform());
    };
    auto other_normal = [&](double mean, double sd) {
      return mean +
             sd * std::sqrt(-2 * std::log(uniform_from(other))) * std::cos(2 * std::numbers::pi * uniform_from(other));
    };
    Sample out{*fcs::EventMatrix::uninitialized(kEvents, kMatrixColumns), std::vector<std::vector<double>>(kColumns)};
    for (auto& c : out.columns) c.resize(kEvents);
    for (std::size_t i = 0; i < kEvents; ++i) {
      const std::size_t kind = i % 10;
      const bool positive = uniform() < 0.4, doublet = uniform() < 0.12;
      const double height = 30000 + 90000 * uniform();
      double v[kColumns];
      v[kMarker] = 150 * std::sinh(normal(positive ? std::asinh(8000 / 150.0) : std::asinh(20 / 150.0), 0.35));
      v[kFsc] = kind < 2 ? std::abs(normal(6000, 2500)) : kind < 7 ? normal(60000, 6000) : normal(100000, 9000);
      v[kSsc] = std::exp(kind < 2   ? normal(std::log(3000), 0.5)
                         : kind < 7 ? normal(std::log(12000), 0.15)
                                    : normal(std::log(50000), 0.15));
      v[kArea] = (doublet ? 2.0 : 1.0) * 1.25 * height * std::exp(normal(0, 0.03));
      v[kHeight] = height;
      v[kWidth] = doublet ? normal(1700, 60) : normal(1000, 40);
      const bool dim = uniform_from(other) < 0.4, shoulder = uniform_from(other) < 0.25;
      v[kDimMarker] = 150 * std::sinh(other_normal(dim ? std::asinh(900 / 150.0) : std::asinh(20 / 150.0), 0.35));
      v[kShoulderMarker] = 150 * std::sinh(other_normal(shoulder ? 1.1 : std::asinh(20 / 150.0), 0.35));
      for (std::size_t c = 0; c < kColumns; ++c) {
        if (c < kMatrixColumns) out.matrix.at(i, c) = v[c];
        out.columns[c][i] = v[c];
      }
    }
    return out;
  }();
  return s;
}

gating::GateSpec polygon_gate() {
  gating::GateSpec::Polygon polygon{kFsc, kSsc, {}};
  for (int k = 0; k < 10; ++k) {
    const double angle = 2 * std::numbers::pi * k / 10;
    const double r = k % 2 == 0 ? 1.0 : 0.6;
    polygon.vertices.emplace_back(60000 + 40000 * r * std::cos(angle), 20000 + 15000 * r * std::sin(angle));
  }
  return polygon;
}

template <class Fit>
void alternate(benchmark::State& state, Fit&& fit) {
  parallel::thread_limit = static_cast<std::size_t>(state.range(0));
  const Sample& s = sample();
  const gating::GateSpec gate = polygon_gate();
  double fit_seconds = 0, gate_seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto result = fit(s);
    benchmark::DoNotOptimize(result);
    const auto middle = std::chrono::steady_clock::now();
    state.PauseTiming();
    auto mask = gating::evaluate_gate_mask(gate, s.matrix, {});
    benchmark::DoNotOptimize(mask->data());
    const auto end = std::chrono::steady_clock::now();
    state.ResumeTiming();
    fit_seconds += std::chrono::duration<double>(middle - start).count();
    gate_seconds += std::chrono::duration<double>(end - middle).count();
  }
  state.counters["vs_gate"] = fit_seconds / gate_seconds;
  state.counters["gate_ms"] = 1000 * gate_seconds / static_cast<double>(state.iterations());
  parallel::thread_limit = 0;
}

void BM_Threshold(benchmark::State& state) {
  alternate(state, [](const Sample& s) { return proposers::fit_threshold(s.columns[kMarker], 150, 262144); });
}
BENCHMARK(BM_Threshold)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThresholdDim(benchmark::State& state) {
  alternate(state, [](const Sample& s) { return proposers::fit_threshold(s.columns[kDimMarker], 150, 262144); });
}
BENCHMARK(BM_ThresholdDim)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThresholdShoulder(benchmark::State& state) {
  alternate(state, [](const Sample& s) { return proposers::fit_threshold(s.columns[kShoulderMarker], 150, 262144); });
}
BENCHMARK(BM_ThresholdShoulder)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScatterCells(benchmark::State& state) {
  alternate(state, [](const Sample& s) {
    return proposers::fit_scatter_gate(s.columns[kFsc], s.columns[kSsc], ScatterTarget::Cells);
  });
}
BENCHMARK(BM_ScatterCells)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScatterLymphocytes(benchmark::State& state) {
  alternate(state, [](const Sample& s) {
    return proposers::fit_scatter_gate(s.columns[kFsc], s.columns[kSsc], ScatterTarget::Lymphocytes);
  });
}
BENCHMARK(BM_ScatterLymphocytes)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SingletBand(benchmark::State& state) {
  alternate(state, [](const Sample& s) {
    return proposers::fit_singlet_band(s.columns[kArea], s.columns[kHeight], PulseOrientation::AreaOnX);
  });
}
BENCHMARK(BM_SingletBand)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SingletWidth(benchmark::State& state) {
  alternate(state,
            [](const Sample& s) { return proposers::fit_width_singlet_gate(s.columns[kArea], s.columns[kWidth]); });
}
BENCHMARK(BM_SingletWidth)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
