/*
 * Collects processor count, memory and at most one graphics card into a SystemInfo, derives the
 * model tier from them and renders the result as JSON. probe_gpus drives the work: nvidia-smi is
 * asked first, and when it yields no card, vulkaninfo's text goes through parse_vulkaninfo and
 * then pick_vulkan_gpu. Both tools run through run_with_timeout, where a detached thread drains
 * the pipe while the caller polls the child. The one state shared between calls is the Vulkan
 * result, kept under a mutex until forget_vulkan_probe clears it.
 */
#include "app/ai/engine/system.hpp"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "app/platform/process.hpp"
#include "core/common/line_ends.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::system {

namespace {

// Pause between two looks at a running child, so its end or the time limit is noticed up to about
// this much late.
constexpr auto kPollStep = std::chrono::milliseconds(25);

// An unsigned decimal with an optional leading "+" (no other character, no overflow).
std::optional<std::uint64_t> parse_unsigned(std::string_view text, int base = 10) {
  // from_chars takes no "+" itself, so one is removed here; "++5" still fails.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Checking the end position refuses trailing text: "12 MB" gives none, not 12.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

struct Memory {
  std::uint64_t total_mb = 0;
  std::uint64_t available_mb = 0;
};

// Both figures or neither: when one key is absent or unreadable, both come back as 0, which
// recommended_tier treats as very little memory.
Memory read_memory() {
  std::ifstream in("/proc/meminfo");
  std::string line;
  std::optional<std::uint64_t> total, available;
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string_view key(line.data(), colon);
    std::string_view value = unicode::trim(std::string_view(line).substr(colon + 1));
    // The unit has to go before parsing because parse_unsigned accepts nothing after the digits.
    if (value.ends_with("kB")) value = unicode::trim(value.substr(0, value.size() - 2));
    if (key == "MemTotal") total = parse_unsigned(value);
    if (key == "MemAvailable") available = parse_unsigned(value);
  }
  if (!total || !available) return {};
  // The shift divides by 1024 and rounds down: 32768000 kB becomes 32000.
  return {*total >> 10, *available >> 10};  // kB to MiB
}

// A missing tool, a timeout, a non-zero exit and a listing without a usable card all give none, so
// the caller cannot tell them apart.
std::optional<GpuInfo> run_vulkan_tool(const std::vector<std::string>& arguments, std::chrono::seconds limit) {
  const auto tool = platform::find_on_path("vulkaninfo");
  if (!tool) return std::nullopt;
  const auto run = run_with_timeout(tool->string(), arguments, limit);
  if (!run || run->first != 0) return std::nullopt;
  return pick_vulkan_gpu(parse_vulkaninfo(unicode::decode_utf8_lossy(run->second)));
}

// `done` is separate from `gpu` so that a probe that found no card is remembered too. Both are
// read and written only with the mutex held.
struct VulkanProbe {
  std::mutex mutex;
  bool done = false;
  std::optional<GpuInfo> gpu;
};
VulkanProbe& vulkan_probe() {
  // Allocated once and not deleted, so no destructor runs at exit while another thread may still
  // hold the mutex.
  static VulkanProbe* probe = new VulkanProbe();
  return *probe;
}

}  // namespace

std::string_view json_name(GpuVendor vendor) {
  switch (vendor) {
    case GpuVendor::Nvidia: return "nvidia";
    case GpuVendor::Amd: return "amd";
    case GpuVendor::Intel: return "intel";
    case GpuVendor::Apple: return "apple";
    case GpuVendor::Unknown: break;
  }
  return "unknown";
}

std::string_view json_name(ModelTier tier) {
  switch (tier) {
    case ModelTier::Tiny: return "tiny";
    case ModelTier::Small: return "small";
    case ModelTier::Medium: return "medium";
    case ModelTier::Large: return "large";
  }
  return "tiny";
}

// 0 stands for no card as well as for a card of unknown memory; recommended_tier then decides by
// main memory.
std::uint64_t SystemInfo::largest_vram_mb() const {
  std::uint64_t largest = 0;
  for (const auto& gpu : gpus) largest = std::max(largest, gpu.vram_mb);
  return largest;
}

bool SystemInfo::has_vendor(GpuVendor vendor) const {
  return std::any_of(gpus.begin(), gpus.end(), [&](const GpuInfo& gpu) { return gpu.vendor == vendor; });
}

json::OrderedJson gpu_json(const GpuInfo& gpu) {
  json::OrderedJson out;
  out["name"] = gpu.name;
  out["vendor"] = json_name(gpu.vendor);
  out["vram_mb"] = gpu.vram_mb;
  out["compute_api"] = gpu.compute_api;
  out["vram_known"] = gpu.vram_known;
  return out;
}

json::OrderedJson system_info_json(const SystemInfo& info) {
  json::OrderedJson out;
  out["cpu_cores"] = info.cpu_cores;
  out["total_ram_mb"] = info.total_ram_mb;
  out["available_ram_mb"] = info.available_ram_mb;
  // Set to an array first so that a machine without a card gives [] and not null.
  out["gpus"] = json::OrderedJson::array();
  for (const auto& gpu : info.gpus) out["gpus"].push_back(gpu_json(gpu));
  out["recommended_tier"] = json_name(info.recommended_tier);
  out["os"] = info.os;
  out["arch"] = info.arch;
  return out;
}

// Video memory decides first, and main memory counts only below 4000 MiB of it: a 6000 MiB card
// gives Small whatever the main memory, while no card with 64000 MiB of main memory gives Medium.
// Large is reached through video memory alone.
ModelTier recommended_tier(std::uint64_t vram, std::uint64_t ram) {
  if (vram > 47999) return ModelTier::Large;
  if (vram > 7999) return ModelTier::Medium;
  if (vram > 3999) return ModelTier::Small;
  if (ram > 63999) return ModelTier::Medium;
  if (ram >= 16000) return ModelTier::Small;
  return ModelTier::Tiny;
}

std::optional<std::pair<int, std::string>> run_with_timeout(const std::string& program,
                                                            const std::vector<std::string>& arguments,
                                                            std::chrono::seconds limit) {
  int pipe_fds[2];
  // Close-on-exec keeps both ends out of other programs started meanwhile; a stray copy of the
  // write end would hold back the end of file.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  platform::LaunchOptions options;
  options.stdout_fd = pipe_fds[1];
  // The parent's copy of the write end is closed right after the launch, whether it worked or not;
  // left open, it would keep the reader from ever seeing the end of the output.
  auto child = platform::launch_process(program, arguments, options);
  ::close(pipe_fds[1]);
  if (!child) {
    ::close(pipe_fds[0]);
    return std::nullopt;
  }
  // Shared with the reader thread, which can outlive this call after a timeout or when a
  // descendant of the tool still holds the pipe.
  auto output = std::make_shared<std::string>();
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  try {
    // Reading has to go on while the child runs, since a child that fills the pipe would block and
    // never exit. From here the thread owns the read end and closes it.
    std::thread([fd = pipe_fds[0], output, done] {
      char buffer[65536];
      while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        output->append(buffer, static_cast<std::size_t>(got));
      }
      ::close(fd);
      done->set_value();
    }).detach();
  } catch (const std::system_error&) {
    ::close(pipe_fds[0]);
    // Without a reader thread the output cannot be collected, so the child is ended and reaped at
    // once.
    child->kill();
    child->wait();
    return std::nullopt;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (auto status = child->try_wait_status()) {
      // The tool has ended; its output ends when every holder of the pipe has let go of it.
      if (finished.wait_for(std::chrono::seconds(2)) != std::future_status::ready || status->signaled) {
        return std::nullopt;
      }
      // The reader fulfils the promise after its last append, so nothing writes to the string
      // while it is copied here.
      return std::make_pair(status->value, *output);
    }
    // Tested after the status, so a child that ended during the last pause still counts as
    // finished.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPollStep);
  }
  // wait() after kill() reaps the child, so no zombie remains. Output read so far is dropped.
  child->kill();
  child->wait();
  return std::nullopt;
}

std::optional<GpuInfo> parse_nvidia_smi(std::string_view output) {
  if (output.empty()) return std::nullopt;
  // Only the first line is read, so further cards are ignored.
  const std::string_view line = output.substr(0, output.find('\n'));
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const auto comma = line.find(',', start);
    pieces.push_back(
        unicode::trim(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // A line without a comma, such as a plain message, is not taken for a card.
  if (pieces.size() < 2) return std::nullopt;
  GpuInfo gpu;
  gpu.name = std::string(pieces[0]);
  // A memory field that is not a number becomes 0: the card is kept, but marked as of unknown
  // memory. "Card A, 12288" gives 12288 MiB.
  gpu.vram_mb = parse_unsigned(pieces[1]).value_or(0);
  gpu.vram_known = gpu.vram_mb != 0;
  gpu.vendor = GpuVendor::Nvidia;
  gpu.compute_api = {"cuda", "vulkan"};
  return gpu;
}

// Walks the listing line by line with three pieces of state: the card whose section is open,
// whether a memory heap is being read, and that heap's size until its flags tell whether it
// counts.
std::vector<VulkanDevice> parse_vulkaninfo(std::string_view output) {
  struct Keyed {
    std::string key;
    VulkanDevice device;
  };
  std::vector<Keyed> devices;
  // Points into `devices`, so it is set anew after each push_back, which may move the elements.
  Keyed* current = nullptr;
  bool in_heap = false;
  std::uint64_t pending = 0;  // the size of the heap being read; 0 before its size line
  for (std::string_view raw : text::split_lines(output)) {
    const std::string_view line = unicode::trim(raw);
    // "GPU0" or "GPU0:"
    if (line.size() > 3 && line.starts_with("GPU")) {
      std::string_view rest = line.substr(3);
      if (rest.ends_with(':')) rest.remove_suffix(1);
      if (!rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // The key leaves out the colon, so "GPU0" and "GPU0:" lead to the same entry and a card
        // listed in several sections is merged into one.
        const std::string key(line.substr(0, 3 + rest.size()));
        auto found = std::find_if(devices.begin(), devices.end(), [&](const Keyed& d) { return d.key == key; });
        if (found == devices.end()) {
          devices.push_back({key, {}});
          current = &devices.back();
        } else {
          current = &*found;
        }
        in_heap = false;
        pending = 0;
        continue;
      }
    }
    // Lines before the first card heading belong to no card.
    if (!current) continue;
    if (line.starts_with("memoryHeaps[")) {
      in_heap = true;
      pending = 0;
      continue;
    }
    // These headings end the heap list; otherwise a later "size" line would be read as a heap's
    // size.
    if (line.starts_with("memoryTypes") || line.starts_with("memoryTypeCount") || line.starts_with("Vk")) {
      in_heap = false;
      pending = 0;
    }
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
      if (in_heap && line.find("MEMORY_HEAP_DEVICE_LOCAL_BIT") != std::string_view::npos) {
        // The size line must come before the flag line. A heap of 8589934592 bytes adds 8192 MiB,
        // several device-local heaps add up, and clearing `pending` keeps one heap from counting
        // twice.
        current->device.device_local_mb += pending >> 20;
        pending = 0;
      }
      continue;
    }
    const std::string_view key = unicode::trim(line.substr(0, equals));
    const std::string_view value = unicode::trim(line.substr(equals + 1));
    if (key == "size" && in_heap) {
      std::string_view token = value.substr(0, value.find_first_of(" \t"));
      // The first word is the size, in decimal or hexadecimal; "0x" is cut off because from_chars
      // does not accept it. An unreadable size counts as 0.
      pending = (token.starts_with("0x") ? parse_unsigned(token.substr(2), 16) : parse_unsigned(token)).value_or(0);
    } else if (key == "vendorID") {
      current->device.vendor_id = std::string(value);
    } else if (key == "deviceName") {
      current->device.device_name = std::string(value);
    } else if (key == "deviceType") {
      current->device.device_type = std::string(value);
    }
  }
  std::vector<VulkanDevice> out;
  for (auto& keyed : devices) out.push_back(std::move(keyed.device));
  return out;
}

std::optional<GpuInfo> pick_vulkan_gpu(const std::vector<VulkanDevice>& devices) {
  const VulkanDevice* best = nullptr;
  const auto discrete = [](const VulkanDevice& d) { return d.device_type.find("DISCRETE_GPU") != std::string::npos; };
  // Only a discrete card's figure is taken as video memory, as integrated graphics commonly report
  // main memory as device-local.
  const auto measured = [&](const VulkanDevice& d) { return discrete(d) && d.device_local_mb != 0; };
  for (const auto& device : devices) {
    // Software renderers report the CPU type; if nothing else is listed, the result is none.
    if (std::string_view(device.device_type).ends_with("TYPE_CPU")) continue;
    if (!best) {
      best = &device;
      continue;
    }
    // A measured card beats an unmeasured one, and the larger of two measured ones wins, the later
    // on a tie. An unmeasured card never replaces a measured one, so no branch handles that case.
    if (measured(device) && !measured(*best)) {
      best = &device;
    } else if (measured(device) && measured(*best)) {
      if (device.device_local_mb >= best->device_local_mb) best = &device;
    } else if (!measured(device) && !measured(*best)) {
      // With no sizes to compare, the later card wins unless that would replace a discrete card
      // with one that is not.
      if (discrete(device) || !discrete(*best)) best = &device;
    }
  }
  if (!best) return std::nullopt;
  GpuInfo gpu;
  gpu.name = best->device_name.empty() ? "Unknown GPU" : best->device_name;
  // Lower-cased so that "0x10DE" matches as well.
  const std::string vendor = unicode::ascii_to_lower(best->vendor_id);
  gpu.vendor = vendor.find("0x10de") != std::string::npos   ? GpuVendor::Nvidia
               : vendor.find("0x1002") != std::string::npos ? GpuVendor::Amd
               : vendor.find("0x8086") != std::string::npos ? GpuVendor::Intel
                                                            : GpuVendor::Unknown;
  gpu.vram_known = measured(*best);
  gpu.vram_mb = gpu.vram_known ? best->device_local_mb : 0;
  gpu.compute_api = {"vulkan"};
  return gpu;
}

std::optional<GpuInfo> probe_vulkan_gpu() {
  auto& probe = vulkan_probe();
  std::lock_guard lock(probe.mutex);  // later callers wait for the first run and read its result
  if (!probe.done) {
    // The full listing goes first because it carries the heap sizes; the summary is a fallback
    // that can still name the card. The lock is held throughout, so other callers may wait for
    // both runs.
    probe.gpu = run_vulkan_tool({}, std::chrono::seconds(6));
    if (!probe.gpu) probe.gpu = run_vulkan_tool({"--summary"}, std::chrono::seconds(3));
    probe.done = true;
  }
  return probe.gpu;
}

// Blocks while a probe is running, then discards its result.
void forget_vulkan_probe() {
  auto& probe = vulkan_probe();
  std::lock_guard lock(probe.mutex);
  probe.done = false;
  probe.gpu.reset();
}

SystemInfo probe_gpus() {
  SystemInfo info;
  const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 on failure; the count never drops below 1.
  info.cpu_cores = cores > 0 ? static_cast<std::uint32_t>(cores) : 1;
  const Memory memory = read_memory();
  info.total_ram_mb = memory.total_mb;
  info.available_ram_mb = memory.available_mb;
  if (const auto smi = platform::find_on_path("nvidia-smi")) {
    const auto run = run_with_timeout(smi->string(), {"--query-gpu=name,memory.total", "--format=csv,noheader,nounits"},
                                      std::chrono::seconds(8));
    if (run && run->first == 0) {
      if (auto gpu = parse_nvidia_smi(unicode::decode_utf8_lossy(run->second))) info.gpus.push_back(std::move(*gpu));
    }
  }
  // A card from nvidia-smi ends the search even when its memory is unknown.
  if (info.gpus.empty()) {
    if (auto gpu = probe_vulkan_gpu()) info.gpus.push_back(std::move(*gpu));
  }
  // Has to follow the card and memory steps, since it reads what they filled in.
  info.recommended_tier = recommended_tier(info.largest_vram_mb(), info.total_ram_mb);
  utsname name{};
  info.arch = ::uname(&name) == 0 ? name.machine : "x86_64";
  return info;
}

}  // namespace morvantix::ai::system
