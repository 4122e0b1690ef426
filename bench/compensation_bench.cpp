// Compensation of 1,000,000 events x 24 parameters with a 24 x 24 matrix over every column (and with
// a 12 x 12 matrix over columns 4 to 15), beside a copy of the same event matrix. threads:1 runs on
// the calling thread only, threads:0 on every core. bench/compare_numpy.py measures numpy's copy and
// X @ inv(S) of the same matrix beside them: targets are the copy within 2 times numpy's and the
// compensation on one thread within numpy's product (ratio <= 1).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/common/parallel.hpp"
#include "core/compensation/apply.hpp"

namespace {

using namespace morvantix;

constexpr std::size_t kEvents = 1'000'000;
constexpr std::size_t kParameters = 24;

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

compensation::CompensationMatrix matrix(std::size_t channels) {
  fcs::Spillover spill;
  for (std::size_t i = 0; i < channels; ++i) spill.channels.push_back("FL" + std::to_string(i + 1) + "-A");
  for (std::size_t i = 0; i < channels; ++i) {
    for (std::size_t j = 0; j < channels; ++j)
      spill.values.push_back(i == j ? 1.0 : 0.002 * static_cast<double>((i + 3 * j) % 13));
  }
  return *compensation::CompensationMatrix::from_spillover(spill);
}

void BM_CopyEvents(benchmark::State& state) {
  parallel::thread_limit = static_cast<std::size_t>(state.range(0));
  const auto& e = events();
  for (auto _ : state) {
    fcs::EventMatrix copy = e;
    benchmark::DoNotOptimize(copy.data());
  }
  parallel::thread_limit = 0;
}
BENCHMARK(BM_CopyEvents)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Channels 24 (every column) or 12 (columns 4 to 15).
void BM_Compensate(benchmark::State& state) {
  const std::size_t channels = static_cast<std::size_t>(state.range(0));
  parallel::thread_limit = static_cast<std::size_t>(state.range(1));
  const auto& e = events();
  const auto m = matrix(channels);
  std::vector<std::size_t> columns(channels);
  for (std::size_t j = 0; j < channels; ++j) columns[j] = channels == kParameters ? j : 4 + j;
  for (auto _ : state) {
    auto out = compensation::apply_compensation(e, m, columns);
    benchmark::DoNotOptimize(out->data());
  }
  parallel::thread_limit = 0;
}
BENCHMARK(BM_Compensate)
    ->ArgNames({"channels", "threads"})
    ->ArgsProduct({{24, 12}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
