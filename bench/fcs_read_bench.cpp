// Whole-file FCS reading against a plain read of the same file plus one copy of its bytes, and the
// peak memory of one read (measured in a child process).
//
// Targets: fcs::read_file takes at most twice the plain read-and-copy ("vs_plain" <= 2), and its peak
// memory stays within the event matrix plus one DATA-sized buffer ("peak_vs_budget" <= 1).

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/fcs/data.hpp"

namespace {

using namespace morvantix;
namespace fs = std::filesystem;

constexpr std::size_t kEvents = 1'000'000;
constexpr std::size_t kParameters = 24;

enum class Kind { Float32, Int16 };

std::size_t value_size(Kind kind) { return kind == Kind::Float32 ? 4 : 2; }

// Writes a list-mode FCS3.1 file of events x kParameters pseudo-random values, DATA in chunks.
void write_synthetic(const fs::path& path, Kind kind, std::size_t events) {
  const std::size_t width = value_size(kind);
  const std::uint64_t data_bytes = std::uint64_t{events} * kParameters * width;
  std::string text = "/$BYTEORD/1,2,3,4/$DATATYPE/";
  text += kind == Kind::Float32 ? "F" : "I";
  text += fmt::format("/$MODE/L/$NEXTDATA/0/$PAR/{}/$TOT/{}/", kParameters, events);
  for (std::size_t p = 1; p <= kParameters; ++p) {
    text += fmt::format("$P{0}N/FL{0}-A/$P{0}B/{1}/$P{0}E/0,0/$P{0}R/{2}/", p, width * 8,
                        kind == Kind::Float32 ? 262144 : 65536);
  }
  // Offsets padded to a fixed width, so that the TEXT length does not depend on them.
  const std::size_t offsets_size = fmt::format("$BEGINDATA/{:020}/$ENDDATA/{:020}/", 0, 0).size();
  const std::uint64_t text_end = 58 + text.size() + offsets_size - 1;
  const std::uint64_t data_begin = text_end + 1, data_end = data_begin + data_bytes - 1;
  text += fmt::format("$BEGINDATA/{:020}/$ENDDATA/{:020}/", data_begin, data_end);
  const std::string header = fmt::format("FCS3.1    {:>8}{:>8}{:>8}{:>8}{:>8}{:>8}", 58, text_end, data_begin,
                                         data_end, 0, 0);

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << header << text;
  std::vector<char> chunk;
  std::uint64_t state = 42;
  std::size_t written = 0;
  const std::size_t total = events * kParameters;
  while (written < total) {
    const std::size_t count = std::min<std::size_t>(total - written, 1 << 20);
    chunk.resize(count * width);
    for (std::size_t k = 0; k < count; ++k) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      const std::uint32_t r = static_cast<std::uint32_t>(state >> 33);
      if (kind == Kind::Float32) {
        const float v = static_cast<float>(r % 262144) + 0.25f;
        std::memcpy(chunk.data() + k * 4, &v, 4);
      } else {
        const std::uint16_t v = static_cast<std::uint16_t>(r);
        std::memcpy(chunk.data() + k * 2, &v, 2);
      }
    }
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    written += count;
  }
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The benchmark files, written once and removed at exit; the small ones warm up the code paths.
class Files {
 public:
  static const fs::path& path(Kind kind, bool small = false) {
    static Files files;
    if (small) return kind == Kind::Float32 ? files.small_float32_ : files.small_int16_;
    return kind == Kind::Float32 ? files.float32_ : files.int16_;
  }

 private:
  Files() {
    std::string pattern = (fs::temp_directory_path() / "morvantix-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    folder_ = pattern;
    float32_ = folder_ / "float32.fcs";
    int16_ = folder_ / "int16.fcs";
    small_float32_ = folder_ / "small_float32.fcs";
    small_int16_ = folder_ / "small_int16.fcs";
    write_synthetic(float32_, Kind::Float32, kEvents);
    write_synthetic(int16_, Kind::Int16, kEvents);
    write_synthetic(small_float32_, Kind::Float32, 1000);
    write_synthetic(small_int16_, Kind::Int16, 1000);
  }
  ~Files() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  fs::path folder_, float32_, int16_, small_float32_, small_int16_;
};

// The baseline: the whole file read into memory, then one copy of its bytes.
void plain_read_and_copy(const fs::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw std::runtime_error("cannot open " + path.string());
  std::fseek(file, 0, SEEK_END);
  const auto size = static_cast<std::size_t>(std::ftell(file));
  std::fseek(file, 0, SEEK_SET);
  std::unique_ptr<char[]> bytes(new char[size]);
  const std::size_t got = std::fread(bytes.get(), 1, size, file);
  std::fclose(file);
  std::unique_ptr<char[]> copy(new char[size]);
  std::memcpy(copy.get(), bytes.get(), got);
  benchmark::DoNotOptimize(copy.get());
  benchmark::ClobberMemory();
}

void read_fcs(const fs::path& path, benchmark::State& state) {
  auto file = fcs::read_file(path);
  if (!file) {
    state.SkipWithError(file.error().display().c_str());
    return;
  }
  benchmark::DoNotOptimize(file->events.data());
}

double seconds_of(auto&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PlainReadAndCopy(benchmark::State& state, Kind kind) {
  const fs::path& path = Files::path(kind);
  for (auto _ : state) plain_read_and_copy(path);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}

// The whole-file read; "vs_plain" is its mean time over the mean plain read-and-copy measured in the
// same run, alternating one of each so that both see the same machine state.
void BM_ReadFile(benchmark::State& state, Kind kind) {
  const fs::path& path = Files::path(kind);
  double read_seconds = 0, plain_seconds = 0;
  for (auto _ : state) {
    read_seconds += seconds_of([&] { read_fcs(path, state); });
    state.PauseTiming();
    plain_seconds += seconds_of([&] { plain_read_and_copy(path); });
    state.ResumeTiming();
  }
  state.counters["vs_plain"] = read_seconds / plain_seconds;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}

// kB of a field of /proc/self/status ("VmHWM", "VmRSS").
long status_kb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.starts_with(prefix)) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
  }
  return -1;
}

// Peak memory of one read in a child process: the rise of its peak resident set over its resident set
// before the read, against the budget of the event matrix plus one DATA-sized buffer. A forked child
// maps the program's code afresh, so a small read first brings in the pages of code that the read uses.
void BM_PeakMemory(benchmark::State& state, Kind kind) {
  const fs::path& path = Files::path(kind);
  const double matrix_mb = kEvents * kParameters * 8 / 1048576.0;
  const double data_mb = kEvents * kParameters * value_size(kind) / 1048576.0;
  double peak_mb = 0;
  for (auto _ : state) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) {
      state.SkipWithError("pipe failed");
      return;
    }
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipe_ends[0]);
      const bool warmed = fcs::read_file(Files::path(kind, true)).has_value();
      std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak to the current resident set
      const long before = status_kb("VmRSS");
      const bool ok = warmed && fcs::read_file(path).has_value();
      const long rise = ok ? status_kb("VmHWM") - before : -1;
      const ssize_t sent = ::write(pipe_ends[1], &rise, sizeof rise);
      ::_exit(sent == sizeof rise ? 0 : 1);
    }
    ::close(pipe_ends[1]);
    long rise = -1;
    const ssize_t got = ::read(pipe_ends[0], &rise, sizeof rise);
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (got != sizeof rise || rise < 0) {
      state.SkipWithError("the child's read failed");
      return;
    }
    peak_mb = std::max(peak_mb, rise / 1024.0);
  }
  state.counters["peak_MiB"] = peak_mb;
  state.counters["budget_MiB"] = matrix_mb + data_mb;
  state.counters["peak_vs_budget"] = peak_mb / (matrix_mb + data_mb);
}

BENCHMARK_CAPTURE(BM_PlainReadAndCopy, float32, Kind::Float32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadFile, float32, Kind::Float32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeakMemory, float32, Kind::Float32)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainReadAndCopy, int16, Kind::Int16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadFile, int16, Kind::Int16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeakMemory, int16, Kind::Int16)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
