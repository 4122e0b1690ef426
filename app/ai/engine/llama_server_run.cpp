// Running the managed engine: the launch plan from the model and the machine, the command line,
// the start on a free port with its log and its key, the wait until it has loaded its model, the
// choice of the published record for a chat request, and the retry with a safer plan.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "app/ai/engine/chat_templates.hpp"
#include "app/ai/engine/engine_hooks.hpp"
#include "app/ai/engine/llama_server.hpp"
#include "app/ai/engine/model_manager.hpp"
#include "app/ai/engine/process_guard.hpp"
#include "app/ai/engine/system.hpp"
#include "core/common/error.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::llama_server {

namespace {

constexpr std::uint64_t kMB = 1'048'576;
constexpr std::uint64_t kHeadroom = 536'870'912;      // full offload: 512 MiB beside the weights
constexpr std::uint64_t kGpuReserve = 1'610'612'736;  // 1.5 GiB the driver and the runtime keep

// Subtraction that stops at zero. The memory budgets here are unsigned, so a plain difference
// would wrap to an enormous budget whenever the cost is larger than what is there.
std::uint64_t sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// x rounded down to a multiple of 1,024; 8,192 when that is 8,192 or less.
std::uint32_t grid(std::uint64_t x) {
  // 12,900 becomes 12,288, while 5,000 is raised to 8,192, so a result of 8,192 does not prove
  // that the budget covers it. 0xFFFFFC00 is the largest multiple of 1,024 that fits 32 bits,
  // which keeps the cast from cutting off high bits.
  const std::uint64_t rounded = x / 1024 * 1024;
  return rounded <= 8192 ? 8192 : static_cast<std::uint32_t>(std::min<std::uint64_t>(rounded, 0xFFFFFC00u));
}

// Bytes per context token and fixed sliding-window bytes of each K/V precision pair.
struct CacheSizes {
  // The ending 16 means K and V both at f16, 8 means both at q8_0, and mix means one of each. The
  // pt values are used as divisors and are therefore kept at 1 or more.
  std::uint64_t pt16, sw16, pt8, sw8, ptmix, swmix;
};
// Splits the f16 cost into two equal halves, one for K and one for V, and rescales them. q8_0
// stores 32 values in 34 bytes where f16 takes 64, a factor of 17/32. With the default of 131,072
// bytes per token each half is 65,536, so both at q8_0 cost 69,632 and the mix costs 65,536 +
// 34,816 = 100,352.
CacheSizes cache_sizes(const std::optional<gguf::GgufInfo>& model) {
  const std::uint64_t a = model ? model->kv_bytes_per_token().value_or(131'072) / 2 : 65'536;
  const std::uint64_t w = model ? model->swa_kv_bytes() / 2 : 0;
  CacheSizes s{};
  s.pt16 = std::max<std::uint64_t>(2 * a, 1);
  s.sw16 = 2 * w;
  s.pt8 = std::max<std::uint64_t>((17 * a / 16) & ~std::uint64_t{1}, 1);
  s.sw8 = (17 * w / 16) & ~std::uint64_t{1};
  s.ptmix = std::max<std::uint64_t>(a + 17 * a / 32, 1);
  s.swmix = w + 17 * w / 32;
  return s;
}

// The largest context a plan aims for. A model that states 4,096 still gets 8,192, one that states
// 131,072 gets 16,384, and so does a model whose header is absent or silent.
std::uint64_t context_cap(const std::optional<gguf::GgufInfo>& model) {
  if (model && model->context_length) return std::clamp<std::uint64_t>(*model->context_length, 8192, 16384);
  return 16384;
}

// Holds the context floor of 8,192 for the plans built through it. The micro-batch size is left as
// EngineLaunchPlan sets it; fallback_plan is where it changes.
EngineLaunchPlan plan_of(std::int32_t layers, std::uint32_t ctx, std::int32_t moe, bool k8, bool v8, bool flash) {
  EngineLaunchPlan plan;
  plan.n_gpu_layers = layers;
  plan.ctx_size = std::max<std::uint32_t>(ctx, 8192);
  plan.n_cpu_moe = moe;
  plan.cache_k_q8 = k8;
  plan.cache_v_q8 = v8;
  plan.flash_attn_auto = flash;
  return plan;
}

std::string system_text(int code) { return os_error_text({code, std::system_category()}); }

// The mutex guards the limits. The one instance is allocated on first use and not freed, so a
// thread still waiting while static objects are destroyed at exit finds it intact.
struct Limits {
  std::mutex mutex;
  ReadinessLimits limits;
};
Limits& limits_slot() {
  static Limits* slot = new Limits();
  return *slot;
}

// A reading that moves while a model loads: the bytes the process read from storage, its major
// page faults and resident pages, the length of its log. Absent readings are none.
struct Sample {
  std::optional<std::uint64_t> read_bytes;
  std::optional<std::string> memory;
  std::optional<std::uint64_t> log_bytes;
  // Compares the three readings together, so a change in one is enough. A reading that appears or
  // disappears also differs from the previous sample and counts as movement.
  friend bool operator==(const Sample&, const Sample&) = default;
};

// Each reading stands alone: a file that cannot be opened or parsed leaves its own field empty and
// does not disturb the others.
Sample take_sample(pid_t pid, const fs::path& log_path) {
  Sample sample;
  {
    std::ifstream io(fmt::format("/proc/{}/io", pid));
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
      if (key == "read_bytes:") sample.read_bytes = value;
    }
  }
  {
    std::ifstream stat(fmt::format("/proc/{}/stat", pid));
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself contain spaces or a closing
    // parenthesis, so counting fields is reliable only after the last one.
    const auto close = text.rfind(')');
    if (close != std::string::npos) {
      // From the state on: majflt is the 12th field, rss the 24th. (Minor faults and bytes read
      // from sockets move with every health request, so they would count as progress.)
      std::vector<std::string_view> fields;
      std::string_view rest = std::string_view(text).substr(close + 2);
      // The first field kept is number 3, so index i holds field i + 3: index 9 is field 12 and
      // index 21 is field 24, the last one needed.
      while (!rest.empty() && fields.size() < 22) {
        const auto space = rest.find(' ');
        fields.push_back(rest.substr(0, space));
        if (space == std::string_view::npos) break;
        rest.remove_prefix(space + 1);
      }
      if (fields.size() >= 22) {
        sample.memory = fmt::format("{}/{}", fields[9], fields[21]);
      }
    }
  }
  std::error_code ec;
  const auto size = fs::file_size(log_path, ec);
  if (!ec) sample.log_bytes = size;
  return sample;
}

std::string minutes_text(std::uint64_t minutes) {
  return minutes == 1 ? "1 minute" : fmt::format("{} minutes", minutes);
}

// Rounds up for messages, with a minimum of 1: 0 s and 60 s give 1, 61 s gives (61 + 59) / 60 = 2.
// A negative duration counts as zero before the cast to unsigned.
std::uint64_t whole_minutes_up(std::chrono::steady_clock::duration elapsed) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  return std::max<std::uint64_t>(1, (static_cast<std::uint64_t>(std::max<std::int64_t>(seconds, 0)) + 59) / 60);
}

std::string random_key() {
  unsigned char bytes[32];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    // A signal can interrupt the call before it delivers bytes; the loop then asks again for the
    // part still to be filled.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  // Two digits per byte, high half first: 0xA7 becomes "a7", and 32 bytes give a key of 64
  // characters.
  for (unsigned char b : bytes) {
    key += kHex[b >> 4];
    key += kHex[b & 15];
  }
  // The raw bytes are equivalent to the key, so they are wiped from the stack as soon as the text
  // exists.
  platform::secure_zero(bytes, sizeof bytes);
  return key;
}

platform::HttpClient engine_client() {
  platform::HttpOptions options;
  options.connect_timeout = std::chrono::seconds(5);
  options.total_timeout = std::chrono::seconds(300);
  options.stall_timeout = std::chrono::seconds(0);  // a long prompt is read in silence; the 300 s bound holds
  options.use_proxy = false;
  return platform::HttpClient(options);
}

// The whole log, for the V-cache check (none when unreadable or not UTF-8).
std::optional<std::string> whole_log(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An engine may be killed or fail in the middle of a character; such a log counts as unreadable,
  // and the caller then sees no reason to retry.
  if (!unicode::is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace

// ---- planning ----

EngineLaunchPlan default_plan(std::int32_t n_gpu_layers, std::uint32_t ctx_size) {
  // Unlike plan_of, this takes the context size as given, without the floor of 8,192, and leaves
  // the other settings at the defaults of EngineLaunchPlan.
  EngineLaunchPlan plan;
  plan.n_gpu_layers = n_gpu_layers;
  plan.ctx_size = ctx_size;
  return plan;
}

// Tries the layouts from fastest to slowest and returns the first that fits: everything on the
// GPU, a mixture-of-experts split, some layers on the GPU, then the CPU. It works in bytes and
// from its inputs alone, so the same inputs give the same plan.
EngineLaunchPlan plan_launch(const PlanInputs& in) {
  const auto& model = in.model;
  const std::uint64_t cap = context_cap(model);
  const CacheSizes c = cache_sizes(model);
  const std::uint64_t S = in.model_bytes;
  const std::uint64_t vram = in.vram_mb * kMB;
  const auto cpu_plan = [&] {
    // 262,144 is a quarter of a MiB, so the cache may take a quarter of the free memory. At
    // 131,072 bytes per token, 6,144 MiB free gives 1.5 GiB and 12,288 tokens. The cache stays at
    // f16 here, hence the 16-bit sizes.
    const std::uint64_t tokens = sub(in.free_ram_mb * 262'144, c.sw16) / c.pt16;
    return plan_of(0, grid(std::min(tokens, cap)), 0, false, false, true);
  };
  // The requested layer count works only as a switch: zero or less forces the CPU, and any
  // positive number leaves the count to the calculation below. A model size of 0 means that the
  // file's length could not be read.
  if (in.requested_gpu_layers <= 0 || S == 0 || in.vram_mb == 0) return cpu_plan();

  // The whole model and a large context on the GPU.
  if (vram > S + kHeadroom) {
    // The strict comparison above guarantees that this difference is positive.
    const std::uint64_t spare = vram - (S + kHeadroom);
    // Half of the spare memory goes to the cache. For a 4 GiB model on 8 GiB, 3.5 GiB is spare and
    // 1.75 GiB / 69,632 gives 26,985 tokens, which the cap then limits to 16,384.
    const std::uint64_t tokens = sub(spare / 2, c.sw8) / c.pt8;
    // Full offload is accepted only with room for 12,288 tokens, or for the whole cap when that is
    // smaller. The same 4 GiB model on 6 GiB has room for 11,565 tokens and goes on to the layouts
    // below.
    if (tokens >= std::min<std::uint64_t>(cap, 12'288))
      return plan_of(999, grid(std::min(tokens, cap)), 0, true, true, true);
  }

  // Saturates at zero, so a card smaller than the reserve has no usable memory rather than a
  // wrapped figure.
  const std::uint64_t usable = sub(vram, kGpuReserve);
  // A mixture-of-experts model on the GPU with the first layers' experts in main memory.
  if (model && model->expert_count && *model->expert_count != 0 && in.vram_mb >= 4096 &&
      std::any_of(model->expert_layer_bytes.begin(), model->expert_layer_bytes.end(),
                  [](std::uint64_t b) { return b > 0; })) {
    std::uint64_t experts = 0;
    for (std::uint64_t bytes : model->expert_layer_bytes) experts += bytes;
    // The cache is costed at the full cap because this layout does not shrink the context: it
    // moves more experts to main memory instead.
    const std::uint64_t kv = c.pt8 * cap + c.sw8;
    // Tests the smallest possible GPU share, with the experts of all layers moved out. If even
    // that does not fit, the layer split below is tried.
    if (sub(S, experts) + kv <= usable) {
      // The bytes that have to leave the GPU. Taking the larger of file size and expert total
      // keeps the sum sensible when the header claims more expert bytes than the file holds.
      const std::uint64_t overflow = sub(std::max(S, experts) + kv, usable);
      std::int32_t keep = static_cast<std::int32_t>(model->expert_layer_bytes.size());
      std::uint64_t sum = 0;
      for (std::size_t k = 0; k < model->expert_layer_bytes.size(); ++k) {
        // Finds the smallest number of leading layers whose experts cover the overflow. With 300
        // MiB per layer and 1,000 MiB to move, the sums run 300, 600, 900, 1,200, so keep is 4. An
        // overflow of zero still gives 1, and layers without experts count as well.
        sum += model->expert_layer_bytes[k];
        if (sum >= overflow) {
          keep = static_cast<std::int32_t>(k + 1);
          break;
        }
      }
      return plan_of(999, grid(cap), keep, true, true, true);
    }
  }

  // Part of the layers on the GPU.
  const std::uint64_t layers_total = model && model->block_count ? std::max<std::uint32_t>(*model->block_count, 1) : 35;
  // True only when a model is present, which is what allows the lines below to dereference it.
  // This architecture gets K at q8_0, V at f16 and flash attention off, so it must be costed with
  // the mixed sizes.
  const bool gpt_oss = model && model->architecture == "gpt-oss";
  const std::uint64_t per_token = gpt_oss ? c.ptmix : c.pt8;
  const std::uint64_t fixed = gpt_oss ? c.swmix : c.sw8;
  // An extra cost per context token, set aside before layers are counted. 64 heads give 262,144
  // bytes, the same as the figure for an unknown head count; at 16,384 tokens that is 4 GiB.
  const std::uint64_t scratch = gpt_oss ? (model->head_count ? std::uint64_t{*model->head_count} * 4096 : 262'144) : 0;
  const std::uint64_t room = sub(usable, scratch * cap);
  // One layer's share of the weights plus its share of a full-cap cache. An 8 GiB model of 32
  // layers at 69,632 bytes per token needs 256 + 34 = 290 MiB per layer.
  const std::uint64_t per_layer = std::max<std::uint64_t>(S / layers_total + (per_token * cap + fixed) / layers_total,
                                                          1);
  // In that example an 8 GiB card has 6,656 MiB usable, so 22 layers fit. At least one layer stays
  // off the GPU, which also keeps the divisor layers_total - layers below from being zero.
  const std::uint64_t layers = std::min(room / per_layer, layers_total - 1);
  // Fewer than a quarter of the layers, or fewer than four, sends the plan to the CPU: a model of
  // 32 layers needs 8. The minimum of four also rules out a division by zero where layers is the
  // divisor below.
  const std::uint64_t minimum = std::max<std::uint64_t>(4, layers_total / 4);
  if (in.vram_mb < 4096 || layers < minimum) return cpu_plan();
  if (gpt_oss) {
    // The layer count was already worked out for the full cap, so the context needs no second
    // calculation. The cap goes in without rounding to 1,024.
    return plan_of(static_cast<std::int32_t>(layers), static_cast<std::uint32_t>(cap), 0, true, false, false);
  }
  // What the weights leave free, scaled up because the GPU holds the cache of its own layers only.
  // With 22 of 32 layers, 1,024 MiB left over supports a whole cache of about 1,489 MiB.
  // Multiplying before dividing keeps the precision.
  const std::uint64_t kv_gpu = sub(usable, (S / layers_total) * layers) * layers_total / layers;
  const std::uint64_t t_gpu = sub(kv_gpu, c.sw8) / c.pt8;
  // The same reasoning for main memory, with a quarter of what is free and the layers that stay
  // there.
  const std::uint64_t kv_ram = in.free_ram_mb * 262'144 * layers_total / (layers_total - layers);
  const std::uint64_t t_ram = sub(kv_ram, c.sw8) / c.pt8;
  // Both sides must hold their part of the same context, so the tighter of the two decides, within
  // the cap.
  return plan_of(static_cast<std::int32_t>(layers), grid(std::min({t_gpu, t_ram, cap})), 0, true, true, true);
}

// Builds the plan for an engine that refused a quantized V cache without flash attention. It keeps
// the GPU layers and the K precision, moves V to f16, and shortens the context so that the cache
// stays near the memory of the old plan. It assumes that V was at q8_0 in that plan.
EngineLaunchPlan fallback_plan(const EngineLaunchPlan& plan, const std::optional<gguf::GgufInfo>& model) {
  const CacheSizes c = cache_sizes(model);
  const std::uint64_t allowance = model && model->head_count ? std::uint64_t{*model->head_count} * 1024 : 65'536;
  // The mixed size serves both ways round, since K and V are costed as equal halves: f16 with q8_0
  // takes as many bytes as q8_0 with f16.
  const std::uint64_t old_pt = plan.cache_k_q8 ? c.pt8 : c.ptmix;
  const std::uint64_t old_fixed = plan.cache_k_q8 ? c.sw8 : c.swmix;
  const std::uint64_t new_pt = std::max<std::uint64_t>((plan.cache_k_q8 ? c.ptmix : c.pt16) + allowance, 1);
  const std::uint64_t new_fixed = plan.cache_k_q8 ? c.swmix : c.sw16;
  // Old cache bytes divided by the new cost per token. With default sizes, 16,384 tokens at 69,632
  // bytes, divided by 100,352 + 65,536 = 165,888, give 6,877, which grid raises to 8,192.
  const std::uint64_t tokens = sub(old_pt * plan.ctx_size + old_fixed, new_fixed) / new_pt;
  EngineLaunchPlan fallback = plan;
  fallback.ubatch_size = 128;
  fallback.cache_v_q8 = false;
  fallback.flash_attn_auto = false;
  fallback.ctx_size = grid(std::min<std::uint64_t>(tokens, plan.ctx_size));
  return fallback;
}

// Returns a number of layers, not a yes or no: 0 for the CPU, 999 for the whole model, otherwise
// an estimate. It is a coarser figure than plan_launch gives, taken from sizes alone with 35
// layers assumed.
std::int32_t engine_uses_gpu(std::uint64_t vram_mb, std::uint64_t model_bytes) {
  if (cpu_fallback() && cuda_runtime_state() == CudaRuntimeState::Incomplete) return 0;
  const auto variant = read_variant(engine_dir());
  if (!variant || !variant_uses_gpu(*variant)) return 0;
  if (vram_mb == 0) return 0;
  const std::uint64_t model_mb = model_bytes >> 20;
  // A model under 1 MiB, or of unknown size, rounds to zero here and would otherwise be the
  // divisor below.
  if (model_mb == 0) return 0;
  if (vram_mb >= model_mb + 1536) return 999;
  // With 4,096 MiB of video memory and a model of 8,000 MiB: 2,560 / 8,000 * 35 = 11.2, so 11
  // layers. A result below four is returned as 0.
  const double layers = static_cast<double>(sub(vram_mb, 1536)) / static_cast<double>(model_mb) * 35.0;
  // Limited before the cast, because converting a double outside the range of the integer type is
  // undefined behaviour.
  const double capped = std::min(std::trunc(layers), static_cast<double>(std::numeric_limits<std::int32_t>::max()));
  const auto count = static_cast<std::int32_t>(capped);
  return count < 4 ? 0 : count;
}

// The API key is not among the arguments: launch_server hands it over in the environment, since a
// command line can be read by other users through /proc.
std::vector<std::string> build_engine_args(std::string_view model_path, std::uint16_t port,
                                           const EngineLaunchPlan& plan) {
  std::vector<std::string> args{"--model",
                                std::string(model_path),
                                "--port",
                                std::to_string(port),
                                "--ctx-size",
                                std::to_string(plan.ctx_size),
                                "--n-gpu-layers",
                                std::to_string(plan.n_gpu_layers),
                                "--cache-type-k",
                                plan.cache_k_q8 ? "q8_0" : "f16",
                                "--cache-type-v",
                                plan.cache_v_q8 ? "q8_0" : "f16",
                                "--flash-attn",
                                plan.flash_attn_auto ? "auto" : "off",
                                "--ctx-checkpoints",
                                "0"};
  if (plan.n_cpu_moe != 0) {
    args.push_back("--n-cpu-moe");
    args.push_back(std::to_string(plan.n_cpu_moe));
  }
  if (plan.ubatch_size) {
    args.push_back("--ubatch-size");
    args.push_back(std::to_string(*plan.ubatch_size));
  }
  // Must come before --chat-template-file, which launch_server may append: llama-server accepts
  // arbitrary template files only when --jinja precedes them.
  args.push_back("--jinja");
  return args;
}

// ---- ports and health ----

bool port_is_free(std::uint16_t port) {
  // Tests by binding and listening, then lets the port go again, so the answer holds only for that
  // moment. Another process can still take the port before the child does, which the readiness
  // wait detects through port_holders. A socket that cannot be created counts as not free.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 128) == 0;
  ::close(fd);
  return free;
}

PortHolders port_holders(pid_t pid, std::uint16_t port) {
  // The listening sockets' inodes from the process's own view of the network, then those of its
  // descriptors that name one of them.
  std::ifstream table(fmt::format("/proc/{}/net/tcp", pid));
  std::string line;
  std::getline(table, line);  // the heading
  const std::string local = fmt::format("0100007F:{:04X}", port);
  std::vector<std::string> inodes;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, address, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> address >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    // State 0A is a listening socket; connections on the same port have other states. The text
    // built here is the form in which a descriptor's link in /proc names its socket.
    if (address == local && state == "0A") inodes.push_back("socket:[" + inode + "]");
  }
  // Also the answer when nothing listens yet or the table could not be read, so Others does not
  // prove that another program is there.
  if (inodes.empty()) return PortHolders::Others;
  std::vector<std::string> own;
  std::error_code ec;
  for (fs::directory_iterator it(fmt::format("/proc/{}/fd", pid), ec), end; !ec && it != end; it.increment(ec)) {
    const auto target = fs::read_symlink(it->path(), ec);
    if (ec) {
      // A descriptor may be closed between the listing and this read. The error has to be cleared,
      // since the loop's condition tests the same variable and would end the scan early.
      ec.clear();
      continue;
    }
    // Duplicated descriptors point to one socket. Counting it twice would spoil the comparison of
    // totals below.
    if (std::find(inodes.begin(), inodes.end(), target.string()) != inodes.end() &&
        std::find(own.begin(), own.end(), target.string()) == own.end()) {
      own.push_back(target.string());
    }
  }
  if (own.empty()) return PortHolders::Others;
  // Two listeners of which the process holds one give Shared; Alone needs each listening socket
  // found to be among its own descriptors.
  return own.size() == inodes.size() ? PortHolders::Alone : PortHolders::Shared;
}

bool port_held_by(pid_t pid, std::uint16_t port) { return port_holders(pid, port) != PortHolders::Others; }

// A success shows that something on the port is ready, not that it is this child. Where that
// matters, callers check port_holders as well.
bool engine_healthy(const RunningEngine& engine) {
  auto reply = engine.http.send(engine_request(engine, "GET", "/health"));
  return reply && reply->success();
}

namespace {
std::atomic<std::uint16_t>& preferred_port_slot() {
  static std::atomic<std::uint16_t> port{kPreferredPort};
  return port;
}
}  // namespace

std::uint16_t preferred_port() { return preferred_port_slot().load(); }
// Read by chat_via_engine when it makes a new record; a record that already exists keeps its own
// port.
void set_preferred_port(std::uint16_t port) { preferred_port_slot() = port; }

ReadinessLimits readiness_limits() {
  std::lock_guard lock(limits_slot().mutex);
  return limits_slot().limits;
}

void set_readiness_limits(ReadinessLimits limits) {
  std::lock_guard lock(limits_slot().mutex);
  limits_slot().limits = limits;
}

// ---- the readiness wait ----

std::expected<void, std::string> wait_until_ready(std::chrono::steady_clock::time_point started, RunningEngine& engine,
                                                  const fs::path& log_path) {
  // Nothing is left to wait for; the starting mark is cleared so that the record does not look as
  // if it were still loading.
  if (!engine.child) {
    engine.set_starting_since(std::nullopt);
    return std::unexpected(std::string(kStoppedText));
  }
  // One copy serves the whole wait, so limits changed meanwhile apply from the next wait on.
  const ReadinessLimits limits = readiness_limits();
  std::error_code ec;
  const auto model_bytes = fs::file_size(engine.model_path, ec);
  // The time allowed grows with the model: a 4,000,000,000-byte file adds 800 times per_5mb to the
  // base. A file whose length cannot be read gets the base alone.
  const auto load = limits.base_load + limits.per_5mb * static_cast<std::int64_t>(ec ? 0 : model_bytes / 5'000'000);
  auto last_progress = std::chrono::steady_clock::now();
  std::optional<Sample> previous;
  enum class Outcome { Ready, Stopped, Exited, Shared, HardTimeout, SoftTimeout } outcome;
  platform::ExitStatus exit_status;
  std::chrono::steady_clock::duration elapsed{};
  while (true) {
    std::this_thread::sleep_for(limits.poll);
    // Tested before the exit status, so a child that ends after a stop was requested is reported
    // as stopped and not as a failed start.
    if (engine.stopping.load()) {
      outcome = Outcome::Stopped;
      break;
    }
    if (const auto status = engine.child->try_wait_status()) {
      exit_status = *status;
      outcome = Outcome::Exited;
      break;
    }
    // Healthy, and the port is the child's alone: no other process answers in its place. A process
    // that listens beside it (it bound the port between the free-port check and the child) would
    // take some of the requests, and refuse them for want of its own key or answer them itself.
    if (engine_healthy(engine)) {
      // With Others the loop goes on: the healthy answer came from elsewhere, and the child may
      // still be loading or about to exit.
      const PortHolders holders = port_holders(engine.child->pid(), engine.port.load());
      if (holders == PortHolders::Alone) {
        outcome = Outcome::Ready;
        break;
      }
      if (holders == PortHolders::Shared) {
        outcome = Outcome::Shared;
        break;
      }
    }
    const auto now = std::chrono::steady_clock::now();
    Sample sample = take_sample(engine.child->pid(), log_path);
    // The first sample has nothing to be compared with and counts as progress.
    if (!previous || sample != *previous) last_progress = now;
    previous = std::move(sample);
    // Measured from the launch, which can lie well before this call when start_llama_server
    // resumes a wait; the progress clock starts with the call.
    elapsed = now > started ? now - started : std::chrono::steady_clock::duration{};
    // Three times the allowance ends the wait even while the samples still move. The softer limit
    // below needs both the allowance used up and no movement for the stall time.
    if (elapsed >= 3 * load) {
      outcome = Outcome::HardTimeout;
      break;
    }
    if (elapsed >= load && now - last_progress >= limits.stall) {
      outcome = Outcome::SoftTimeout;
      break;
    }
  }
  engine.set_starting_since(std::nullopt);
  const auto end_child = [&] {
    // Waiting after the kill reaps the child, which would otherwise remain as a zombie, and
    // ensures that it has let go of its port and memory.
    if (engine.child->kill()) engine.child->wait_status();
    engine.child.reset();
  };
  switch (outcome) {
    case Outcome::Ready: app::notify_engine_state(); return {};
    case Outcome::Stopped: end_child(); return std::unexpected(std::string(kStoppedText));
    case Outcome::Shared:
      end_child();
      // Tells start_llama_server to try again on later ports; that loop takes the flag back.
      engine.port_shared.store(true);
      return std::unexpected(
          fmt::format("Another program listens on port {} of 127.0.0.1 beside the local AI engine, so the engine was "
                      "stopped there.",
                      engine.port.load()));
    case Outcome::HardTimeout:
    case Outcome::SoftTimeout: {
      end_child();
      const std::uint64_t minutes = whole_minutes_up(elapsed);
      const std::string first =
          outcome == Outcome::HardTimeout
              ? fmt::format("The local AI engine was still loading the model after {} minutes.", minutes)
              : fmt::format(
                    "The local AI engine had not finished loading the model after {} minutes, and showed no "
                    "sign of progress for the last {}.",
                    minutes, minutes_text(whole_minutes_up(limits.stall)));
      return std::unexpected(fmt::format(
          "{} This is usually a very large model loading from a slow disk — try again, and it should be much faster "
          "the second time. If it keeps happening, choose a smaller model in AI Settings. The engine's own account is "
          "in {}.",
          first, log_path.string()));
    }
    case Outcome::Exited: break;
  }
  engine.child.reset();
  const EngineLaunchPlan plan = engine.plan_in_force();
  // Only a plan with V at q8_0 can be replaced, and the replacement has V at f16, so this step
  // cannot repeat itself for the same record.
  if (plan.cache_v_q8) {
    if (const auto log = whole_log(log_path);
        log && (log->find("V cache quantization requires flash_attn") != std::string::npos ||
                log->find("quantized V cache was requested, but this requires Flash Attention") != std::string::npos)) {
      std::error_code ignored;
      // The next launch truncates the log, so the refusal is kept under another name. A failed
      // rename does not hold up the retry.
      fs::rename(log_path, log_path.parent_path() / kPreviousLogFile, ignored);
      auto info = gguf::read_model_info(engine.model_path);
      engine.set_launch_plan(
          fallback_plan(plan, info ? std::optional<gguf::GgufInfo>(std::move(*info)) : std::nullopt));
      // The error is still returned below; ensure_started sees this flag and starts once more with
      // the plan just stored.
      engine.retry_requested.store(true);
    }
  }
  return std::unexpected(fmt::format(
      "The local AI engine (llama-server) stopped while starting ({}). The reason it gave is recorded in {}. If it "
      "keeps happening, try a different model or engine in AI Settings.",
      exit_status.text(), log_path.string()));
}

// ---- the start ----

namespace {

// The start of a new server process on the first free port from `from` to `last` (the record's
// port itself when `from` is that port and it is free), through its readiness wait. The caller
// holds the record's child lock and has swept orphans.
std::expected<void, std::string> launch_server(RunningEngine& engine, std::uint32_t from, std::uint32_t last,
                                               const fs::path& log_path) {
  // The port in the record is tried only on the first call. With 9000 in the record, that call
  // tries 9000 and then 9001 to 9016; after a clash on 9003 the next call passes 9004 as `from`
  // and goes straight to the search.
  const std::uint16_t preferred = engine.port.load();
  std::optional<std::uint16_t> port;
  if (from == preferred && port_is_free(preferred)) {
    port = preferred;
  } else {
    for (std::uint32_t candidate = std::max<std::uint32_t>(from, std::uint32_t{preferred} + 1); candidate <= last;
         ++candidate) {
      if (port_is_free(static_cast<std::uint16_t>(candidate))) {
        port = static_cast<std::uint16_t>(candidate);
        break;
      }
    }
    if (!port) {
      return std::unexpected(
          fmt::format("Could not find a free port for the local inference engine (tried {}-{}). "
                      "Something on this machine is using an unusual number of ports.",
                      std::uint32_t{preferred} + 1, last));
    }
  }
  engine.port.store(*port);

  const std::string model = engine.model_path.string();
  if (!unicode::is_valid_utf8(model)) return std::unexpected(std::string("Invalid model path (non-UTF-8)"));
  std::error_code ec;
  if (!fs::exists(engine.model_path, ec) || ec) {
    return std::unexpected(fmt::format("Model file not found: {}. Download a model first.", model));
  }
  if (BusyGuard::taken()) return std::unexpected(std::string(kBusyText));
  const EngineLaunchPlan plan = engine.plan_in_force();
  // A plan without GPU layers does not need the NVIDIA runtime and passes even when it is
  // incomplete.
  if (plan.n_gpu_layers > 0 &&
      cuda_runtime_state_in(engine.engine_dir, engine.library_dirs) == CudaRuntimeState::Incomplete) {
    return std::unexpected(fmt::format(
        "The NVIDIA CUDA engine is missing its NVIDIA runtime files, so it cannot use the GPU. It was not started, "
        "rather than run on the CPU without saying so. To fix it, open AI Settings (Preferences > AI), select Local "
        "LLM, and click Repair under Inference Engine — this downloads only the missing runtime ({} MB).",
        kCudaRuntimeRepairMb));
  }
  // Only the engine this program installed is started; a copy elsewhere is reported, never run.
  const fs::path binary = engine.engine_dir / kEngineBinary;
  if (!fs::exists(binary, ec) || ec) {
    if (const auto elsewhere = platform::find_on_path(kEngineBinary)) {
      return std::unexpected(fmt::format(
          "llama-server was found at {}, but only the engine this app installs is started. Download it from the "
          "Local AI settings.",
          elsewhere->string()));
    }
    return std::unexpected(std::string("llama-server not found. Download it from the Local AI settings."));
  }

  fs::create_directories(engine.engine_dir, ec);
  if (ec) return std::unexpected(fmt::format("Failed to create {}: {}", engine.engine_dir.string(), os_error_text(ec)));
  // Truncated for each launch, so the search for the flash attention message reads this run's
  // output alone.
  const int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (log < 0) return std::unexpected(fmt::format("Failed to create {}: {}", log_path.string(), system_text(errno)));
  // A duplicate shares the file offset with the original, so stdout and stderr append after each
  // other instead of overwriting.
  const int log_copy = ::fcntl(log, F_DUPFD_CLOEXEC, 0);
  if (log_copy < 0) {
    // Saved first, because close may change errno.
    const int error = errno;
    ::close(log);
    return std::unexpected(fmt::format("Failed to open engine diagnostic log: {}", system_text(error)));
  }
  struct Closer {
    int a, b;
    ~Closer() {
      ::close(a);
      ::close(b);
    }
  } closer{log, log_copy};

  std::vector<std::string> args = build_engine_args(model, *port, plan);
  // The template is an optional extra: if the header cannot be read, no template is picked, or the
  // file cannot be written, the engine starts without the argument.
  if (auto info = gguf::read_model_info(engine.model_path)) {
    if (const auto text = chat_templates::pick_tool_template(*info)) {
      if (auto written = chat_templates::write_chat_template(engine.engine_dir / "chat-templates", *text)) {
        args.push_back("--chat-template-file");
        args.push_back(written->string());
      }
    }
  }

  std::string key = random_key();
  // Each launch has a new key, published together with the port it belongs to. This must come
  // before the environment is built, which reads the key back from the record.
  engine.publish_address(*port, platform::SecretString(key));
  platform::wipe(key);
  platform::LaunchOptions options;
  options.stdout_fd = log;
  options.stderr_fd = log_copy;
  options.die_with_parent = true;
  // The engine's own folder stands first, so its libraries win over those of the same name in an
  // inherited path.
  std::string libraries = engine.engine_dir.string();
  // An empty value is skipped because the loader reads an empty entry in this list as the current
  // directory.
  if (const char* existing = std::getenv("LD_LIBRARY_PATH"); existing && *existing)
    libraries += ":" + std::string(existing);
  options.environment = {{"LLAMA_API_KEY", std::string(engine.address()->api_key.view())},
                         {std::string(process_guard::kOwnerVariable), process_guard::owner_mark()},
                         {"LD_LIBRARY_PATH", libraries}};
  auto child = platform::launch_process(binary.string(), args, options);
  // Wipes the first entry, so LLAMA_API_KEY has to stay at the front of the list above.
  platform::wipe(options.environment.front().second);
  if (!child) {
    std::string reason = child.error();
    // Removes the launcher's own opening words when present, so that the message does not announce
    // the failure twice.
    const std::string prefix = fmt::format("Could not start {}: ", binary.string());
    if (reason.starts_with(prefix)) reason.erase(0, prefix.size());
    return std::unexpected(fmt::format("Failed to start llama-server: {}", reason));
  }
  engine.child = std::move(*child);
  const auto now = std::chrono::steady_clock::now();
  // Set before the notification, so that listeners find the record already marked as starting. The
  // same moment is the start of the wait.
  engine.set_starting_since(now);
  app::notify_engine_state();
  return wait_until_ready(now, engine, log_path);
}

}  // namespace

// Holds the child lock through the whole start, the readiness wait included. A second caller
// therefore waits, and then finds the running server instead of launching another.
std::expected<void, std::string> start_llama_server(RunningEngine& engine) {
  auto guard = engine.child_lock.lock();
  if (engine.stopping.load()) return std::unexpected(std::string(kStoppedText));
  const fs::path log_path = engine.engine_dir / kLogFile;
  // Clears what an earlier attempt may have left, so that the loop below reacts only to this one.
  engine.port_shared.store(false);
  const std::uint16_t first = engine.port.load();
  // The record's port and up to 16 after it, cut at 65,535. The sum is made in 32 bits because it
  // would wrap in 16.
  const std::uint32_t last = std::min<std::uint32_t>(std::uint32_t{first} + 16, 65535);
  std::expected<void, std::string> outcome;
  bool launch = true;
  if (engine.child) {
    if (engine.child->try_wait_status()) {
      engine.child.reset();
    } else {
      const bool healthy = engine_healthy(engine);
      const auto since = engine.starting_since();
      // Healthy with no starting mark means that an earlier wait completed, so there is nothing to
      // do.
      if (healthy && !since) return {};
      if (healthy && port_holders(engine.child->pid(), first) == PortHolders::Alone) {
        engine.set_starting_since(std::nullopt);
        app::notify_engine_state();
        return {};
      }
      if (since) {
        // The child is still loading: the wait resumes with the original start time, so repeated
        // calls do not extend its allowance.
        outcome = wait_until_ready(*since, engine, log_path);
        launch = false;
      } else {
        // Running but neither healthy nor loading: the process is ended and a new one is launched
        // below.
        if (engine.child->kill()) engine.child->wait_status();
        engine.child.reset();
      }
    }
  }
  if (launch) {
    try {
      // Done before a port is looked for, since an engine left over from an earlier run could
      // still hold one.
      platform::Runtime::get().run_blocking([dir = engine.engine_dir] { process_guard::sweep_orphans(dir); });
    } catch (...) {
      // the start does not depend on the sweep
    }
    outcome = launch_server(engine, first, last, log_path);
  }
  // Another process listened beside the server: once more on the ports after that one.
  while (!outcome && engine.port_shared.exchange(false)) {
    if (engine.stopping.load()) return std::unexpected(std::string(kStoppedText));
    // One past the port that clashed, so each round starts higher; once the range is used up,
    // launch_server fails without setting the flag and the loop ends.
    const std::uint32_t after = std::uint32_t{engine.port.load()} + 1;
    // Restored so that launch_server names the same range in its error, and so that a failed
    // search leaves the record with its first port.
    engine.port.store(first);
    outcome = launch_server(engine, after, last, log_path);
  }
  return outcome;
}

std::expected<void, std::string> ensure_started(RunningEngine& engine) {
  auto outcome = start_llama_server(engine);
  // Taking the flag back while testing it limits this to a single retry; the second outcome
  // stands, whatever it is.
  if (!outcome && engine.retry_requested.exchange(false)) outcome = start_llama_server(engine);
  // A requested stop is returned to the caller but not recorded as the engine's last error.
  const bool stopped = !outcome && outcome.error() == kStoppedText;
  if (outcome) {
    engine.set_last_error(std::nullopt);
  } else if (!stopped) {
    engine.set_last_error(outcome.error());
    app::notify_engine_state();
  }
  return outcome;
}

// Chooses or replaces the shared record under the state lock, then starts it after releasing the
// lock, so that a long model load does not block others who need the engine state.
std::expected<void, std::string> chat_via_engine(const fs::path& model_path, std::int32_t requested_gpu_layers) {
  // A file cut short or named like a model is never handed to the engine.
  if (auto usable = model_manager::check_model_file(model_path, model_manager::model_catalogue()); !usable) {
    return std::unexpected(std::move(usable.error()));
  }
  std::shared_ptr<RunningEngine> fresh;
  {
    auto guard = engine_state_lock();
    const auto variant = read_variant(engine_dir());
    auto& published = engine_state().running;
    // Compares the requested layers, not the planned ones, which may differ. A match returns at
    // once, without testing the process behind the record.
    if (published && published->model_path.lexically_normal() == model_path.lexically_normal() &&
        published->requested_gpu_layers == requested_gpu_layers && published->variant == variant) {
      return {};
    }
    // Comes before the machine is probed, as the old engine's memory would otherwise reduce the
    // available RAM that the new plan is based on.
    if (published) stop_server(*published);

    PlanInputs inputs;
    inputs.requested_gpu_layers = requested_gpu_layers;
    if (auto info = gguf::read_model_info(model_path)) inputs.model = std::move(*info);
    std::error_code ec;
    const auto size = fs::file_size(model_path, ec);
    // A size of 0 makes plan_launch choose the CPU.
    inputs.model_bytes = ec ? 0 : size;
    const auto machine = system::probe_gpus();
    inputs.free_ram_mb = machine.available_ram_mb;
    inputs.vram_mb = machine.largest_vram_mb();
    const EngineLaunchPlan plan = plan_launch(inputs);

    fresh = std::make_shared<RunningEngine>();
    fresh->model_path = model_path;
    fresh->engine_dir = engine_dir();
    fresh->library_dirs = library_search_dirs();
    fresh->variant = variant;
    fresh->http = engine_client();
    fresh->profile.allow_system_role = inputs.model && chat_templates::merges_system_prompt(*inputs.model);
    fresh->profile.low_temperature = fresh->profile.allow_system_role;
    fresh->n_gpu_layers = plan.n_gpu_layers;
    fresh->ctx_size = plan.ctx_size;
    fresh->requested_gpu_layers = requested_gpu_layers;
    fresh->port = preferred_port();
    fresh->set_launch_plan(plan);
    // Published once its fields are filled in. The local shared pointer keeps the record alive
    // through the start below, even if another request replaces it meanwhile.
    published = fresh;
  }
  return ensure_started(*fresh);
}

}  // namespace morvantix::ai::llama_server
