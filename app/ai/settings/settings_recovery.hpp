#pragma once
// A settings file that cannot be read: what the program runs with instead, and the copy of the
// file kept before anything may overwrite it.
//
// A damaged file may have held any privacy mode, so the program fails closed: the built-in
// settings with privacy Strict (local models only) until the user saves settings again. The file
// itself is copied beside it (user-only) under a name of its own, once per version of the file;
// the warning names the copy, or says that no copy could be kept.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/ai/settings/settings.hpp"

namespace morvantix::ai {

// No copy is kept of a file larger than this (a settings file holds a handful of entries).
inline constexpr std::uint64_t kMaxDamagedCopyBytes = std::uint64_t{1} << 20;

struct DamagedSettings {
  AiSettings settings;                        // the built-in ones, privacy Strict
  std::optional<std::filesystem::path> copy;  // where the file was kept, when it could be
  std::string warning;                        // for the page
};

// `reason` says why the file could not be read.
DamagedSettings recover_damaged_settings(const std::filesystem::path& file, std::string_view reason);

// The name of the kept copy of `file` as it stands now: its name with ".unreadable-{version}"
// before the extension, where the version comes from its size and modification time. When that
// name is taken by another content, the copy gets "-2", "-3", ... after the version.
std::optional<std::filesystem::path> damaged_copy_path(const std::filesystem::path& file);

// Keeps a copy of `file`'s content as it is now: the copy of that content already kept, or a new
// user-only file that replaces no other file. Fails with the reason (a file that cannot be opened,
// is not a regular file, or is larger than kMaxDamagedCopyBytes).
std::expected<std::filesystem::path, std::string> keep_damaged_copy(const std::filesystem::path& file);

}  // namespace morvantix::ai
