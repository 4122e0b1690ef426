// The pinned release of the engine as its publisher lists it: the release API's list of files
// (name, length, SHA-256), the Linux builds picked from that list by the names the project gives
// its archives, and the digests this program pins, which win over the stated ones.

#include <algorithm>
#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "app/ai/engine/download.hpp"
#include "app/ai/engine/llama_server.hpp"
#include "app/platform/http_client.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::llama_server {

namespace {

constexpr std::string_view kDefaultReleaseOrigin = "https://github.com";
constexpr std::string_view kDefaultApiOrigin = "https://api.github.com";
constexpr std::string_view kReleasePath = "/ggml-org/llama.cpp/releases/download/";
constexpr std::string_view kReleaseApiPath = "/repos/ggml-org/llama.cpp/releases/tags/";
constexpr std::string_view kArchiveEndings[] = {".tar.gz", ".zip"};  // in order of preference
constexpr std::string_view kCudaBuildPrefix = "-bin-ubuntu-cuda-";   // after "llama-{tag}", before "{version}-x64"
constexpr std::string_view kCudaRuntimePrefix = "cudart-llama-bin-ubuntu-cuda-";

// The builds this program installs, under the names the pinned release gives its Linux archives.
// Their sizes are the program's own figures: the release's list states each archive's length, and
// whenever that list can be read its lengths are the ones offered and counted.
struct BuildVariant {
  std::string_view id;
  std::string_view name;
  std::string_view description;
  std::string_view stem_suffix;  // after "llama-{tag}"; empty for the CUDA build, whose name carries its version
  std::uint64_t size_mb;
  std::string_view gpu_support;
};
constexpr BuildVariant kVariants[] = {
    {"linux-cpu", "CPU Only", "Works on any Linux PC. Slower but compatible.", "-bin-ubuntu-x64", 32, "none"},
    {"linux-vulkan", "Vulkan GPU", "Universal GPU acceleration. Works with NVIDIA, AMD, and Intel GPUs.",
     "-bin-ubuntu-vulkan-x64", 48, "vulkan"},
    {"linux-cuda", "NVIDIA CUDA", "Best performance on NVIDIA GPUs. Requires NVIDIA drivers.", "", 584, "cuda"},
};
constexpr std::string_view kUnlistedCudaStem = "-bin-ubuntu-cuda-12.4-x64";

// No build of the pinned release has a digest pinned in this version: the publisher's stated
// digests decide.
struct DigestTable {
  std::mutex mutex;
  std::vector<PinnedDigest> digests;
};
DigestTable& digest_table() {
  static DigestTable* table = new DigestTable();
  return *table;
}

// The release's list of files as last read, kept for an hour: opening the settings a few times
// does not spend the release API's hourly limit of anonymous requests.
constexpr auto kReleaseListKept = std::chrono::hours(1);
struct ReleaseListCache {
  std::mutex mutex;
  std::string url;
  std::optional<std::vector<ReleaseAsset>> assets;
  std::chrono::steady_clock::time_point read_at;
};
ReleaseListCache& release_list_cache() {
  static ReleaseListCache* cache = new ReleaseListCache();
  return *cache;
}

std::string release_folder(std::string_view origin) {
  return fmt::format("{}{}{}", origin, kReleasePath, kEngineReleaseTag);
}
std::string download_folder() { return release_folder(release_origin().value_or(std::string(kDefaultReleaseOrigin))); }

std::string stem(std::string_view suffix) { return fmt::format("llama-{}{}", kEngineReleaseTag, suffix); }

// The CUDA version in a name of the form `prefix` + "{digits and dots}" + `tail`, or none.
std::optional<std::string_view> cuda_version_in(std::string_view name, std::string_view prefix, std::string_view tail) {
  if (!name.starts_with(prefix) || !name.ends_with(tail) || name.size() <= prefix.size() + tail.size())
    return std::nullopt;
  const std::string_view version = name.substr(prefix.size(), name.size() - prefix.size() - tail.size());
  if (version.find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
  return version;
}

const ReleaseAsset* find_asset(const std::vector<ReleaseAsset>& assets, std::string_view name) {
  const auto found = std::find_if(assets.begin(), assets.end(), [&](const ReleaseAsset& a) { return a.name == name; });
  return found == assets.end() ? nullptr : &*found;
}

// The listed archive of a build whose name is `archive_stem` and an archive ending.
const ReleaseAsset* listed_archive(const std::vector<ReleaseAsset>& assets, std::string_view archive_stem) {
  for (std::string_view ending : kArchiveEndings) {
    if (const auto* asset = find_asset(assets, fmt::format("{}{}", archive_stem, ending))) return asset;
  }
  return nullptr;
}

// The listed CUDA build that has its runtime archive listed beside it: the build, the runtime.
std::optional<std::pair<const ReleaseAsset*, std::string>> listed_cuda(const std::vector<ReleaseAsset>& assets) {
  const std::string prefix = stem(kCudaBuildPrefix);
  for (std::string_view ending : kArchiveEndings) {
    for (const auto& asset : assets) {
      const auto version = cuda_version_in(asset.name, prefix, fmt::format("-x64{}", ending));
      if (!version) continue;
      const std::string runtime = fmt::format("{}{}-x64.zip", kCudaRuntimePrefix, *version);
      if (find_asset(assets, runtime)) return std::pair{&asset, runtime};
    }
  }
  return std::nullopt;
}

EngineVariant variant_record(const BuildVariant& variant, std::string_view archive, std::uint64_t size_mb) {
  return {std::string(variant.id),
          std::string(variant.name),
          std::string(variant.description),
          fmt::format("{}/{}", download_folder(), archive),
          size_mb,
          std::string(variant.gpu_support)};
}

std::string listing_text(std::string_view detail) {
  return fmt::format(
      "Could not read the list of files of llama.cpp release {} ({}), so nothing was downloaded: every engine archive "
      "is checked against the length and SHA-256 digest that list states. Check your internet connection, proxy or "
      "firewall, and MORVANTIX_ENGINE_RELEASES_API_URL if it is set, then try again; or use Ollama. {}",
      kEngineReleaseTag, detail, kUnchanged);
}

}  // namespace

std::expected<std::string, std::string> release_origin() {
  return platform::service_origin("MORVANTIX_ENGINE_DOWNLOAD_URL", kDefaultReleaseOrigin);
}

std::expected<std::string, std::string> release_api_origin() {
  return platform::service_origin("MORVANTIX_ENGINE_RELEASES_API_URL", kDefaultApiOrigin);
}

std::vector<EngineVariant> engine_variants(bool include_cuda) {
  std::vector<EngineVariant> variants;
  for (const auto& variant : kVariants) {
    const bool cuda = variant.stem_suffix.empty();
    if (cuda && !include_cuda) continue;
    variants.push_back(variant_record(
        variant, fmt::format("{}.tar.gz", stem(cuda ? kUnlistedCudaStem : variant.stem_suffix)), variant.size_mb));
  }
  return variants;
}

std::vector<EngineVariant> listed_variants(const std::vector<ReleaseAsset>& assets, bool include_cuda) {
  std::vector<EngineVariant> variants;
  for (const auto& variant : kVariants) {
    if (variant.stem_suffix.empty()) {
      if (!include_cuda) continue;
      if (const auto cuda = listed_cuda(assets)) {
        variants.push_back(variant_record(variant, cuda->first->name, whole_megabytes(cuda->first->size)));
      }
      continue;
    }
    // A build the list lacks is still shown under its usual name, so that its installation can say so.
    if (const auto* asset = listed_archive(assets, stem(variant.stem_suffix))) {
      variants.push_back(variant_record(variant, asset->name, whole_megabytes(asset->size)));
    } else {
      variants.push_back(variant_record(variant, fmt::format("{}.tar.gz", stem(variant.stem_suffix)), variant.size_mb));
    }
  }
  return variants;
}

std::uint64_t whole_megabytes(std::uint64_t bytes) { return (bytes + (std::uint64_t{1} << 20) - 1) >> 20; }

std::vector<EngineVariant> offered_variants(bool include_cuda) {
  // A list that cannot be read now still leaves the builds to choose from; installing one reads
  // the list again and says why when it still cannot.
  auto assets = release_assets();
  return assets ? listed_variants(*assets, include_cuda) : engine_variants(false);
}

json::OrderedJson variants_json(const std::vector<EngineVariant>& variants) {
  json::OrderedJson out = json::OrderedJson::array();
  for (const auto& variant : variants) {
    json::OrderedJson entry;
    entry["id"] = variant.id;
    entry["name"] = variant.name;
    entry["description"] = variant.description;
    entry["download_url"] = variant.download_url;
    entry["size_mb"] = variant.size_mb;
    entry["gpu_support"] = variant.gpu_support;
    out.push_back(std::move(entry));
  }
  return out;
}

// ---- the release's list of files ----

std::expected<std::vector<ReleaseAsset>, std::string> read_release_assets(const json::Json& release) {
  if (!release.is_object() || !release.contains("assets") || !release["assets"].is_array()) {
    return std::unexpected(std::string("the answer holds no list of assets"));
  }
  std::vector<ReleaseAsset> assets;
  for (const auto& item : release["assets"]) {
    if (!item.is_object() || !item.contains("name") || !item["name"].is_string()) continue;
    ReleaseAsset asset;
    asset.name = item["name"].get<std::string>();
    if (item.contains("size") && item["size"].is_number_unsigned()) asset.size = item["size"].get<std::uint64_t>();
    if (item.contains("digest") && item["digest"].is_string()) asset.digest = item["digest"].get<std::string>();
    assets.push_back(std::move(asset));
  }
  return assets;
}

std::expected<std::vector<ReleaseAsset>, std::string> release_assets() {
  auto origin = release_api_origin();
  if (!origin) return std::unexpected(fmt::format("{} {}", origin.error(), kUnchanged));
  const std::string url = fmt::format("{}{}{}", *origin, kReleaseApiPath, kEngineReleaseTag);
  auto& cache = release_list_cache();
  {
    std::lock_guard lock(cache.mutex);
    if (cache.assets && cache.url == url && std::chrono::steady_clock::now() - cache.read_at < kReleaseListKept) {
      return *cache.assets;
    }
  }
  auto release = download::fetch_metadata(url);
  if (!release) {
    const auto& failure = release.error();
    if (failure.rate_limited) {
      const std::string when = failure.rate_limit_reset
                                   ? fmt::format("It resets at {}; try again then",
                                                 download::reset_time_text(
                                                     *failure.rate_limit_reset,
                                                     std::chrono::duration_cast<std::chrono::seconds>(
                                                         std::chrono::system_clock::now().time_since_epoch())
                                                         .count()))
                                   : std::string("It resets within the hour; try again then");
      return std::unexpected(fmt::format(
          "GitHub's limit of 60 requests an hour without an account is used up for this network address, so the "
          "list of files of llama.cpp release {} could not be read and nothing was downloaded ({} answered HTTP {}). "
          "{}, or use Ollama. {}",
          kEngineReleaseTag, url, platform::status_line(failure.status), when, kUnchanged));
    }
    return std::unexpected(listing_text(failure.text));
  }
  auto assets = read_release_assets(*release);
  if (!assets) return std::unexpected(listing_text(assets.error()));
  std::lock_guard lock(cache.mutex);
  cache.url = url;
  cache.assets = *assets;
  cache.read_at = std::chrono::steady_clock::now();
  return assets;
}

void forget_release_list() {
  auto& cache = release_list_cache();
  std::lock_guard lock(cache.mutex);
  cache.assets.reset();
}

std::expected<VerifiedFile, std::string> verified_file(const std::vector<ReleaseAsset>& assets, std::string_view name) {
  const ReleaseAsset* asset = find_asset(assets, name);
  if (!asset) {
    return std::unexpected(fmt::format(
        "llama.cpp release {} does not list {}, so it was not downloaded. Choose another build in the Local AI "
        "settings, or use Ollama. {}",
        kEngineReleaseTag, name, kUnchanged));
  }
  VerifiedFile file{fmt::format("{}/{}", download_folder(), name), std::string(name), asset->size, {}};
  if (asset->size == 0) {
    return std::unexpected(fmt::format(
        "llama.cpp release {} states no length for {}, so it cannot be checked and was not downloaded. Try again "
        "later, or use Ollama. {}",
        kEngineReleaseTag, name, kUnchanged));
  }
  if (auto pinned = pinned_digest(name)) {
    file.sha256 = *pinned;
    return file;
  }
  constexpr std::string_view kScheme = "sha256:";
  const std::string_view stated(asset->digest);
  const auto digits = stated.starts_with(kScheme) ? download::sha256_digits(stated.substr(kScheme.size()))
                                                  : std::nullopt;
  if (!digits) {
    return std::unexpected(fmt::format(
        "llama.cpp release {} states no SHA-256 digest for {} (it gives \"{}\"), so it cannot be checked and was not "
        "downloaded. Try again later, or use Ollama. {}",
        kEngineReleaseTag, name, unicode::escape_for_log(stated), kUnchanged));
  }
  file.sha256 = *digits;
  return file;
}

std::optional<std::string> cuda_runtime_asset(const std::vector<ReleaseAsset>& assets) {
  const auto cuda = listed_cuda(assets);
  return cuda ? std::optional<std::string>(cuda->second) : std::nullopt;
}

std::optional<std::string> pinned_digest(std::string_view archive_name) {
  auto& table = digest_table();
  std::lock_guard lock(table.mutex);
  for (const auto& pinned : table.digests) {
    if (pinned.archive == archive_name) return pinned.sha256;
  }
  return std::nullopt;
}

void pin_archive_digests(std::vector<PinnedDigest> digests) {
  auto& table = digest_table();
  std::lock_guard lock(table.mutex);
  table.digests = std::move(digests);
}

}  // namespace morvantix::ai::llama_server
