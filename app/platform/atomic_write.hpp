#pragma once
// The one way the program replaces a file: write a temporary file beside it, flush it to disk,
// then rename it over the target in one step. The previous content stays until the rename
// succeeds; when the rename fails the temporary file is removed.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace morvantix::platform {

struct AtomicWriteError {
  std::filesystem::path path;  // the temporary file when writing failed, the target when the rename failed
  std::error_code code;
  bool during_rename = false;
};

// Writes `content` to `temp_path` (created or truncated, with `permissions` less the umask when
// it is created), then renames it to `target`.
std::expected<void, AtomicWriteError> replace_file(const std::filesystem::path& target, std::string_view content,
                                                   const std::filesystem::path& temp_path, unsigned permissions = 0644);

// The same with "{target}.tmp" as the temporary file.
std::expected<void, AtomicWriteError> replace_file(const std::filesystem::path& target, std::string_view content);

// ---- uniquely named temporary files ----
// ".{name}.{16 lowercase hex digits}.tmp" beside the target: unique per process and call, hidden
// from folder listings, and on the target's file system, so that the rename is one step.
std::filesystem::path unique_temp_path(const std::filesystem::path& target);
bool is_unique_temp_name(std::string_view name);

// The list, in the application-data folder, of the other folders that may hold temporary files
// of ours: one absolute path per line.
inline constexpr std::string_view kTempFoldersFileName = "temporary-folders";

// replace_file through unique_temp_path(target). The target's folder first joins the list of
// kTempFoldersFileName (once per folder and run), so that a temporary file left behind by a write
// that never finished, the program killed during it, is found and removed at a later start. A
// temporary file that a failed write left is removed.
std::expected<void, AtomicWriteError> replace_file_via_unique_temp(const std::filesystem::path& target,
                                                                   std::string_view content,
                                                                   unsigned permissions = 0644);

}  // namespace morvantix::platform
