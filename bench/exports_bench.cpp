// The events-table export of 1,000,000 events x 20 parameters, beside one buffered write of the
// same number of bytes in the same run, and the embedding command's stages on 20,000 points.
//
// Targets: the export ("vs_write") at most 4 times the plain write of its bytes. The embedding
// reports the seconds of each stage (nearest neighbours, neighbour graph, layout with the placing
// of the new columns).

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/analysis/embedding_jobs.hpp"
#include "app/data/dataset_cache.hpp"
#include "app/data/file_io.hpp"
#include "app/export/events_csv.hpp"
#include "core/embedding/progress.hpp"
#include "core/fcs/types.hpp"

namespace {

using namespace morvantix;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// These sizes serve the export benchmark only; the embedding benchmark below builds its own file
// of 20,000 events x 5 parameters.
constexpr std::size_t kEvents = 1'000'000;
constexpr std::size_t kParameters = 20;

// Three populations on every parameter, stored as a cytometer's 32-bit floats read into doubles.
fcs::FcsFile synthetic_file(std::size_t events, std::size_t parameters) {
  fcs::FcsFile file;
  for (std::size_t p = 0; p < parameters; ++p) {
    fcs::FcsParameter parameter;
    parameter.name = fmt::format("FL{}-A", p + 1);
    // The index counts from 0 while the name counts from 1, so index 0 is FL1-A.
    parameter.index = p;
    file.text.parameters.push_back(parameter);
  }
  file.text.total_events = static_cast<std::uint32_t>(events);
  // The matrix starts without defined contents, so the loops below must write every cell.
  file.events = *fcs::EventMatrix::uninitialized(events, parameters);
  // A fixed seed makes every call produce the same values for the same dimensions, which keeps
  // runs comparable.
  std::uint64_t state = 42;
  auto uniform = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top 53 bits scaled by 2^-53 give a double from 0 up to, but not including, 1.
    return static_cast<double>(state >> 11) * 0x1p-53;
  };
  for (std::size_t e = 0; e < events; ++e) {
    const double u = uniform();
    // One draw per event picks its population for all parameters: about 60%, 30% and 10% of the
    // events.
    const int population = u < 0.6 ? 0 : u < 0.9 ? 1 : 2;
    for (std::size_t p = 0; p < parameters; ++p) {
      const double centre = 2000.0 * (1 + population * 3) * (1 + 0.1 * static_cast<double>(p));
      // Three draws less 1.5 lie within 1.5 of zero, so the spread stays within 60% of the centre.
      // For population 1 and p = 2 the centre is 2000 * 4 * 1.2 = 9600, the spread at most 5760
      // either way, and the stored value between about 3540 and 15060.
      const double spread = (uniform() + uniform() + uniform() - 1.5) * centre * 0.4;
      file.events.at(e, p) = static_cast<float>(centre + spread - 300);
    }
  }
  return file;
}

// Builds the events and puts them in the dataset cache on the first call only; later calls return
// the same key. Nothing is written to disk under this path here.
const std::string& cached_path() {
  static const std::string path = [] {
    const std::string key = fmt::format("/bench/exports-{}.fcs", ::getpid());
    (void)app::dataset_cache::insert(key, std::make_shared<const fcs::FcsFile>(synthetic_file(kEvents, kParameters)));
    return key;
  }();
  return path;
}

std::string output_path(std::string_view name) {
  return (fs::temp_directory_path() / fmt::format("morvantix-exports-bench-{}-{}", ::getpid(), name)).string();
}

// The text is built before the clock starts, so only the write is timed, and the fastest of three
// writes is returned.
double seconds_of_plain_write(std::uint64_t bytes) {
  const std::string content(bytes, '7');
  const std::string path = output_path("plain.csv");
  double best = 1e300;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    (void)app::write_whole_file(path, content);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  fs::remove(path);
  return best;
}

void BM_ExportEventsCsv(benchmark::State& state) {
  app::EventsCsvRequest request;
  // Calling this before the loop keeps the building of the events out of the timed iterations.
  request.path = cached_path();
  request.output_path = output_path("events.csv");
  std::uint64_t rows = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto written = app::export_events_csv(request);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    if (!written) state.SkipWithError(written.error().c_str());
    else rows = *written;
  }
  // The size has to be read before the file is removed, as it sets the length of the plain write.
  const std::uint64_t bytes = fs::file_size(request.output_path);
  fs::remove(request.output_path);
  const double per_run = seconds / static_cast<double>(state.iterations());
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  // Mean export time over the fastest plain write: 3 s against 1 s gives 3.
  state.counters["vs_write"] = per_run / seconds_of_plain_write(bytes);
}
BENCHMARK(BM_ExportEventsCsv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The embedding job of the command (the core's run, then the columns placed into the cached file),
// its stages timed by watching the progress table as the page does, every millisecond.
void BM_EmbeddingStages(benchmark::State& state) {
  const std::string path = fmt::format("/bench/embedding-{}.fcs", ::getpid());
  // The five indices match the five parameters of the file inserted below, and "bench" is the key
  // under which the watcher looks up the progress.
  app::EmbedJob job{path, {0, 1, 2, 3, 4}, "bench", 20'000, 15, 42};
  double stage_seconds[3] = {0, 0, 0};
  for (auto _ : state) {
    // The job adds columns to the cached file, so each iteration inserts a fresh one, outside the
    // timed part.
    state.PauseTiming();
    (void)app::dataset_cache::insert(path, std::make_shared<const fcs::FcsFile>(synthetic_file(20'000, 5)));
    state.ResumeTiming();
    std::atomic<bool> done{false};
    const auto start = Clock::now();
    Clock::time_point seen[3] = {start, start, start};
    // Stage 0 counts as reached from the start, so the watcher looks only for stages 1 and 2.
    bool reached[3] = {true, false, false};
    std::thread watcher([&] {
      while (!done) {
        if (auto progress = app::embedding_progress_of("bench"); progress && *progress) {
          for (int s = 1; s < 3; ++s) {
            // Only the first sighting of a stage is recorded, so its start is known to about the
            // polling interval.
            if (!reached[s] && (*progress)->stage == embedding::stage_text(static_cast<embedding::EmbeddingStage>(s))) {
              reached[s] = true;
              seen[s] = Clock::now();
            }
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    auto result = app::run_embedding_job(job);
    // Taken before the watcher is stopped, so that its last sleep does not count towards the
    // layout.
    const auto end = Clock::now();
    // The flag must be set before the join, or the watcher would loop forever. After the join its
    // writes to `seen` are visible here without a lock.
    done = true;
    watcher.join();
    app::forget_embedding_progress("bench");
    if (!result) state.SkipWithError(result.error().c_str());
    // With stage 1 seen at 2.0 s, stage 2 at 2.5 s and the end at 6.0 s, the three sums grow by
    // 2.0, 0.5 and 3.5.
    stage_seconds[0] += std::chrono::duration<double>(seen[1] - seen[0]).count();
    stage_seconds[1] += std::chrono::duration<double>(seen[2] - seen[1]).count();
    stage_seconds[2] += std::chrono::duration<double>(end - seen[2]).count();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["neighbours_s"] = stage_seconds[0] / runs;
  state.counters["graph_s"] = stage_seconds[1] / runs;
  state.counters["layout_s"] = stage_seconds[2] / runs;
}
BENCHMARK(BM_EmbeddingStages)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
