// The strict JSON reader on a long list of small records, the form of a tool call that names many
// gates (each record an object with an id, a name and two marker lists), at 20,000 and at 200,000
// records, beside nlohmann's own parser without checks on the same text.
//
// Target: the reader's time per record ("ns_per_record") at 200,000 records is at most 1.5 times
// its time at 20,000: the work of one record does not grow with the records before it. Against
// the plain parse ("vs_plain"), the checks (a repeated key, the nesting depth) cost at most 2 times.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <string>

#include "core/common/json_reader.hpp"

namespace {

using morvantix::json::Json;

std::string records_text(std::size_t records) {
  std::string text = R"({"gates": [)";
  for (std::size_t i = 0; i < records; ++i) {
    if (i > 0) text += ',';
    text += fmt::format(R"({{"current_name": "Population {}", "gate_id": "g{}", "negative_markers": ["CD8"], )"
                        R"("positive_markers": ["CD3", "CD4"]}})",
                        i, i);
  }
  return text + "]}";
}

double plain_seconds(const std::string& text) {
  const auto start = std::chrono::steady_clock::now();
  const Json value = Json::parse(text);
  benchmark::DoNotOptimize(value);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ReadRecords(benchmark::State& state) {
  const auto records = static_cast<std::size_t>(state.range(0));
  const std::string text = records_text(records);
  double read = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto value = morvantix::json::parse_strict(text);
    read += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!value) state.SkipWithError(value.error().c_str());
    benchmark::DoNotOptimize(value);
  }
  const double per_read = read / static_cast<double>(state.iterations());
  state.counters["ns_per_record"] = per_read * 1e9 / static_cast<double>(records);
  state.counters["vs_plain"] = per_read / plain_seconds(text);
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

}  // namespace

BENCHMARK(BM_ReadRecords)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
