#pragma once
// Whole-file reading and replacing for the small text files the commands import and export.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/data/file_io.hpp"

namespace morvantix::app {

// The whole content of a regular file within `limit`, which must be UTF-8 text. The failures of
// read_regular_file, and "the content is not valid UTF-8 text".
std::expected<std::string, FileReadFailure> read_text_file(const std::string& path, const FileLimit& limit);

struct ReplaceFailure {
  std::string text;            // the system's error text
  bool during_rename = false;  // false: writing the temporary file failed
};

// Replaces the content of `target`: the content goes to a uniquely named temporary file in the
// target's folder (platform::replace_file_via_unique_temp), which is flushed to disk and then
// renamed over the target. On any failure the temporary file is removed and the target keeps its
// previous content (or stays absent). The new file has `permissions` (less the umask).
std::expected<void, ReplaceFailure> replace_file_contents(const std::filesystem::path& target, std::string_view content,
                                                          unsigned permissions = 0644);

}  // namespace morvantix::app
