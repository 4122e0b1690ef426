// What the local-engine panel reads: the installation status, the running engine's status and
// what its log says about the loaded model. Nothing here fails or changes anything.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include <fmt/format.h>

#include "app/ai/engine/llama_server.hpp"
#include "core/common/line_ends.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::llama_server {

namespace {

// Builds the JSON that describes the local engine, from on-disk state, the shared engine record
// and the text of the engine's log. The runtime status takes a reference to the running engine
// under the state lock, then probes its child process under a second lock, and reads the log only
// once the child is known to be alive and past its start. Two independent passes go over that log
// text: one collects context size, cache types and flash attention, the other the GPU offload that
// decides the verdict. What cannot be read or parsed ends up as null or a default value.
constexpr std::size_t kMaxLogBytes = 1'048'576;

// Path names are raw bytes here and need not be valid UTF-8, so they are decoded lossily before
// they go into JSON.
std::string path_text(const fs::path& path) { return unicode::decode_utf8_lossy(path.string()); }

// An unsigned 32-bit decimal with an optional leading "+".
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits: "4096x" stops early and is refused, as is a value above
  // 4294967295, which from_chars reports as an error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view first_token(std::string_view text) {
  text = unicode::trim_start(text);
  const auto end = text.find_first_of(" \t\r\n");
  return text.substr(0, end);
}

// "33/33" gives (33, 33). Both halves must parse, so "33/" and "1/2/3" give nothing.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_fraction(std::string_view token) {
  const auto slash = token.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto n = parse_u32(token.substr(0, slash));
  auto m = parse_u32(token.substr(slash + 1));
  if (!n || !m) return std::nullopt;
  return std::make_pair(*n, *m);
}

// The rest of a line after a prefix, with white space and "=" signs stripped in front, trimmed.
std::string_view value_after(std::string_view line, std::size_t prefix) {
  std::string_view rest = unicode::trim_start(line.substr(prefix));
  while (rest.starts_with('=')) rest.remove_prefix(1);
  return unicode::trim(rest);
}

// An empty count means the log did not say, which is different from a stated 0.
struct Offload {
  std::optional<std::uint32_t> offloaded;
  std::optional<std::uint32_t> total;
  bool gpu_ignored = false;
};

Offload scan_offload(std::string_view log) {
  Offload out;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> pair;
  std::optional<std::uint32_t> offloading;
  for (std::string_view raw : text::split_lines(log)) {
    // Lowercased so that the lowercase patterns below match whatever the log's capitals. The views
    // taken from this copy die with the iteration; only parsed numbers are kept.
    const std::string line = unicode::ascii_to_lower(raw);
    if (line.find("no usable gpu") != std::string::npos ||
        line.find("not compiled with gpu offload") != std::string::npos) {
      out.gpu_ignored = true;
    }
    if (line.find("layers to gpu") == std::string::npos) continue;
    // "offloaded 33/33 layers to gpu" sets the pair, while "offloading 32 repeating layers to gpu"
    // sets only the plain count. A later line that parses replaces an earlier one; one that does
    // not parse leaves it alone.
    if (const auto rest = text_after_word(line, "offloaded")) {
      if (auto parsed = parse_fraction(first_token(*rest))) pair = parsed;
    } else if (const auto rest = text_after_word(line, "offloading")) {
      if (auto count = parse_u32(first_token(*rest))) offloading = count;
    }
  }
  // A statement that the GPU is unusable outranks any count. Otherwise the finished "offloaded"
  // pair is preferred to the announced "offloading" number, which has no total.
  if (out.gpu_ignored) {
    out.offloaded = 0;
  } else if (pair) {
    out.offloaded = pair->first;
  } else {
    out.offloaded = offloading;
  }
  if (pair) out.total = pair->second;
  return out;
}

}  // namespace

// Returns what follows the word and one space, as a view into the line, so the line must outlive
// it. A letter or digit directly before the word rules the match out, as it would then be the tail
// of a longer word.
std::optional<std::string_view> text_after_word(std::string_view line, std::string_view word) {
  const std::string pattern = std::string(word) + " ";
  const auto at = line.find(pattern);
  if (at == std::string_view::npos) return std::nullopt;
  if (at > 0) {
    const char before = line[at - 1];
    if ((before >= 'a' && before <= 'z') || (before >= 'A' && before <= 'Z') || (before >= '0' && before <= '9')) {
      return std::nullopt;
    }
  }
  return line.substr(at + pattern.size());
}

// The marker carries its own opening bracket: with "K (" the line "K (f16): 512 MiB" has its
// closing bracket at 6, so 6 - 0 - 3 = 3 characters, "f16", are returned.
std::optional<std::string_view> paren_value_after(std::string_view line, std::string_view marker) {
  const auto at = line.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  const auto close = line.find(')', at + marker.size());
  if (close == std::string_view::npos) return std::nullopt;
  return line.substr(at + marker.size(), close - at - marker.size());
}

// Reads at most the first kMaxLogBytes of the file. A log that cannot be opened or read gives an
// empty string, which the parsers treat as a log that says nothing.
std::string read_engine_log(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string bytes(kMaxLogBytes, '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    // A signal can interrupt the read before any byte arrives; that is retried, not taken as a
    // failure.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return {};
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  // Cuts off the unused zero bytes of the buffer before decoding.
  bytes.resize(filled);
  return unicode::decode_utf8_lossy(bytes);
}

EngineLogInfo parse_engine_log_info(std::string_view log) {
  // The trailing space keeps longer names such as "n_ctx_seq" from matching. For "llama_context:
  // n_ctx = 4096" the rest is "= 4096", which value_after reduces to "4096".
  constexpr std::string_view kContext = "llama_context: n_ctx ";
  constexpr std::string_view kCache = "llama_kv_cache: size";
  constexpr std::string_view kAuto = "Flash Attention was auto, set to ";
  constexpr std::string_view kFlash = "llama_context: flash_attn";
  EngineLogInfo info;
  for (std::string_view raw : text::split_lines(log)) {
    const std::string_view line = unicode::trim(raw);
    if (line.size() >= kContext.size() && line.starts_with(kContext)) {
      info.n_ctx = parse_u32(value_after(line, kContext.size()));
      continue;
    }
    // The first line that yields a K type wins; later cache lines no longer change either type.
    if (line.starts_with(kCache) && !info.cache_type_k) {
      const auto k = paren_value_after(line, "K (");
      const auto v = paren_value_after(line, "V (");
      info.cache_type_k = k ? std::optional<std::string>(*k) : std::nullopt;
      info.cache_type_v = v ? std::optional<std::string>(*v) : std::nullopt;
      continue;
    }
    if (const auto at = line.find(kAuto); at != std::string_view::npos) {
      std::string_view rest = line.substr(at + kAuto.size());
      rest = unicode::trim(rest.substr(0, rest.find(kAuto)));
      info.flash_attention = rest.starts_with("enabled");
      continue;
    }
    if (line.size() > 24 && line.starts_with(kFlash)) {
      const std::string_view value = value_after(line, kFlash.size());
      // A value in neither list, such as "auto", leaves the setting as it was, so the separate
      // line telling what auto became can decide it.
      if (value == "1" || value == "on" || value == "true" || value == "enabled") info.flash_attention = true;
      if (value == "0" || value == "off" || value == "false" || value == "disabled") info.flash_attention = false;
    }
  }
  return info;
}

// Null stands for a value the log did not give, which keeps unknown flash attention apart from
// false.
json::OrderedJson log_info_json(const EngineLogInfo& info) {
  json::OrderedJson out;
  out["n_ctx"] = info.n_ctx ? json::OrderedJson(*info.n_ctx) : json::OrderedJson(nullptr);
  out["cache_type_k"] = info.cache_type_k ? json::OrderedJson(*info.cache_type_k) : json::OrderedJson(nullptr);
  out["cache_type_v"] = info.cache_type_v ? json::OrderedJson(*info.cache_type_v) : json::OrderedJson(nullptr);
  out["flash_attention"] = info.flash_attention ? json::OrderedJson(*info.flash_attention) : json::OrderedJson(nullptr);
  return out;
}

json::OrderedJson install_status_json() {
  const auto binary = find_engine_binary();
  const fs::path folder = engine_dir();
  const auto variant = read_variant(folder);
  std::error_code ec;
  // The error-code overload does not throw on a file system error; such an error counts as not
  // managed. This looks only in the engine folder, whereas "available" follows find_engine_binary.
  const bool managed = fs::exists(folder / kEngineBinary, ec) && !ec;
  json::OrderedJson out;
  out["available"] = binary.has_value();
  out["path"] = binary ? json::OrderedJson(path_text(*binary)) : json::OrderedJson(nullptr);
  out["variant"] = variant ? json::OrderedJson(*variant) : json::OrderedJson(nullptr);
  out["managed"] = managed;
  out["runtime_incomplete"] = cuda_runtime_incomplete(folder);
  out["runtime_from_path"] = cuda_runtime_state() == CudaRuntimeState::FromPath;
  out["cpu_fallback"] = cpu_fallback();
  out["runtime_repair_mb"] = kCudaRuntimeRepairMb;
  return out;
}

json::OrderedJson runtime_status_json() {
  const fs::path folder = engine_dir();
  const fs::path log_path = folder / kLogFile;
  std::shared_ptr<RunningEngine> engine;
  {
    auto guard = engine_state_lock();
    // Copying the shared pointer keeps the engine object alive after the lock is released, so the
    // slower steps below do not hold up other users of the state.
    engine = engine_state().running;
  }
  json::OrderedJson out;
  // All keys are set before the first return, so each early exit gives the same shape of object.
  out["running"] = false;
  out["verdict"] = "not_running";
  out["variant"] = nullptr;
  out["model_path"] = nullptr;
  out["gpu_layers"] = nullptr;
  out["offloaded_layers"] = nullptr;
  out["total_layers"] = nullptr;
  out["gpu_ignored"] = false;
  out["log_path"] = path_text(log_path);
  out["last_error"] = nullptr;
  out["runtime_incomplete"] = cuda_runtime_incomplete(folder);
  out["runtime_from_path"] = cuda_runtime_state() == CudaRuntimeState::FromPath;
  out["cpu_fallback"] = cpu_fallback();
  out["engine"] = nullptr;
  out["planned_ctx_size"] = nullptr;
  out["starting_secs"] = nullptr;
  if (!engine) return out;

  out["variant"] = engine->variant ? json::OrderedJson(*engine->variant) : json::OrderedJson(nullptr);
  out["model_path"] = path_text(engine->model_path);
  out["gpu_layers"] = engine->n_gpu_layers;
  // An engine being stopped is still described by its variant and model but keeps the verdict
  // "not_running".
  if (engine->stopping.load()) return out;
  if (auto error = engine->last_error()) out["last_error"] = *error;

  const auto starting = [&] {
    out["verdict"] = "starting";
    if (const auto since = engine->starting_since()) {
      const auto now = std::chrono::steady_clock::now();
      // The comparison keeps a start time that is not in the past from becoming a huge unsigned
      // number. Whole seconds are reported: 2.9 s gives 2.
      out["starting_secs"] = now > *since ? static_cast<std::uint64_t>(
                                                std::chrono::duration_cast<std::chrono::seconds>(now - *since).count())
                                          : 0;
    }
    return out;
  };
  bool alive = false;
  {
    // The wait is bounded so a status request cannot hang on whoever holds the child; if the lock
    // is not free within 250 ms, the engine is reported as starting.
    auto guard = engine->child_lock.lock_for(std::chrono::milliseconds(250));
    if (!guard) return starting();
    if (engine->child) {
      // A status means the process has ended. Its message replaces the earlier last_error, and the
      // verdict stays "not_running".
      if (const auto status = engine->child->try_wait_status()) {
        out["last_error"] = fmt::format("The engine stopped unexpectedly ({}). Its log may say why: {}", status->text(),
                                        path_text(log_path));
      } else {
        alive = true;
      }
    }
  }
  if (!alive) return out;
  if (engine->starting_since()) return starting();

  out["running"] = true;
  const std::string log = read_engine_log(log_path);
  out["engine"] = log_info_json(parse_engine_log_info(log));
  out["planned_ctx_size"] = engine->ctx_size;
  const Offload offload = scan_offload(log);
  out["offloaded_layers"] = offload.offloaded ? json::OrderedJson(*offload.offloaded) : json::OrderedJson(nullptr);
  out["total_layers"] = offload.total ? json::OrderedJson(*offload.total) : json::OrderedJson(nullptr);
  out["gpu_ignored"] = offload.gpu_ignored;
  // Only a positive layer count from the log proves GPU use. With 33 layers requested and a log
  // that reports no usable GPU, offloaded is 0 and the verdict is "gpu_not_verified"; "cpu" needs
  // no layers requested and no GPU variant.
  if (offload.offloaded && *offload.offloaded > 0) {
    out["verdict"] = "verified_gpu";
  } else if (engine->n_gpu_layers > 0 || (engine->variant && variant_uses_gpu(*engine->variant))) {
    out["verdict"] = "gpu_not_verified";
  } else {
    out["verdict"] = "cpu";
  }
  return out;
}

}  // namespace morvantix::ai::llama_server
