#pragma once
// The SHA-256 digest of a file, read in 8 MiB blocks (never whole in memory).

#include <expected>
#include <filesystem>
#include <string>

namespace morvantix::platform {

// The digest as 64 lower-case hexadecimal digits, or the reason the file could not be read.
std::expected<std::string, std::string> sha256_file_hex(const std::filesystem::path& path);

// Whether `text` is 64 lower-case hexadecimal digits.
bool is_sha256_hex(std::string_view text);

}  // namespace morvantix::platform
