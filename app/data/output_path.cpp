#include "app/data/output_path.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

namespace morvantix::app {

std::expected<void, std::string> validate_output_path(std::string_view path) {
  if (!std::filesystem::path(path).is_absolute()) {
    return std::unexpected(fmt::format("Output path must be absolute: {}", path));
  }
  // The parent of the last component: trailing separators do not make an empty last component.
  std::string_view trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  const std::filesystem::path target(trimmed);
  const std::filesystem::path parent = target.parent_path();
  if (parent.empty() || parent == target) return {};
  std::error_code ec;
  if (!std::filesystem::exists(parent, ec) || ec) {
    return std::unexpected(fmt::format("Parent directory does not exist: {}", parent.string()));
  }
  return {};
}

}  // namespace morvantix::app
