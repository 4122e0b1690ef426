// The file and plot-data commands on a synthetic file of 5,000,000 events x 20 parameters, each
// beside the core's whole-file read of the same file in the same run, and the memory an opened
// file keeps (measured in a child process).
//
// Targets: every plot-data command on an opened file ("vs_read") at most 0.3 of the whole-file
// read; the memory kept by the opened file ("kept_vs_matrix") at most 1.1 of its event matrix.
// DBSCAN over every event of a 1,000,000-event file shows that the automatic gate stays usable
// without a sample limit. The memory a closed file leaves ("closed_MiB") should be near what the
// program holds with no file open.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/command_groups.hpp"
#include "app/data/dataset_cache.hpp"
#include "app/platform/dispatcher.hpp"
#include "app/platform/memory_release.hpp"
#include "core/fcs/data.hpp"

namespace {

using namespace morvantix;
namespace fs = std::filesystem;
using app::Json;

constexpr std::size_t kEvents = 5'000'000;
constexpr std::size_t kParameters = 20;

// Writes a float32 list-mode FCS3.1 file: three populations of different size and position on
// every parameter, with some spread, as a cytometer would record them.
void write_synthetic(const fs::path& path, std::size_t events) {
  const std::uint64_t data_bytes = std::uint64_t{events} * kParameters * 4;
  std::string text = fmt::format("/$BYTEORD/1,2,3,4/$DATATYPE/F/$MODE/L/$NEXTDATA/0/$PAR/{}/$TOT/{}/", kParameters,
                                 events);
  for (std::size_t p = 1; p <= kParameters; ++p)
    text += fmt::format("$P{0}N/FL{0}-A/$P{0}B/32/$P{0}E/0,0/$P{0}R/262144/", p);
  const std::size_t offsets_size = fmt::format("$BEGINDATA/{:020}/$ENDDATA/{:020}/", 0, 0).size();
  const std::uint64_t text_end = 58 + text.size() + offsets_size - 1;
  const std::uint64_t data_begin = text_end + 1, data_end = data_begin + data_bytes - 1;
  text += fmt::format("$BEGINDATA/{:020}/$ENDDATA/{:020}/", data_begin, data_end);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << fmt::format("FCS3.1    {:>8}{:>8}{:>8}{:>8}{:>8}{:>8}", 58, text_end, 0, 0, 0, 0) << text;
  std::uint64_t state = 42;
  auto uniform = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) * 0x1p-53;
  };
  std::vector<float> row(kParameters);
  std::vector<char> chunk;
  for (std::size_t e = 0; e < events; ++e) {
    const double u = uniform();
    const int population = u < 0.6 ? 0 : u < 0.9 ? 1 : 2;
    for (std::size_t p = 0; p < kParameters; ++p) {
      const double centre = 2000.0 * (1 + population * 3) * (1 + 0.1 * static_cast<double>(p));
      const double spread = (uniform() + uniform() + uniform() - 1.5) * centre * 0.4;
      row[p] = static_cast<float>(centre + spread - 300);
    }
    chunk.insert(chunk.end(), reinterpret_cast<const char*>(row.data()),
                 reinterpret_cast<const char*>(row.data()) + kParameters * 4);
    if (chunk.size() >= (1 << 22) || e + 1 == events) {
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      chunk.clear();
    }
  }
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

const fs::path& file_path(std::size_t events) {
  static fs::path large, million;
  fs::path& path = events == kEvents ? large : million;
  if (path.empty()) {
    path = fs::temp_directory_path() / fmt::format("morvantix-commands-bench-{}-{}.fcs", ::getpid(), events);
    write_synthetic(path, events);
  }
  return path;
}

struct Cleanup {
  ~Cleanup() {
    std::error_code ec;
    for (std::size_t events : {kEvents, std::size_t{1'000'000}}) {
      fs::remove(fs::temp_directory_path() / fmt::format("morvantix-commands-bench-{}-{}.fcs", ::getpid(), events), ec);
    }
  }
} cleanup;

// The allocator as the program sets it up, before any thread starts.
const bool allocator_configured = (platform::configure_allocator(), true);

const app::CommandTable& commands() {
  static const app::CommandTable table = [] {
    app::CommandTable t;
    app::register_file_commands(t);
    app::register_plot_commands(t);
    app::register_gate_commands(t);
    app::register_autogate_commands(t);
    return t;
  }();
  return table;
}

// Runs a command on this thread and gives its answer.
app::Answer run(const std::string& name, Json args) {
  app::Answer answer = std::unexpected("no answer");
  app::Call call(name, std::move(args), nullptr, app::Reply([&answer](app::Answer a) { answer = std::move(a); }));
  app::run_command(commands().find(name)->body, call);
  if (!answer) throw std::runtime_error(name + ": " + answer.error());
  return answer;
}

double g_read_seconds = 0;  // mean whole-file read of this run

// Times each iteration of `body` (reported as the benchmark's time); the mean in seconds.
template <class Body>
double timed(benchmark::State& state, Body&& body) {
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    body();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed);
    seconds += elapsed;
  }
  seconds /= static_cast<double>(state.iterations());
  if (g_read_seconds > 0) state.counters["vs_read"] = seconds / g_read_seconds;
  return seconds;
}

Json polygon(int x, int y, double lo, double hi) {
  return Json{{"type", "polygon"},
              {"x_param_index", x},
              {"y_param_index", y},
              {"vertices", {{lo, lo}, {hi, lo * 1.5}, {hi * 1.2, hi}, {lo * 0.8, hi * 0.9}}}};
}

std::string path_text() { return file_path(kEvents).string(); }

void BM_WholeFileRead(benchmark::State& state) {
  const fs::path& path = file_path(kEvents);
  g_read_seconds = 0;
  g_read_seconds = timed(state, [&] {
    auto file = fcs::read_file(path);
    if (!file) throw std::runtime_error(file.error().display());
    benchmark::DoNotOptimize(file->events.data());
  });
}

void BM_OpenFcsFileCold(benchmark::State& state) {
  const std::string path = path_text();
  timed(state, [&] {
    (void)app::dataset_cache::evict(path);
    benchmark::DoNotOptimize(run("open_fcs_file", {{"path", path}}));
  });
}

void BM_OpenFcsFileCached(benchmark::State& state) {
  const std::string path = path_text();
  run("open_fcs_file", {{"path", path}});
  timed(state, [&] { benchmark::DoNotOptimize(run("open_fcs_file", {{"path", path}})); });
}

void BM_GatedScatterPolygonParent(benchmark::State& state) {
  const std::string path = path_text();
  run("open_fcs_file", {{"path", path}});
  const Json args = {
      {"path", path}, {"xIndex", 2}, {"yIndex", 3}, {"gate", polygon(0, 1, 1500, 9000)}, {"maxEvents", 50000}};
  timed(state, [&] { benchmark::DoNotOptimize(run("get_gated_scatter_data", args)); });
}

void BM_DensityLogicle256(benchmark::State& state) {
  const std::string path = path_text();
  run("open_fcs_file", {{"path", path}});
  const Json args = {{"path", path}, {"xIndex", 4},         {"yIndex", 5},        {"xBins", 256},
                     {"yBins", 256}, {"xScale", "logicle"}, {"yScale", "logicle"}};
  timed(state, [&] { benchmark::DoNotOptimize(run("get_density_data", args)); });
}

void BM_EvaluateGateWithParent(benchmark::State& state) {
  const std::string path = path_text();
  run("open_fcs_file", {{"path", path}});
  const Json args = {{"path", path}, {"gate", polygon(2, 3, 1500, 9000)}, {"parentGate", polygon(0, 1, 1500, 9000)}};
  timed(state, [&] { benchmark::DoNotOptimize(run("evaluate_gate_with_parent", args)); });
}

void BM_DbscanWholeMillionEventFile(benchmark::State& state) {
  const std::string path = file_path(1'000'000).string();
  run("open_fcs_file", {{"path", path}});
  const Json args = {{"path", path}, {"xParamIndex", 0}, {"yParamIndex", 1},
                     {"eps", 0.05},  {"minSamples", 5},  {"maxEvents", 0}};
  for (auto _ : state) benchmark::DoNotOptimize(run("auto_gate_dbscan", args));
}

std::uint64_t status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::strlen(field)));
  }
  return 0;
}

// Opens the file in a child process: the resident memory it keeps, and the peak while opening,
// each against the size of its event matrix.
void BM_OpenedFileMemory(benchmark::State& state) {
  const std::string path = path_text();
  const double matrix_kib = static_cast<double>(kEvents * kParameters * sizeof(double)) / 1024;
  double kept = 0, peak = 0;
  for (auto _ : state) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    const pid_t child = ::fork();
    if (child == 0) {
      (void)app::dataset_cache::evict(path);
      std::ofstream("/proc/self/clear_refs") << "5";
      const std::uint64_t before = status_kib("VmRSS:");
      auto file = app::dataset_cache::get_or_open(path);
      const double values[2] = {static_cast<double>(status_kib("VmRSS:") - before),
                                static_cast<double>(status_kib("VmHWM:") - before)};
      (void)!::write(fds[1], values, sizeof values);
      ::_exit(file ? 0 : 1);
    }
    double values[2] = {0, 0};
    (void)!::read(fds[0], values, sizeof values);
    ::waitpid(child, nullptr, 0);
    ::close(fds[0]);
    ::close(fds[1]);
    kept = values[0] / matrix_kib;
    peak = values[1] / matrix_kib;
  }
  state.counters["kept_vs_matrix"] = kept;
  state.counters["peak_vs_matrix"] = peak;
}

// What a closed file leaves: three rounds of opening a 1,000,000-event file, drawing, gating,
// counting and clustering on every core, and closing it; then the resident memory once the release after the
// close has run, beside the resident memory with the file open. The program's allocator setting
// applies here as in the program; with MALLOC_ARENA_MAX set in the environment, that one does
// (MALLOC_ARENA_MAX=120 measures the allocator's own choice). Run it alone, in a process of its own:
//   commands_bench --benchmark_filter=MemoryAfterClosing
void BM_MemoryAfterClosing(benchmark::State& state) {
  const std::string path = file_path(1'000'000).string();
  const Json density = {{"path", path}, {"xIndex", 4},         {"yIndex", 5},        {"xBins", 256},
                        {"yBins", 256}, {"xScale", "logicle"}, {"yScale", "logicle"}};
  const Json scatter = {
      {"path", path}, {"xIndex", 2}, {"yIndex", 3}, {"gate", polygon(0, 1, 1500, 9000)}, {"maxEvents", 50000}};
  const Json gated = {{"path", path}, {"gate", polygon(2, 3, 1500, 9000)}, {"parentGate", polygon(0, 1, 1500, 9000)}};
  const Json clusters = {{"path", path}, {"xParamIndex", 0}, {"yParamIndex", 1},
                         {"eps", 0.05},  {"minSamples", 5},  {"maxEvents", 0}};
  double open_mib = 0, closed_mib = 0;
  for (auto _ : state) {
    for (int round = 0; round < 3; ++round) {
      run("open_fcs_file", {{"path", path}});
      run("get_density_data", density);
      run("get_gated_scatter_data", scatter);
      run("evaluate_gate_with_parent", gated);
      run("auto_gate_dbscan", clusters);
      open_mib = static_cast<double>(status_kib("VmRSS:")) / 1024;
      (void)app::dataset_cache::evict(path);
      std::this_thread::sleep_for(std::chrono::seconds(1));  // the release runs shortly after the close
    }
    closed_mib = static_cast<double>(status_kib("VmRSS:")) / 1024;
  }
  state.counters["open_MiB"] = open_mib;
  state.counters["closed_MiB"] = closed_mib;
}

BENCHMARK(BM_WholeFileRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_OpenedFileMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenFcsFileCold)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_OpenFcsFileCached)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_GatedScatterPolygonParent)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_DensityLogicle256)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_EvaluateGateWithParent)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_DbscanWholeMillionEventFile)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MemoryAfterClosing)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
