// Compensation of 10,000,000 events x 20 parameters with a 12 x 12 matrix, beside a pass that only
// copies the same event matrix. threads:1 runs on the calling thread only, threads:0 on every core.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/common/parallel.hpp"
#include "core/compensation/apply.hpp"

namespace {

using namespace morvantix;

constexpr std::size_t kEvents = 10'000'000;
constexpr std::size_t kParameters = 20;
constexpr std::size_t kChannels = 12;

const fcs::EventMatrix& events() {
  static const fcs::EventMatrix matrix = [] {
    auto m = *fcs::EventMatrix::uninitialized(kEvents, kParameters);
    std::uint64_t state = 42;
    for (std::size_t k = 0; k < m.size(); ++k) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      m.data()[k] = static_cast<double>(state >> 40) * 0.01;
    }
    return m;
  }();
  return matrix;
}

const compensation::CompensationMatrix& matrix() {
  static const compensation::CompensationMatrix m = [] {
    fcs::Spillover spill;
    for (std::size_t i = 0; i < kChannels; ++i) spill.channels.push_back("FL" + std::to_string(i + 1) + "-A");
    for (std::size_t i = 0; i < kChannels; ++i) {
      for (std::size_t j = 0; j < kChannels; ++j)
        spill.values.push_back(i == j ? 1.0 : 0.002 * static_cast<double>((i + 3 * j) % 13));
    }
    return *compensation::CompensationMatrix::from_spillover(spill);
  }();
  return m;
}

// The fluorescence channels sit in columns 4 to 15.
std::vector<std::size_t> columns() {
  std::vector<std::size_t> c(kChannels);
  for (std::size_t j = 0; j < kChannels; ++j) c[j] = 4 + j;
  return c;
}

void BM_CopyEvents(benchmark::State& state) {
  const auto& e = events();
  for (auto _ : state) {
    fcs::EventMatrix copy = e;
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_CopyEvents)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Compensate(benchmark::State& state) {
  parallel::thread_limit = static_cast<std::size_t>(state.range(0));
  const auto& e = events();
  const auto& m = matrix();
  const auto c = columns();
  for (auto _ : state) {
    auto out = compensation::apply_compensation(e, m, c);
    benchmark::DoNotOptimize(out->data());
  }
  parallel::thread_limit = 0;
}
BENCHMARK(BM_Compensate)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
