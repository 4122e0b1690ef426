// The strict JSON reader on a long list of small records, the form of a tool call that names many
// gates (each record an object with an id, a name and two marker lists), at 20,000 and at 200,000
// records, beside nlohmann's own parser without checks on the same text.
//
// Target: the reader's time per record ("ns_per_record") at 200,000 records is at most 1.5 times
// its time at 20,000: the work of one record does not grow with the records before it. Against
// the plain parse ("vs_plain"), the checks (a repeated key, the nesting depth) cost at most 2 times.
//
// The peak memory of one read, in a child process, against the size of the text ("peak_vs_text"),
// and the length of the failure ("error_bytes"): a page's request holding a large workspace (256
// MiB, read whole: its tree takes some 7 times its text), a million empty objects (3 MB, with no
// budget: some 30 times), and strings left unclosed (16 MiB, 1 GiB). Targets: a failure is at most
// 300 bytes long whatever the length of the text, and a string left unclosed peaks below 1 MiB.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <string>

#include "core/common/json_reader.hpp"
#include "test_support/peak_memory.hpp"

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

// A page's request to save a workspace of polygon gates, about `bytes` long.
std::string workspace_text(std::size_t bytes) {
  std::string text = R"({"workspace": {"name": "Large", "gates": [)";
  text.reserve(bytes + 1024);
  for (std::size_t i = 0; text.size() < bytes; ++i) {
    if (i > 0) text += ',';
    text += fmt::format(R"({{"id": "g{}", "name": "Population {}", "parent": "g{}", "kind": "polygon", )"
                        R"("x": "FSC-A", "y": "SSC-A", "vertices": [)",
                        i, i, i / 2);
    for (int v = 0; v < 8; ++v) text += fmt::format("{}[{}.25, {}.5]", v ? ", " : "", 1000 + i % 997 + v, 2000 + v);
    text += "]}";
  }
  return text + "]}}";
}

std::string empty_objects_text(std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) text += i ? ",{}" : "{}";
  return text + "]";
}

std::string unclosed_text(std::size_t bytes) { return "{\"path\": \"" + std::string(bytes, 'a'); }

// One read of `text` in a child process: the rise of its peak resident set (MiB) and the length
// of the failure (0 when the text is read).
void BM_PeakMemory(benchmark::State& state, std::string (*make)(std::size_t), std::size_t size, bool arguments) {
  const std::string text = make(size);
  double peak_mib = 0;
  double error_bytes = 0;
  for (auto _ : state) {
    const auto measured = morvantix::testing::peak_rise_in_child([&]() -> std::size_t {
      if (arguments) {
        const auto parsed = morvantix::json::parse_arguments(text);
        return parsed ? 0 : parsed.error().size();
      }
      const auto parsed = morvantix::json::parse_strict(text);
      return parsed ? 0 : parsed.error().size();
    });
    if (!measured) return state.SkipWithError("the child's read failed");
    peak_mib = static_cast<double>(measured->rise_kib) / 1024;
    error_bytes = static_cast<double>(measured->result);
  }
  const double text_mib = static_cast<double>(text.size()) / 1048576.0;
  state.counters["peak_MiB"] = peak_mib;
  state.counters["text_MiB"] = text_mib;
  state.counters["peak_vs_text"] = peak_mib / text_mib;
  state.counters["error_bytes"] = error_bytes;
}

}  // namespace

BENCHMARK_CAPTURE(BM_PeakMemory, workspace_256MiB, workspace_text, std::size_t{256} << 20, true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeakMemory, empty_objects_1M, empty_objects_text, 1'000'000, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeakMemory, unclosed_16MiB, unclosed_text, std::size_t{16} << 20, true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeakMemory, unclosed_1GiB, unclosed_text, std::size_t{1} << 30, true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRecords)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
