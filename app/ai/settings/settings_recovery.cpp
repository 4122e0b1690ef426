#include "app/ai/settings/settings_recovery.hpp"

#include <sys/stat.h>

#include <system_error>

#include <fmt/format.h>

#include "core/common/error.hpp"

namespace morvantix::ai {

std::optional<std::filesystem::path> damaged_copy_path(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  const auto version = fmt::format("{}{:09}-{}", static_cast<long long>(info.st_mtim.tv_sec),
                                   static_cast<long>(info.st_mtim.tv_nsec), static_cast<long long>(info.st_size));
  std::filesystem::path copy = file;
  copy.replace_filename(fmt::format("{}.unreadable-{}{}", file.stem().string(), version, file.extension().string()));
  return copy;
}

namespace {

// Copies `file` to `copy` (user-only), unless the copy is already there.
std::optional<std::string> keep_copy(const std::filesystem::path& file, const std::filesystem::path& copy) {
  std::error_code ec;
  if (std::filesystem::exists(copy, ec)) return std::nullopt;
  std::filesystem::copy_file(file, copy, std::filesystem::copy_options::skip_existing, ec);
  if (ec) return os_error_text(ec);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace, ec);
  if (ec) return os_error_text(ec);
  return std::nullopt;
}

}  // namespace

DamagedSettings recover_damaged_settings(const std::filesystem::path& file, std::string_view reason) {
  DamagedSettings out;
  out.settings = default_ai_settings();
  out.settings.privacy_mode = PrivacyMode::Strict;
  const auto copy = damaged_copy_path(file);
  std::optional<std::string> failure = copy ? keep_copy(file, *copy) : std::optional<std::string>("it is gone");
  if (!failure) {
    out.copy = copy;
    out.warning = fmt::format(
        "{} could not be read ({}); a copy of it was kept at {}. Until you save the AI settings again, the built-in "
        "ones are used with privacy mode Strict / Air-Gapped (local models only).",
        file.string(), reason, copy->string());
  } else {
    out.warning = fmt::format(
        "{} could not be read ({}), and no copy of it could be kept ({}), so it will not be overwritten. Until it is "
        "mended or removed, the built-in settings are used with privacy mode Strict / Air-Gapped (local models only).",
        file.string(), reason, *failure);
  }
  return out;
}

}  // namespace morvantix::ai
