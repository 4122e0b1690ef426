// Whole-file FCS reading of 1,000,000 events x 24 parameters against its floor, and the peak memory
// of one read (measured in a child process). The int16_log file is an older instrument's: 10-bit
// values with five log-amplified channels (4 decades over a range of 1024), against the same floor;
// the calibur file is such an instrument's own panel, 8 parameters of which five are log-amplified
// ($PnE 4,0), against the floor of its own size; the all_log file is that panel with all eight
// log-amplified.
//
// The floor reads the DATA bytes a piece at a time and widens them into a fresh matrix on huge pages,
// on one thread: the least any reader must do. Targets: fcs::read_file on one thread takes at most
// 1.5 times the floor ("vs_floor" <= 1.5 at threads:1), and its peak memory stays within 1.1 times the
// event matrix ("peak_vs_matrix" <= 1.1). threads:1 reads on the calling thread only, threads:0 on
// every core. bench/compare_numpy.py measures numpy's read of the same file beside it.

#include <benchmark/benchmark.h>
#include <fcntl.h>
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

#include "core/common/large_buffer.hpp"
#include "core/common/parallel.hpp"
#include "core/fcs/data.hpp"

namespace {

using namespace morvantix;
namespace fs = std::filesystem;

constexpr std::size_t kEvents = 1'000'000;
constexpr std::size_t kParameters = 24;

enum class Kind { Float32, Int16, Int16Log, Calibur, AllLog };

// The log-amplified channels of the int16_log and calibur files: the first five (all_log: all).
constexpr std::size_t kLogChannels = 5;

std::size_t parameters(Kind kind) { return kind == Kind::Calibur || kind == Kind::AllLog ? 8 : kParameters; }
bool logarithmic(Kind kind) { return kind == Kind::Int16Log || kind == Kind::Calibur || kind == Kind::AllLog; }

std::size_t value_size(Kind kind) { return kind == Kind::Float32 ? 4 : 2; }

// Writes a list-mode FCS3.1 file of events x parameters(kind) pseudo-random values, DATA in chunks; returns
// the offset of the DATA segment.
std::uint64_t write_synthetic(const fs::path& path, Kind kind, std::size_t events) {
  const std::size_t width = value_size(kind);
  const std::size_t columns = parameters(kind);
  const std::uint64_t data_bytes = std::uint64_t{events} * columns * width;
  std::string text = "/$BYTEORD/1,2,3,4/$DATATYPE/";
  text += kind == Kind::Float32 ? "F" : "I";
  text += fmt::format("/$MODE/L/$NEXTDATA/0/$PAR/{}/$TOT/{}/", columns, events);
  for (std::size_t p = 1; p <= columns; ++p) {
    const bool log = logarithmic(kind) && (p <= kLogChannels || kind == Kind::AllLog);
    const char* amplification = !log ? "0,0" : kind == Kind::Int16Log ? "4,1" : "4,0";
    text += fmt::format("$P{0}N/FL{0}-A/$P{0}B/{1}/$P{0}E/{2}/$P{0}R/{3}/", p, width * 8, amplification,
                        kind == Kind::Float32 ? 262144
                        : kind == Kind::Int16 ? 65536
                                              : 1024);
  }
  // Offsets padded to a fixed width, so that the TEXT length does not depend on them.
  const std::size_t offsets_size = fmt::format("$BEGINDATA/{:020}/$ENDDATA/{:020}/", 0, 0).size();
  const std::uint64_t text_end = 58 + text.size() + offsets_size - 1;
  const std::uint64_t data_begin = text_end + 1, data_end = data_begin + data_bytes - 1;
  text += fmt::format("$BEGINDATA/{:020}/$ENDDATA/{:020}/", data_begin, data_end);
  const std::string header = fmt::format("FCS3.1    {:>8}{:>8}{:>8}{:>8}{:>8}{:>8}", 58, text_end, data_begin, data_end,
                                         0, 0);

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << header << text;
  std::vector<char> chunk;
  std::uint64_t state = 42;
  std::size_t written = 0;
  const std::size_t total = events * columns;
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
        const std::uint16_t v = static_cast<std::uint16_t>(kind == Kind::Int16 ? r : r % 1024);
        std::memcpy(chunk.data() + k * 2, &v, 2);
      }
    }
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    written += count;
  }
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return data_begin;
}

// The benchmark files, written once and removed at exit; the small ones warm up the code paths.
class Files {
 public:
  static const fs::path& path(Kind kind, bool small = false) {
    const Files& files = get();
    if (small) return kind == Kind::Float32 ? files.small_float32_ : files.small_int16_;
    switch (kind) {
      case Kind::Float32: return files.float32_;
      case Kind::Int16: return files.int16_;
      case Kind::Int16Log: return files.int16_log_;
      case Kind::Calibur: return files.calibur_;
      case Kind::AllLog: return files.all_log_;
    }
    return files.float32_;
  }
  static std::uint64_t data_begin(Kind kind) {
    const Files& files = get();
    switch (kind) {
      case Kind::Float32: return files.float32_begin_;
      case Kind::Int16: return files.int16_begin_;
      case Kind::Int16Log: return files.int16_log_begin_;
      case Kind::Calibur: return files.calibur_begin_;
      case Kind::AllLog: return files.all_log_begin_;
    }
    return files.float32_begin_;
  }

 private:
  static const Files& get() {
    static Files files;
    return files;
  }
  Files() {
    std::string pattern = (fs::temp_directory_path() / "morvantix-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    folder_ = pattern;
    float32_ = folder_ / "float32.fcs";
    int16_ = folder_ / "int16.fcs";
    small_float32_ = folder_ / "small_float32.fcs";
    small_int16_ = folder_ / "small_int16.fcs";
    int16_log_ = folder_ / "int16_log.fcs";
    calibur_ = folder_ / "calibur.fcs";
    all_log_ = folder_ / "all_log.fcs";
    int16_log_begin_ = write_synthetic(int16_log_, Kind::Int16Log, kEvents);
    calibur_begin_ = write_synthetic(calibur_, Kind::Calibur, kEvents);
    all_log_begin_ = write_synthetic(all_log_, Kind::AllLog, kEvents);
    float32_begin_ = write_synthetic(float32_, Kind::Float32, kEvents);
    int16_begin_ = write_synthetic(int16_, Kind::Int16, kEvents);
    write_synthetic(small_float32_, Kind::Float32, 1000);
    write_synthetic(small_int16_, Kind::Int16, 1000);
  }
  ~Files() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  fs::path folder_, float32_, int16_, int16_log_, calibur_, all_log_, small_float32_, small_int16_;
  std::uint64_t float32_begin_ = 0, int16_begin_ = 0, int16_log_begin_ = 0, calibur_begin_ = 0, all_log_begin_ = 0;
};

// The floor: the DATA bytes read 256 KiB at a time and widened into a fresh matrix on huge pages,
// little-endian values as written, on the calling thread.
void floor_read(Kind kind) {
  const fs::path& path = Files::path(kind);
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) throw std::runtime_error("cannot open " + path.string());
  const std::size_t count = kEvents * parameters(kind);
  memory::LargeArray<double> matrix;
  if (!memory::LargeArray<double>::allocate(count, matrix)) throw std::runtime_error("no memory");
  const std::size_t width = value_size(kind);
  constexpr std::size_t kPiece = std::size_t{256} << 10;
  std::vector<unsigned char> piece(kPiece);
  double* out = matrix.data();
  for (std::size_t done = 0; done < count;) {
    const std::size_t values = std::min(kPiece / width, count - done);
    const off_t at = static_cast<off_t>(Files::data_begin(kind) + done * width);
    if (::pread(fd, piece.data(), values * width, at) != static_cast<ssize_t>(values * width)) {
      throw std::runtime_error("short read");
    }
    if (kind == Kind::Float32) {
      for (std::size_t k = 0; k < values; ++k) {
        float v;
        std::memcpy(&v, piece.data() + 4 * k, 4);
        out[done + k] = v;
      }
    } else {
      for (std::size_t k = 0; k < values; ++k) {
        std::uint16_t v;
        std::memcpy(&v, piece.data() + 2 * k, 2);
        out[done + k] = v;
      }
    }
    done += values;
  }
  ::close(fd);
  benchmark::DoNotOptimize(matrix.data());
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

void BM_Floor(benchmark::State& state, Kind kind) {
  for (auto _ : state) floor_read(kind);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(Files::path(kind))));
}

// The whole-file read; "vs_floor" is its mean time over the mean floor measured in the same run,
// alternating one of each so that both see the same machine state.
void BM_ReadFile(benchmark::State& state, Kind kind) {
  const fs::path& path = Files::path(kind);
  parallel::thread_limit = static_cast<std::size_t>(state.range(0));
  double read_seconds = 0, floor_seconds = 0;
  for (auto _ : state) {
    read_seconds += seconds_of([&] { read_fcs(path, state); });
    state.PauseTiming();
    floor_seconds += seconds_of([&] { floor_read(kind); });
    state.ResumeTiming();
  }
  parallel::thread_limit = 0;
  state.counters["vs_floor"] = read_seconds / floor_seconds;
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
// before the read, against the event matrix. A forked child maps the program's code afresh, so a small
// read first brings in the pages of code that the read uses.
void BM_PeakMemory(benchmark::State& state, Kind kind) {
  const fs::path& path = Files::path(kind);
  const double matrix_mb = kEvents * kParameters * 8 / 1048576.0;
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
  state.counters["matrix_MiB"] = matrix_mb;
  state.counters["peak_vs_matrix"] = peak_mb / matrix_mb;
}

BENCHMARK_CAPTURE(BM_Floor, float32, Kind::Float32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadFile, float32, Kind::Float32)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_PeakMemory, float32, Kind::Float32)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Floor, int16, Kind::Int16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadFile, int16, Kind::Int16)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_PeakMemory, int16, Kind::Int16)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadFile, int16_log, Kind::Int16Log)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadFile, calibur, Kind::Calibur)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_CAPTURE(BM_ReadFile, all_log, Kind::AllLog)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
