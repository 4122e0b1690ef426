#pragma once
// The machine as the local engine sees it: processor count, memory, at most one graphics card
// (from nvidia-smi, else from vulkaninfo) and the size class of models it should run. The tools
// are found in the absolute folders of PATH only, run without a shell and with a time limit, and
// read from their text output.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/common/json_reader.hpp"

namespace morvantix::ai::system {

enum class GpuVendor : std::uint8_t { Nvidia, Amd, Intel, Apple, Unknown };
std::string_view json_name(GpuVendor vendor);  // "nvidia", "amd", "intel", "apple", "unknown"

enum class ModelTier : std::uint8_t { Tiny, Small, Medium, Large };
std::string_view json_name(ModelTier tier);  // "tiny", "small", "medium", "large"

struct GpuInfo {
  std::string name;
  GpuVendor vendor = GpuVendor::Unknown;
  std::uint64_t vram_mb = 0;  // 0: not known
  std::vector<std::string> compute_api;
  bool vram_known = false;
};

struct SystemInfo {
  std::uint32_t cpu_cores = 1;
  std::uint64_t total_ram_mb = 0;
  std::uint64_t available_ram_mb = 0;
  std::vector<GpuInfo> gpus;  // none or one
  ModelTier recommended_tier = ModelTier::Tiny;
  std::string os = "linux";
  std::string arch;

  std::uint64_t largest_vram_mb() const;
  bool has_vendor(GpuVendor vendor) const;
};

json::OrderedJson gpu_json(const GpuInfo& gpu);
json::OrderedJson system_info_json(const SystemInfo& info);

// A fresh probe (nvidia-smi within 8 s; the Vulkan result is computed once per process).
SystemInfo probe_gpus();

// The tier for the largest video memory and the total memory, both in MiB.
ModelTier recommended_tier(std::uint64_t largest_vram_mb, std::uint64_t total_ram_mb);

// Runs `program` (a path) with `arguments`, standard output read to its end, standard input and
// error on /dev/null; the exit code and the output, or none when it could not start, was ended
// by a signal or ran past `limit` (it is then killed).
std::optional<std::pair<int, std::string>> run_with_timeout(const std::string& program,
                                                            const std::vector<std::string>& arguments,
                                                            std::chrono::seconds limit);

// The first card of `nvidia-smi --query-gpu=name,memory.total --format=csv,noheader,nounits`.
std::optional<GpuInfo> parse_nvidia_smi(std::string_view output);

struct VulkanDevice {
  std::string device_name;
  std::string vendor_id;
  std::string device_type;
  std::uint64_t device_local_mb = 0;
};
std::vector<VulkanDevice> parse_vulkaninfo(std::string_view output);
std::optional<GpuInfo> pick_vulkan_gpu(const std::vector<VulkanDevice>& devices);

// The Vulkan card, from the first call's run of vulkaninfo (then "--summary"); kept for the
// process. `forget_vulkan_probe` makes the next call run the tools again.
std::optional<GpuInfo> probe_vulkan_gpu();
void forget_vulkan_probe();

}  // namespace morvantix::ai::system
