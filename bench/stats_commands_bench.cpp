// get_batch_gate_statistics for a hierarchy of 30 gates, 20 parameters each, on an opened file
// of 5,000,000 events x 20 parameters, beside evaluating the same 30 gates alone in the same run.
//
// Target: the batch ("vs_gates", wall time) at most 3 times the bare gate evaluation. Beside it,
// "cpu_vs_gates" compares the processor time of all threads, which a busy machine disturbs less.

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/analysis/request_gate.hpp"
#include "app/commands/stats_commands.hpp"
#include "app/data/dataset_cache.hpp"
#include "app/platform/dispatcher.hpp"
#include "core/gating/evaluate.hpp"

namespace {

using namespace morvantix;
using app::Json;

constexpr std::size_t kEvents = 5'000'000;
constexpr std::size_t kParameters = 20;
constexpr const char* kPath = "bench://stats-commands/5m.fcs";

// Every parameter independent and uniform over 0 to 1000, so that each gate keeps a known share
// of its parent.
void open_file() {
  static const bool opened = [] {
    auto file = std::make_shared<fcs::FcsFile>();
    for (std::size_t p = 0; p < kParameters; ++p) {
      fcs::FcsParameter parameter{};
      parameter.name = "FL" + std::to_string(p + 1) + "-A";
      parameter.index = p;
      file->text.parameters.push_back(parameter);
    }
    file->text.total_events = kEvents;
    file->events = *fcs::EventMatrix::uninitialized(kEvents, kParameters);
    std::uint64_t state = 7;
    for (std::size_t k = 0; k < file->events.size(); ++k) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      file->events.data()[k] = static_cast<double>(state >> 44) * (1000.0 / 1048576.0);
    }
    if (!app::dataset_cache::insert(kPath, std::move(file))) throw std::runtime_error("cannot cache the file");
    return true;
  }();
  (void)opened;
}

Json range(int p, double lo, double hi) { return {{"type", "range"}, {"param_index", p}, {"min", lo}, {"max", hi}}; }
Json rect(int x, int y, double x0, double x1, double y0, double y1) {
  return {{"type", "rectangle"}, {"x_param_index", x}, {"y_param_index", y}, {"x_min", x0},
          {"x_max", x1},         {"y_min", y0},        {"y_max", y1}};
}
Json quadrant(int x, int y, double cx, double cy, int q) {
  return {{"type", "quadrant"}, {"x_param_index", x}, {"y_param_index", y},
          {"center_x", cx},     {"center_y", cy},     {"quadrant_index", q}};
}
Json ellipse(int x, int y, double cx, double cy, double rx, double ry) {
  return {{"type", "ellipse"}, {"x_param_index", x}, {"y_param_index", y}, {"center_x", cx},
          {"center_y", cy},    {"radius_x", rx},     {"radius_y", ry},     {"rotation", 0.4}};
}
Json polygon(int x, int y) {  // a ten-vertex star around (500, 500)
  Json vertices = Json::array();
  for (int k = 0; k < 10; ++k) {
    const double angle = 2 * std::numbers::pi * k / 10;
    const double r = k % 2 == 0 ? 560 : 430;
    vertices.push_back({500 + r * std::cos(angle), 500 + r * std::sin(angle)});
  }
  return {{"type", "polygon"}, {"x_param_index", x}, {"y_param_index", y}, {"vertices", vertices}};
}
Json either(Json a, Json b) { return {{"type", "boolean"}, {"operation", "or"}, {"operands", {a, b}}}; }

struct Node {
  const char* id;
  Json gate;
  std::vector<const char*> ancestors;
};

// An immunophenotyping tree: cells, singlets, live, lymphocytes, then T, B and NK cells with their
// subsets, and monocytes.
const std::vector<Node>& tree() {
  static const std::vector<Node> nodes = {
      {"cells", rect(0, 1, 25, 975, 25, 975), {}},
      {"singlets", polygon(2, 3), {"cells"}},
      {"live", range(4, 100, 1000), {"cells", "singlets"}},
      {"lymph", ellipse(5, 6, 500, 500, 420, 400), {"cells", "singlets", "live"}},
      {"mono", ellipse(5, 6, 150, 850, 200, 130), {"cells", "singlets", "live"}},
      {"classical", range(7, 0, 800), {"cells", "singlets", "live", "mono"}},
      {"T", rect(7, 8, 0, 750, 200, 1000), {"cells", "singlets", "live", "lymph"}},
      {"B", rect(7, 8, 750, 1000, 0, 800), {"cells", "singlets", "live", "lymph"}},
      {"NK", rect(7, 8, 0, 750, 0, 200), {"cells", "singlets", "live", "lymph"}},
      {"CD4", quadrant(9, 10, 400, 550, 1), {"cells", "singlets", "live", "lymph", "T"}},
      {"CD8", quadrant(9, 10, 400, 550, 3), {"cells", "singlets", "live", "lymph", "T"}},
      {"DN", quadrant(9, 10, 400, 550, 2), {"cells", "singlets", "live", "lymph", "T"}},
      {"CD4 naive", quadrant(11, 12, 500, 500, 0), {"cells", "singlets", "live", "lymph", "T", "CD4"}},
      {"CD4 CM", quadrant(11, 12, 500, 500, 1), {"cells", "singlets", "live", "lymph", "T", "CD4"}},
      {"CD4 EM", quadrant(11, 12, 500, 500, 2), {"cells", "singlets", "live", "lymph", "T", "CD4"}},
      {"CD4 EMRA", quadrant(11, 12, 500, 500, 3), {"cells", "singlets", "live", "lymph", "T", "CD4"}},
      {"Treg", rect(13, 14, 600, 1000, 0, 300), {"cells", "singlets", "live", "lymph", "T", "CD4"}},
      {"Th17", range(15, 850, 1000), {"cells", "singlets", "live", "lymph", "T", "CD4"}},
      {"Tfh", range(16, 0, 200), {"cells", "singlets", "live", "lymph", "T", "CD4"}},
      {"CD8 naive", quadrant(11, 12, 500, 500, 0), {"cells", "singlets", "live", "lymph", "T", "CD8"}},
      {"CD8 CM", quadrant(11, 12, 500, 500, 1), {"cells", "singlets", "live", "lymph", "T", "CD8"}},
      {"CD8 EM", quadrant(11, 12, 500, 500, 2), {"cells", "singlets", "live", "lymph", "T", "CD8"}},
      {"CD8 EMRA", quadrant(11, 12, 500, 500, 3), {"cells", "singlets", "live", "lymph", "T", "CD8"}},
      {"activated",
       either(range(17, 900, 1000), range(18, 900, 1000)),
       {"cells", "singlets", "live", "lymph", "T", "CD8"}},
      {"B memory", range(13, 500, 1000), {"cells", "singlets", "live", "lymph", "B"}},
      {"B naive", range(13, 0, 500), {"cells", "singlets", "live", "lymph", "B"}},
      {"plasmablast", rect(14, 15, 800, 1000, 800, 1000), {"cells", "singlets", "live", "lymph", "B"}},
      {"transitional", polygon(16, 17), {"cells", "singlets", "live", "lymph", "B", "B naive"}},
      {"CD56 bright", range(19, 800, 1000), {"cells", "singlets", "live", "lymph", "NK"}},
      {"CD56 dim", range(19, 0, 800), {"cells", "singlets", "live", "lymph", "NK"}},
  };
  return nodes;
}

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Timing {
  double seconds = 0;      // mean wall time of one iteration
  double cpu_seconds = 0;  // mean processor time of the whole process (all threads) per iteration
};

// The mean times of `body`, each iteration's wall time reported as the benchmark's time.
template <class Body>
Timing timed(benchmark::State& state, Body&& body) {
  Timing t;
  for (auto _ : state) {
    const double cpu_start = process_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    body();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.cpu_seconds += process_cpu_seconds() - cpu_start;
    state.SetIterationTime(elapsed);
    t.seconds += elapsed;
  }
  t.seconds /= static_cast<double>(state.iterations());
  t.cpu_seconds /= static_cast<double>(state.iterations());
  state.counters["cpu_seconds"] = t.cpu_seconds;
  return t;
}

Timing g_gates;  // the bare evaluation of the 30 gates in this run

void BM_EvaluateThirtyGates(benchmark::State& state) {
  open_file();
  auto file = *app::dataset_cache::get_or_open(kPath);
  std::vector<gating::GateSpec> gates;
  for (const Node& n : tree()) gates.push_back(*app::read_gate_spec(n.gate));
  const gating::LabelSets none;
  g_gates = timed(state, [&] {
    for (const auto& gate : gates) {
      auto mask = gating::evaluate_gate_mask(gate, file->events, none);
      if (!mask) throw std::runtime_error(mask.error().display());
      benchmark::DoNotOptimize(mask->data());
    }
  });
}

void BM_BatchGateStatistics(benchmark::State& state) {
  open_file();
  app::CommandTable table;
  app::register_stats_commands(table);
  const app::CommandBody& body = table.find("get_batch_gate_statistics")->body;
  Json requests = Json::array();
  for (const Node& n : tree()) {
    requests.push_back({{"id", n.id}, {"gate", n.gate}, {"ancestor_ids", n.ancestors}, {"parameter_indices", nullptr}});
  }
  const Json args = {{"path", kPath}, {"requests", requests}};
  std::uint64_t described = 0;
  const Timing t = timed(state, [&] {
    app::Answer answer = std::unexpected("no answer");
    app::Call call("get_batch_gate_statistics", args, nullptr,
                   app::Reply([&answer](app::Answer a) { answer = std::move(a); }));
    app::run_command(body, call);
    if (!answer) throw std::runtime_error(answer.error());
    described = 0;
    for (const auto& result : (*answer)["results"]) described += result["count"].get<std::uint64_t>();
    benchmark::DoNotOptimize(answer->size());
  });
  state.counters["population_events"] = static_cast<double>(described);
  if (g_gates.seconds > 0) {
    state.counters["vs_gates"] = t.seconds / g_gates.seconds;
    state.counters["cpu_vs_gates"] = t.cpu_seconds / g_gates.cpu_seconds;
  }
}

BENCHMARK(BM_EvaluateThirtyGates)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_BatchGateStatistics)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
