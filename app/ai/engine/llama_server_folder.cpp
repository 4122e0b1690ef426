// The engine folder and the inspections of what is installed there, the change guard, the staging
// folders and the progress records.

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "app/ai/engine/llama_server.hpp"
#include "app/data/file_io.hpp"
#include "app/platform/app_paths.hpp"
#include "app/platform/http_client.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::llama_server {

namespace {

constexpr std::uint64_t kMaxVariantFileBytes = 4096;

// The system's library folders, after those of LD_LIBRARY_PATH.
constexpr std::string_view kSystemLibraryDirs[] = {"/usr/local/cuda/lib64",
                                                   "/usr/lib/x86_64-linux-gnu",
                                                   "/lib/x86_64-linux-gnu",
                                                   "/usr/lib64",
                                                   "/lib64",
                                                   "/usr/lib",
                                                   "/lib"};

// The one flag behind the change guard, shared by take(), taken() and the guard's destructor. As a
// function-local static it is created once, on first use, even when several threads arrive
// together.
std::atomic<bool>& busy_flag() {
  static std::atomic<bool> flag{false};
  return flag;
}

std::atomic<bool>& cpu_fallback_flag() {
  static std::atomic<bool> flag{false};
  return flag;
}

// Exists, and is a file: not a folder and not a link.
bool regular_file(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::regular && !ec;
}

// The type is checked first, so a link or a folder never counts. The error check after the size
// matters: a failed file_size returns the largest possible value, which would otherwise pass as
// "greater than 0".
bool present_library(const fs::path& path) {
  std::error_code ec;
  return regular_file(path) && fs::file_size(path, ec) > 0 && !ec;
}

// Follows links, unlike regular_file: a link to an existing file counts, a dangling one does not.
// A path that cannot be examined counts as missing.
bool exists_at(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !ec;
}

}  // namespace

fs::path engine_dir() { return platform::engine_dir(); }
fs::path legacy_engine_dir() { return platform::legacy_engine_dir(); }

std::expected<fs::path, std::string> engine_dir_for_changes() {
  auto data = platform::app_data_dir();
  if (!data) return std::unexpected(fmt::format("Could not determine app data directory: {}", data.error()));
  return *data / "bin";
}

std::optional<std::string> read_variant(const fs::path& folder) {
  auto text = app::read_regular_text_file((folder / kVariantFile).string(),
                                          app::FileLimit{kMaxVariantFileBytes, "an engine variant marker"});
  if (!text) return std::nullopt;
  const std::string_view trimmed = unicode::trim(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

bool variant_uses_gpu(std::string_view id) { return id == "linux-vulkan" || id == "linux-cuda" || id == "macos-arm64"; }

bool cuda_runtime_complete(const fs::path& folder) {
  return std::all_of(kCudaRuntimeLibraries.begin(), kCudaRuntimeLibraries.end(),
                     [&](std::string_view name) { return present_library(folder / name); });
}

bool cuda_runtime_incomplete(const fs::path& folder) {
  // A missing marker gives an empty optional, which equals no string, so a folder without a
  // readable variant is not a CUDA build.
  return read_variant(folder) == "linux-cuda" && regular_file(folder / kEngineBinary) && !cuda_runtime_complete(folder);
}

std::vector<fs::path> library_search_dirs() {
  std::vector<fs::path> dirs;
  if (const char* path = std::getenv("LD_LIBRARY_PATH")) {
    std::string_view rest(path);
    while (true) {
      const auto colon = rest.find(':');
      // Without a further colon the count is npos and the entry is the whole rest. "/a::lib:/b"
      // yields "/a" and "/b"; the empty and the relative entry are dropped, since they would
      // depend on the working folder.
      const std::string_view entry = rest.substr(0, colon);
      if (!entry.empty() && entry.front() == '/') dirs.emplace_back(entry);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (std::string_view dir : kSystemLibraryDirs) dirs.emplace_back(dir);
  return dirs;
}

CudaRuntimeState cuda_runtime_state_in(const fs::path& engine, const std::vector<fs::path>& search_dirs) {
  if (cuda_runtime_incomplete(engine)) {
    for (std::string_view name : kCudaRuntimeLibraries) {
      // Only the libraries absent from the engine folder are looked for elsewhere, and each may
      // come from a different folder. One that is found nowhere settles the answer as Incomplete.
      if (present_library(engine / name)) continue;
      const bool found = std::any_of(search_dirs.begin(), search_dirs.end(),
                                     [&](const fs::path& dir) { return present_library(dir / name); });
      if (!found) return CudaRuntimeState::Incomplete;
    }
    return CudaRuntimeState::FromPath;
  }
  // Reached when the check above was false, so a CUDA marker with a server file here means that
  // the runtime libraries are all present.
  if (read_variant(engine) == "linux-cuda" && regular_file(engine / kEngineBinary)) return CudaRuntimeState::Complete;
  return CudaRuntimeState::NotCuda;
}

CudaRuntimeState cuda_runtime_state() { return cuda_runtime_state_in(engine_dir(), library_search_dirs()); }

std::optional<fs::path> managed_engine_binary() {
  const fs::path binary = engine_dir() / kEngineBinary;
  if (exists_at(binary)) return binary;
  return std::nullopt;
}

std::optional<fs::path> find_engine_binary() {
  if (auto managed = managed_engine_binary()) return managed;
  return platform::find_on_path(kEngineBinary);
}

bool cpu_fallback() { return cpu_fallback_flag().load(); }
void set_cpu_fallback() { cpu_fallback_flag().exchange(true); }

// ---- progress ----

void send_engine_progress(const ProgressSink& sink, std::string_view stage, std::uint8_t percent,
                          std::string_view message) {
  if (!sink) return;
  json::OrderedJson record;
  record["stage"] = stage;
  record["percent"] = percent;
  record["message"] = message;
  // Only the send is covered: whatever the sink throws ends here, while a failure to build the
  // record still reaches the caller.
  try {
    sink(std::move(record));
  } catch (...) {
    // a page that went away does not stop the work
  }
}

// 5 of 8 bytes give 62.5 and so 62; 8 of 8 give 100, held at 99. An unknown total of 0 gives 0
// instead of a division by zero, and more bytes received than announced also stay at 99.
std::uint8_t download_percent(std::uint64_t received, std::uint64_t total) {
  if (total == 0) return 0;
  const double share = static_cast<double>(received) / static_cast<double>(total) * 100.0;
  const double clamped = std::clamp(share, 0.0, 255.0);
  return static_cast<std::uint8_t>(std::min(99.0, std::trunc(clamped)));
}

// ---- the change guard and the staging folders ----

std::optional<BusyGuard> BusyGuard::take() {
  bool expected = false;
  // Test and set are one atomic step, so two threads cannot both win. The strong form does not
  // fail spuriously, which would refuse a change while nobody holds the guard.
  if (!busy_flag().compare_exchange_strong(expected, true)) return std::nullopt;
  // Moving the guard into the optional clears held_ in the temporary, so the temporary's
  // destructor leaves the flag raised.
  return BusyGuard();
}

bool BusyGuard::taken() { return busy_flag().load(); }

BusyGuard::~BusyGuard() {
  if (held_) busy_flag().store(false);
}

StagingPaths staging_paths(const fs::path& engine) {
  // A trailing slash leaves a path without a file name: "/data/bin/" is first cut to "/data/bin",
  // which gives "/data/bin.staging". The loop also stops at a bare root, whose parent is itself.
  fs::path base = engine;
  while (!base.has_filename() && base.has_relative_path()) base = base.parent_path();
  const std::string name = base.has_filename() ? base.filename().string() : std::string();
  // These paths have no usable name to extend, so the two folders go inside the engine path: "/"
  // gives "/bin.staging".
  if (name.empty() || name == "." || name == "..") {
    return {engine / "bin.staging", engine / "bin.previous"};
  }
  return {base.parent_path() / (name + ".staging"), base.parent_path() / (name + ".previous")};
}

// The error_code overloads hand failures back as values, which retry_while_busy needs to choose
// between waiting and giving up. Removing a folder that does not exist counts as success.
FolderOps system_folder_ops() {
  FolderOps ops;
  ops.rename = [](const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
  };
  ops.remove_all = [](const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    return ec;
  };
  ops.sleep = [](std::chrono::milliseconds span) { std::this_thread::sleep_for(span); };
  return ops;
}

// Seven waits of 100, 200, 400 up to 6400 ms add up to 12.7 seconds at most, spent on the calling
// thread. The eighth failure is returned without another wait. The operation must be repeatable,
// as it runs again from its beginning.
std::error_code retry_while_busy(const std::function<std::error_code()>& operation, const FolderOps& ops) {
  std::chrono::milliseconds wait(100);
  for (int attempt = 1;; ++attempt) {
    const std::error_code error = operation();
    if (!error || attempt == 8) return error;
    const bool busy = error == std::errc::device_or_resource_busy || error == std::errc::text_file_busy ||
                      error == std::errc::permission_denied;
    if (!busy) return error;
    ops.sleep(wait);
    wait *= 2;
  }
}

}  // namespace morvantix::ai::llama_server
