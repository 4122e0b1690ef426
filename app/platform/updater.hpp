#pragma once
// The self-updater: reads the release manifest from the configured endpoints, downloads the
// package for this system and accepts it only with a valid signature for the configured key.
// Fetching goes through a fetcher that the network layer installs; without one (or without any
// endpoint) every check fails as an unreachable update source.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/app_context.hpp"
#include "core/common/json_reader.hpp"

namespace morvantix::platform {

// Fetches the body of `url`; the failure text says why it could not be read.
using UpdateFetcher = std::function<std::expected<std::string, std::string>(const std::string& url)>;
void set_update_fetcher(UpdateFetcher fetcher);

struct UpdateInfo {
  std::string current_version;
  std::string version;
  std::string date;
  std::string body;
  std::string url;
  std::string signature;
  json::Json raw;
};

// An update newer than `current_version`, none when the newest release is not newer.
std::expected<std::optional<UpdateInfo>, std::string> check_for_update(const UpdaterConfig& config,
                                                                      const std::string& current_version);

// Downloads the package and verifies its signature; `on_progress` gets the content length once,
// then each chunk's length.
std::expected<std::vector<std::uint8_t>, std::string> download_update(
    const UpdaterConfig& config, const UpdateInfo& update, const std::function<void(std::size_t)>& on_length,
    const std::function<void(std::size_t)>& on_chunk);

// "a.b.c" (with an optional "-pre" part) compared numerically; true when `candidate` is newer.
bool is_newer_version(std::string_view candidate, std::string_view current);

}  // namespace morvantix::platform
