#include "app/platform/updater.hpp"

#include <fmt/format.h>

#include <mutex>

#include "app/platform/minisign.hpp"
#include "core/common/numbers.hpp"

namespace morvantix::platform {

namespace {

std::mutex fetcher_mutex;
UpdateFetcher installed_fetcher;

UpdateFetcher current_fetcher() {
  std::lock_guard lock(fetcher_mutex);
  return installed_fetcher;
}

constexpr const char* kPlatformKey = "linux-x86_64";

std::vector<std::uint64_t> version_numbers(std::string_view version, std::string_view& pre) {
  std::vector<std::uint64_t> out;
  const auto dash = version.find('-');
  pre = dash == std::string_view::npos ? std::string_view() : version.substr(dash + 1);
  version = version.substr(0, dash);
  while (true) {
    const auto dot = version.find('.');
    out.push_back(numbers::parse_u64(version.substr(0, dot)).value_or(0));
    if (dot == std::string_view::npos) break;
    version.remove_prefix(dot + 1);
  }
  out.resize(3, 0);
  return out;
}

}  // namespace

void set_update_fetcher(UpdateFetcher fetcher) {
  std::lock_guard lock(fetcher_mutex);
  installed_fetcher = std::move(fetcher);
}

bool is_newer_version(std::string_view candidate, std::string_view current) {
  std::string_view cand_pre, cur_pre;
  const auto a = version_numbers(candidate, cand_pre);
  const auto b = version_numbers(current, cur_pre);
  if (a != b) return a > b;
  // Equal numbers: a release is newer than a pre-release of it.
  if (cand_pre.empty() != cur_pre.empty()) return cand_pre.empty();
  return cand_pre > cur_pre;
}

std::expected<std::optional<UpdateInfo>, std::string> check_for_update(const UpdaterConfig& config,
                                                                      const std::string& current_version) {
  if (config.endpoints.empty()) return std::unexpected(std::string("No update source is configured for this build."));
  const UpdateFetcher fetch = current_fetcher();
  std::string last_error;
  for (const auto& endpoint : config.endpoints) {
    if (!fetch) {
      last_error = fmt::format("Could not reach the update server at {}.", endpoint);
      continue;
    }
    auto text = fetch(endpoint);
    if (!text) {
      last_error = fmt::format("Could not reach the update server at {}: {}", endpoint, text.error());
      continue;
    }
    auto manifest = json::parse_strict(*text);
    if (!manifest || !manifest->is_object() || !(*manifest)["version"].is_string()) {
      last_error = fmt::format("The update server at {} did not answer with a valid release manifest.", endpoint);
      continue;
    }
    UpdateInfo info;
    info.current_version = current_version;
    info.raw = *manifest;
    info.version = (*manifest)["version"].get<std::string>();
    if (info.version.starts_with('v')) info.version.erase(0, 1);
    if (!is_newer_version(info.version, current_version)) return std::optional<UpdateInfo>();
    info.body = manifest->value("notes", "");
    info.date = manifest->value("pub_date", "");
    const auto platforms = manifest->value("platforms", json::Json::object());
    const auto entry = platforms.value(kPlatformKey, json::Json::object());
    if (!entry.is_object() || !entry.value("url", json::Json()).is_string() ||
        !entry.value("signature", json::Json()).is_string()) {
      return std::unexpected(fmt::format("The release manifest has no package for {}.", kPlatformKey));
    }
    info.url = entry["url"].get<std::string>();
    info.signature = entry["signature"].get<std::string>();
    return std::optional<UpdateInfo>(std::move(info));
  }
  return std::unexpected(last_error);
}

std::expected<std::vector<std::uint8_t>, std::string> download_update(
    const UpdaterConfig& config, const UpdateInfo& update, const std::function<void(std::size_t)>& on_length,
    const std::function<void(std::size_t)>& on_chunk) {
  const UpdateFetcher fetch = current_fetcher();
  if (!fetch) return std::unexpected(fmt::format("Could not download the update from {}.", update.url));
  auto body = fetch(update.url);
  if (!body) return std::unexpected(fmt::format("Could not download the update from {}: {}", update.url, body.error()));
  on_length(body->size());
  on_chunk(body->size());
  std::vector<std::uint8_t> bytes(body->begin(), body->end());
  if (auto verified = verify_minisign(config.public_key, update.signature, bytes); !verified) {
    return std::unexpected("The downloaded update was refused: " + verified.error());
  }
  return bytes;
}

}  // namespace morvantix::platform
