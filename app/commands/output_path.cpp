#include "app/commands/output_path.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

namespace morvantix::app {

std::expected<void, std::string> validate_output_path(std::string_view path) {
  const std::filesystem::path target(path);
  if (!target.is_absolute()) return std::unexpected(fmt::format("Output path must be absolute: {}", path));
  const std::filesystem::path parent = target.parent_path();
  if (parent.empty() || parent == target) return {};
  std::error_code ec;
  if (!std::filesystem::exists(parent, ec) || ec) {
    return std::unexpected(fmt::format("Parent directory does not exist: {}", parent.string()));
  }
  return {};
}

}  // namespace morvantix::app
