#pragma once
// The check that every command writing a file the user chose makes before it writes anything.

#include <expected>
#include <string>
#include <string_view>

namespace morvantix::app {

// Succeeds when `path` is absolute and its parent folder, if it has one, exists. Failures:
// "Output path must be absolute: {path}" and "Parent directory does not exist: {parent}". Creates
// and changes nothing.
std::expected<void, std::string> validate_output_path(std::string_view path);

}  // namespace morvantix::app
