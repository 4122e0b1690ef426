#pragma once
// The built-in engine: llama.cpp's server (`llama-server`, with its shared libraries beside it)
// kept in the program's own folder (the managed engine), installed from a pinned release whose
// archive must match the length and SHA-256 its publisher states (or a digest pinned in the
// program), run as a child process tied to the program
// on a free port of 127.0.0.1 with a random key of its own, watched until it has loaded its model,
// spoken to in the OpenAI chat-completions form, and stopped at exit, before updates and before
// every change of its folder.
//
// Only the managed engine is ever started; a copy found on PATH is reported, never run. Folders
// are only changed when the application-data folder is known: nothing is deleted relative to the
// working folder.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/ai/engine/gguf.hpp"
#include "app/platform/http_client.hpp"
#include "app/platform/process.hpp"
#include "app/platform/runtime.hpp"
#include "app/platform/secret_string.hpp"

namespace morvantix::ai::llama_server {

namespace fs = std::filesystem;

// ---- fixed names and texts ----

inline constexpr std::string_view kEngineBinary = "llama-server";
inline constexpr std::string_view kVariantFile = ".variant";
inline constexpr std::string_view kLogFile = "llama-server.log";
inline constexpr std::string_view kPreviousLogFile = "llama-server.previous.log";
inline constexpr std::string_view kEngineReleaseTag = "b8233";
// The NVIDIA CUDA 12 runtime libraries the CUDA build needs, always checked in this order.
inline constexpr std::array<std::string_view, 3> kCudaRuntimeLibraries = {"libcudart.so.12", "libcublas.so.12",
                                                                          "libcublasLt.so.12"};
inline constexpr std::uint64_t kCudaRuntimeRepairMb = 373;
inline constexpr std::uint16_t kPreferredPort = 8787;

inline constexpr std::string_view kBusyText =
    "The inference engine is being installed or removed. Try again when that finishes.";
inline constexpr std::string_view kStoppedText =
    "The local AI engine was stopped before this request finished — it is being replaced, or the app is closing. "
    "Try again.";
inline constexpr std::string_view kUnchanged = "The installed engine was left unchanged.";

// ---- the engine folder and what is installed (read-only; nothing is cached) ----

// $XDG_DATA_HOME (or ~/.local/share)/com.morvantix.fcs/bin; based on "." when the data home is
// unknown (for looking only).
fs::path engine_dir();
fs::path legacy_engine_dir();
// The engine folder for installing, repairing, removing and sweeping: refused with a message when
// the application-data folder is unknown.
std::expected<fs::path, std::string> engine_dir_for_changes();

// The trimmed text of `.variant` in the folder; none when missing, unreadable, not UTF-8 or blank.
std::optional<std::string> read_variant(const fs::path& folder);
// Whether a build of that id offloads to a GPU ("linux-vulkan", "linux-cuda", "macos-arm64").
bool variant_uses_gpu(std::string_view id);

// Whether the folder holds every CUDA runtime library as a non-empty regular file.
bool cuda_runtime_complete(const fs::path& folder);
// The CUDA build is installed there (variant "linux-cuda" and the server a regular file) and its
// folder lacks a runtime library.
bool cuda_runtime_incomplete(const fs::path& folder);
// The folders the dynamic loader searches for libraries: the absolute entries of LD_LIBRARY_PATH,
// then the system library folders.
std::vector<fs::path> library_search_dirs();

enum class CudaRuntimeState : std::uint8_t { NotCuda, Complete, FromPath, Incomplete };
CudaRuntimeState cuda_runtime_state_in(const fs::path& engine, const std::vector<fs::path>& search_dirs);
CudaRuntimeState cuda_runtime_state();  // of the installed engine

// The managed engine's executable (`llama-server` in the engine folder), when it exists.
std::optional<fs::path> managed_engine_binary();
// The managed executable, else the first one on the absolute folders of PATH.
std::optional<fs::path> find_engine_binary();

// The analyst's switch to run the engine on the processor for the rest of this run.
bool cpu_fallback();
void set_cpu_fallback();

// ---- builds and where they come from ----

struct EngineVariant {
  std::string id;
  std::string name;
  std::string description;
  std::string download_url;
  std::uint64_t size_mb = 0;
  std::string gpu_support;
};
// The builds of the pinned release under the names the project gives its Linux archives and the
// sizes this program pins for them, without its list of files: "linux-cpu" and "linux-vulkan" as
// ".tar.gz", and "linux-cuda" when `include_cuda`. Nothing is downloaded under these names; an
// installation takes the name, length and digest of its archive from the release's list.
std::vector<EngineVariant> engine_variants(bool include_cuda);
json::OrderedJson variants_json(const std::vector<EngineVariant>& variants);

// The release server: MORVANTIX_ENGINE_DOWNLOAD_URL when set (a mirror, or a test server), else
// https://github.com; the failure names the variable.
std::expected<std::string, std::string> release_origin();
// The release API that states each file of a release with its length and SHA-256:
// MORVANTIX_ENGINE_RELEASES_API_URL when set, else https://api.github.com.
std::expected<std::string, std::string> release_api_origin();

// One file of the pinned release as its publisher lists it.
struct ReleaseAsset {
  std::string name;
  std::uint64_t size = 0;
  std::string digest;  // as stated ("sha256:<64 hex>"); empty when the list gives none
};
// The files of the pinned release, read from the release API and kept for an hour (a failed read
// is not kept); the failure is a whole message naming the API and the remedy, and for a used-up
// hourly limit of anonymous requests, when it resets.
std::expected<std::vector<ReleaseAsset>, std::string> release_assets();
// Forgets the list kept (tests that change the release's list).
void forget_release_list();
std::expected<std::vector<ReleaseAsset>, std::string> read_release_assets(const json::Json& release);

// The builds the release lists, in the order CPU, Vulkan, CUDA: each under the archive name the
// list gives it (".tar.gz" preferred over ".zip"). The CUDA build only when `include_cuda` and
// the list has both its archive and the matching CUDA runtime archive.
std::vector<EngineVariant> listed_variants(const std::vector<ReleaseAsset>& assets, bool include_cuda);
// The builds for the Local AI settings. It cannot fail: from the release's list, with the sizes
// that list states (the figures an installation then counts its download in); while the list
// cannot be read, the CPU and Vulkan builds of `engine_variants` (a CUDA build is only offered
// from the list, which names its runtime archive). Installing a build then reads the list again
// and reports its own failure.
std::vector<EngineVariant> offered_variants(bool include_cuda);
// A length in whole megabytes of 2^20 bytes, rounded up: the sizes of the builds on offer and the
// totals of their downloads' progress.
std::uint64_t whole_megabytes(std::uint64_t bytes);

// A file of the release as it will be checked: its address, name, the length the list states and
// the SHA-256 it must have (the pinned digest where this program pins one, else the stated one).
struct VerifiedFile {
  std::string url;
  std::string name;
  std::uint64_t size = 0;
  std::string sha256;
};
// The listed file `name`, or a message naming it and what is wrong with its entry.
std::expected<VerifiedFile, std::string> verified_file(const std::vector<ReleaseAsset>& assets, std::string_view name);
// The CUDA runtime archive that belongs with the listed CUDA build, when the list has both.
std::optional<std::string> cuda_runtime_asset(const std::vector<ReleaseAsset>& assets);

// A digest pinned in the program for an archive (by its file name); it wins over the stated one.
// `pin_archive_digests` replaces the table (tests pin digests of their own archives).
struct PinnedDigest {
  std::string archive;
  std::string sha256;
};
std::optional<std::string> pinned_digest(std::string_view archive_name);
void pin_archive_digests(std::vector<PinnedDigest> digests);

// ---- progress of the long engine commands ----

// Receives one progress record, {"stage", "percent", "message"}; a failed send is ignored.
using ProgressSink = std::function<void(json::OrderedJson)>;
void send_engine_progress(const ProgressSink& sink, std::string_view stage, std::uint8_t percent,
                          std::string_view message);
// min(99, truncate(clamp(received / total × 100, 0, 255))), the quotient first.
std::uint8_t download_percent(std::uint64_t received, std::uint64_t total);

// ---- the change guard and the staging folders ----

// ENGINE_BUSY: installation, repair and removal each hold it while they run; a second is refused.
class BusyGuard {
 public:
  static std::optional<BusyGuard> take();  // none: another change holds it
  static bool taken();
  BusyGuard(BusyGuard&& other) noexcept : held_(std::exchange(other.held_, false)) {}
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;
  BusyGuard& operator=(BusyGuard&&) = delete;
  ~BusyGuard();

 private:
  BusyGuard() : held_(true) {}
  bool held_;
};

// `bin.staging` and `bin.previous` beside the engine folder `bin`.
struct StagingPaths {
  fs::path staging;
  fs::path previous;
};
StagingPaths staging_paths(const fs::path& engine);

// The folder operations that installation and repair make: renames and removals, retried while
// the files are busy. Tests replace them to see each outcome.
struct FolderOps {
  std::function<std::error_code(const fs::path& from, const fs::path& to)> rename;
  std::function<std::error_code(const fs::path& folder)> remove_all;
  std::function<void(std::chrono::milliseconds)> sleep;
};
FolderOps system_folder_ops();
// Up to 8 attempts, waiting 100 ms doubling between them, while the failure is "busy",
// "text file busy" or "permission denied"; any other failure ends it at once.
std::error_code retry_while_busy(const std::function<std::error_code()>& operation, const FolderOps& ops);

// ---- installation, repair, removal ----

// Downloads, checks and swaps in a listed build: null or one message. `url`, when given, must be
// the listed address of `variant_id`.
std::expected<void, std::string> install_engine(const std::optional<std::string>& url, const std::string& variant_id,
                                                const ProgressSink& progress);
// Fills the empty folder `dest` with the build: the archive downloaded, checked against its
// length and digest, and extracted flat; the CUDA runtime (checked the same way) when given; and
// `.variant`.
std::expected<void, std::string> download_engine_archive(const VerifiedFile& archive, const std::string& variant_id,
                                                         const fs::path& dest, const ProgressSink& progress,
                                                         const std::optional<VerifiedFile>& runtime = std::nullopt);
// Moves the staged folder into the engine folder's place, parking the installed one meanwhile.
std::expected<void, std::string> swap_in_staged_engine(const fs::path& staging, const fs::path& engine,
                                                       const FolderOps& ops = system_folder_ops());
std::expected<void, std::string> repair_cuda_runtime(const ProgressSink& progress);
std::expected<void, std::string> install_cuda_runtime_files(const fs::path& staging, const fs::path& engine,
                                                            bool staged, const FolderOps& ops = system_folder_ops());
std::expected<void, std::string> remove_engine();
// The CPU switch: set for the rest of the run, and the page told.
void run_on_cpu();

// The archive extraction of the build, flat into `dest`: the files whose names pass the engine
// file rule; names with "..", NUL or an absolute path are refused; every file and the whole are
// bounded by the bytes actually written. The server gets its execute bit. In a tar archive, a
// link (symbolic or hard) of such a name that leads, through links of the archive, to a file
// written from it becomes a second name of that file (the libraries' version chains); every other
// link of such a name (absolute, with "..", to a folder, to a name the archive lacks) refuses the
// archive. A ZIP archive's links are not written.
bool is_engine_file(std::string_view entry_name);
std::optional<std::string> entry_file_name(std::string_view entry_name);
inline constexpr std::uint64_t kMaxEntryBytes = std::uint64_t{2} << 30;
inline constexpr std::uint64_t kMaxExtractedBytes = std::uint64_t{6} << 30;
std::expected<void, std::string> extract_zip(const fs::path& archive, const fs::path& dest);
std::expected<void, std::string> extract_tar_gz(const fs::path& archive, const fs::path& dest);

// ---- the status commands (never fail) ----

json::OrderedJson install_status_json();
json::OrderedJson runtime_status_json();

// ---- launch planning ----

struct EngineLaunchPlan {
  std::optional<std::uint32_t> ubatch_size;
  std::int32_t n_gpu_layers = 0;
  std::uint32_t ctx_size = 8192;
  std::int32_t n_cpu_moe = 0;
  bool cache_k_q8 = true;
  bool cache_v_q8 = true;
  bool flash_attn_auto = true;
  friend bool operator==(const EngineLaunchPlan&, const EngineLaunchPlan&) = default;
};
EngineLaunchPlan default_plan(std::int32_t n_gpu_layers, std::uint32_t ctx_size);

struct PlanInputs {
  std::int32_t requested_gpu_layers = 0;  // G: only whether it is above 0 matters
  std::uint64_t model_bytes = 0;          // S
  std::uint64_t free_ram_mb = 0;          // R
  std::uint64_t vram_mb = 0;              // the largest video memory
  std::optional<gguf::GgufInfo> model;    // M
};
EngineLaunchPlan plan_launch(const PlanInputs& inputs);
// After the engine refused a quantised V cache: the V cache in f16, Flash Attention off, a
// ubatch of 128 and the context shrunk to the memory the old cache had.
EngineLaunchPlan fallback_plan(const EngineLaunchPlan& plan, const std::optional<gguf::GgufInfo>& model);

// The layers to offload for the largest video memory (MiB) and the model file's size: 0, 4 to 34,
// or 999 (all).
std::int32_t engine_uses_gpu(std::uint64_t vram_mb, std::uint64_t model_bytes);

// The server's arguments: --model, --port, --ctx-size, --n-gpu-layers, the cache types,
// --flash-attn, --ctx-checkpoints 0, [--n-cpu-moe], [--ubatch-size], --jinja.
std::vector<std::string> build_engine_args(std::string_view model_path, std::uint16_t port,
                                           const EngineLaunchPlan& plan);

// ---- the records of the running engine ----

// How the engine's model wants its chat: both hold when its template (or the tool template put in
// its place) has "[SYSTEM_PROMPT]".
struct ChatProfile {
  bool allow_system_role = false;  // merge_system
  bool low_temperature = false;    // "temperature": 0.05
};

// Where requests reach the server and the key they show, published as one record by each launch
// and never changed after: a request takes it once and sends with it throughout, and a different
// record later means the server was started again meanwhile.
struct EngineAddress {
  std::uint16_t port = kPreferredPort;
  platform::SecretString api_key;  // sent as "Authorization: Bearer"; none for an engine without one
};

struct RunningEngine {
  RunningEngine() = default;
  RunningEngine(const RunningEngine&) = delete;
  RunningEngine& operator=(const RunningEngine&) = delete;
  ~RunningEngine();  // a process still running is killed (not waited for)

  fs::path model_path;
  fs::path engine_dir;
  std::vector<fs::path> library_dirs;
  std::optional<std::string> variant;
  platform::HttpClient http;
  ChatProfile profile;
  std::int32_t n_gpu_layers = 0;
  std::uint32_t ctx_size = 8192;
  std::int32_t requested_gpu_layers = 0;
  // The port the start works on (under the child lock); requests use `address()`.
  std::atomic<std::uint16_t> port{kPreferredPort};
  std::atomic<bool> retry_requested{false};
  // Raised by the readiness wait when another process listened on the port beside the server:
  // the start tries again on the next free port.
  std::atomic<bool> port_shared{false};
  std::atomic<bool> stopping{false};

  // The server process, behind the record's own lock: held by a start for its whole run, readiness
  // wait included.
  platform::AsyncLock child_lock;
  std::optional<platform::ChildProcess> child;

  std::optional<std::string> last_error() const;
  void set_last_error(std::optional<std::string> text);
  std::optional<std::chrono::steady_clock::time_point> starting_since() const;
  void set_starting_since(std::optional<std::chrono::steady_clock::time_point> instant);
  std::optional<EngineLaunchPlan> launch_plan() const;
  void set_launch_plan(std::optional<EngineLaunchPlan> plan);
  // The launch plan, or the default plan from n_gpu_layers and ctx_size.
  EngineLaunchPlan plan_in_force() const;
  // The address the last launch published; before any, `port` with no key (kept from then on).
  std::shared_ptr<const EngineAddress> address() const;
  void publish_address(std::uint16_t at, platform::SecretString api_key);

 private:
  mutable std::mutex fields_mutex_;
  std::optional<std::string> last_error_;
  std::optional<std::chrono::steady_clock::time_point> starting_since_;
  std::optional<EngineLaunchPlan> launch_plan_;
  mutable std::shared_ptr<const EngineAddress> address_;
};

// EngineState: the published engine, behind one lock that a stop holds until the process ended.
struct EngineState {
  platform::AsyncLock lock;
  std::shared_ptr<RunningEngine> running;  // only under `lock`
};
EngineState& engine_state();
platform::AsyncLock::Guard engine_state_lock();

// The published engine (a shared reference taken under the lock), or "llama-server not
// initialized. Select a model first."
std::expected<std::shared_ptr<RunningEngine>, std::string> current_engine();

// Raises `stopping`, waits for the record's lock, kills the process and waits for it.
void stop_server(RunningEngine& engine);
// Takes the published engine out of the state and stops it; safe with none, and repeatedly.
void shutdown();

// ---- starting and chatting ----

// Makes the published record fit the request (keeping it when model, requested layers and
// installed build are unchanged), then makes sure its server runs.
std::expected<void, std::string> chat_via_engine(const fs::path& model_path, std::int32_t requested_gpu_layers);
// Starts the record's server, or reuses the running one; once more with the fallback plan when the
// readiness wait asked for it. Records the outcome in last_error.
std::expected<void, std::string> ensure_started(RunningEngine& engine);
// The start itself; a server that finds another process listening on its port beside it is ended
// and started again on the next free port of the range.
std::expected<void, std::string> start_llama_server(RunningEngine& engine);

// Limits of the readiness wait (tests shorten them).
struct ReadinessLimits {
  std::chrono::milliseconds poll{1000};
  std::chrono::milliseconds stall{120'000};
  std::chrono::milliseconds base_load{300'000};
  std::chrono::milliseconds per_5mb{1000};  // added for every whole 5,000,000 bytes of model
};
ReadinessLimits readiness_limits();
void set_readiness_limits(ReadinessLimits limits);

// Waits until the server answers "/health" with 2xx on a port it holds alone, the process ends, a
// stop is asked for, another process is found listening on its port (the server is ended and
// `port_shared` raised), or the load limits pass. The caller holds the record's child lock.
std::expected<void, std::string> wait_until_ready(std::chrono::steady_clock::time_point started, RunningEngine& engine,
                                                  const fs::path& log_path);
bool engine_healthy(const RunningEngine& engine);
// The port a new engine tries first (8787; tests move it out of each other's way).
std::uint16_t preferred_port();
void set_preferred_port(std::uint16_t port);
// Who listens on 127.0.0.1:`port`, seen from process `pid`: `pid` alone; `pid` and another
// process beside it (servers that let others bind their port, as llama.cpp's server does, share
// it, and the system hands each connection to one of them); or not `pid` (nobody, or others only).
enum class PortHolders : std::uint8_t { Others, Alone, Shared };
PortHolders port_holders(pid_t pid, std::uint16_t port);
// Whether a socket listening on 127.0.0.1:`port` belongs to process `pid`.
bool port_held_by(pid_t pid, std::uint16_t port);
bool port_is_free(std::uint16_t port);

// ---- the engine's log ----

struct EngineLogInfo {
  std::optional<std::uint32_t> n_ctx;
  std::optional<std::string> cache_type_k;
  std::optional<std::string> cache_type_v;
  std::optional<bool> flash_attention;
};
// At most the first 1 MiB of the log as text (bad UTF-8 replaced); empty when unreadable.
std::string read_engine_log(const fs::path& path);
EngineLogInfo parse_engine_log_info(std::string_view log);
json::OrderedJson log_info_json(const EngineLogInfo& info);
std::optional<std::string_view> text_after_word(std::string_view line, std::string_view word);
std::optional<std::string_view> paren_value_after(std::string_view line, std::string_view marker);

// ---- requests to the engine ----

// A request to the engine's `path` on 127.0.0.1 with its key, both from one address.
platform::HttpRequest engine_request(const EngineAddress& address, std::string_view method, std::string_view path);
platform::HttpRequest engine_request(const RunningEngine& engine, std::string_view method, std::string_view path);
// Whether a request sent to `used` goes once more, to the engine's address after its start: no
// server answered it (status 0) or the one there refused its key (401), the engine is not being
// stopped, and a launch has published another address since the request took `used`.
bool started_again_since(const RunningEngine& engine, const std::shared_ptr<const EngineAddress>& used, int status);

// ---- what the local provider calls (tests stand in for the engine here) ----

struct EngineControl {
  std::function<std::optional<fs::path>()> find_engine_binary;
  // The memory of each GPU found, in MiB (a fresh probe on every call).
  std::function<std::vector<std::uint64_t>()> probe_gpu_memory_mb;
  std::function<std::int32_t(std::uint64_t vram_mb, std::uint64_t model_bytes)> suggest_gpu_layers;
  // Makes the published engine serve the model with that layer request (reusing or replacing it).
  std::function<std::expected<void, std::string>(const fs::path& model, std::int32_t gpu_layers)>
      ensure_engine_for_model;
  // Starts the engine's server when it is not running and waits until it answers.
  std::function<std::expected<void, std::string>(RunningEngine& engine)> ensure_started;
};
// Replaces the control; an empty control brings back the engine's own (`builtin_control`).
void install_engine_control(EngineControl control);
EngineControl engine_control();
EngineControl builtin_control();

}  // namespace morvantix::ai::llama_server
