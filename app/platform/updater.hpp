#pragma once
// The self-updater: reads the release manifest from the configured endpoint, downloads the
// package for this system and accepts it only with a valid signature for the configured key,
// and installs it by swapping the program's folder for the package's contents in one step.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/platform/app_context.hpp"
#include "core/common/json_reader.hpp"

namespace morvantix::platform {

struct UpdateInfo {
  std::string current_version;
  std::string version;
  std::string date;
  std::string body;
  std::string url;
  std::string signature;
  json::Json raw;
};

// The largest release manifest and package accepted.
inline constexpr std::uint64_t kMaxManifestBytes = 1ull << 20;
inline constexpr std::uint64_t kMaxPackageBytes = 512ull << 20;

// An update newer than `current_version`, none when the newest release is not newer.
std::expected<std::optional<UpdateInfo>, std::string> check_for_update(const UpdaterConfig& config,
                                                                       const std::string& current_version);

// Downloads the package and verifies its signature, that the signature's trusted comment names
// the version the manifest offers, and that this version is newer than the running one;
// `on_length` gets the announced length once
// (0 when the server sends none), then `on_chunk` each piece's length.
std::expected<std::vector<std::uint8_t>, std::string> download_update(const UpdaterConfig& config,
                                                                      const UpdateInfo& update,
                                                                      const std::function<void(std::size_t)>& on_length,
                                                                      const std::function<void(std::size_t)>& on_chunk);

// Replaces `program_folder` with the contents of the verified package (a tar.gz of the folder,
// the program "morvantix-fcs" at its top) in one exchange, keeping the old folder until the new
// one is in place. A folder that cannot be written is left alone and the package is saved in
// `save_folder` instead; the failure says where.
std::expected<void, std::string> install_update(std::span<const std::uint8_t> package, const std::string& version,
                                                const std::filesystem::path& program_folder,
                                                const std::filesystem::path& save_folder);

// Semantic versions ("v" prefix and build metadata ignored); true when `candidate` is newer.
bool is_newer_version(std::string_view candidate, std::string_view current);

// A plain version text: MAJOR.MINOR.PATCH of digits, then optionally "-" and a pre-release and
// "+" and build metadata of letters, digits, dots and hyphens; at most 64 characters. A manifest
// offering anything else is refused (the version ends up in file names).
bool is_plain_version(std::string_view text);

// Whether a package's signed trusted comment names `version`: a "version:{version}" field, or a
// "file:" field whose name holds the version as a whole (not followed by more digits or a
// pre-release), such as "Morvantix FCS_1.2.0_amd64.tar.gz". Fields are separated by tabs.
bool signed_comment_names_version(std::string_view comment, std::string_view version);

}  // namespace morvantix::platform
