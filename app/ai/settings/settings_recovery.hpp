#pragma once
// A settings file that cannot be read: what the program runs with instead, and the copy of the
// file kept before anything may overwrite it.
//
// A damaged file may have held any privacy mode, so the program fails closed: the built-in
// settings with privacy Strict (local models only) until the user saves settings again. The file
// itself is copied beside it (user-only) under a name of its own, once per version of the file;
// the warning names the copy, or says that no copy could be kept.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/ai/settings/settings.hpp"

namespace morvantix::ai {

struct DamagedSettings {
  AiSettings settings;                        // the built-in ones, privacy Strict
  std::optional<std::filesystem::path> copy;  // where the file was kept, when it could be
  std::string warning;                        // for the page
};

// `reason` says why the file could not be read.
DamagedSettings recover_damaged_settings(const std::filesystem::path& file, std::string_view reason);

// The name of the kept copy of `file` as it stands now: its name with ".unreadable-{version}"
// before the extension, where the version comes from its size and modification time.
std::optional<std::filesystem::path> damaged_copy_path(const std::filesystem::path& file);

}  // namespace morvantix::ai
