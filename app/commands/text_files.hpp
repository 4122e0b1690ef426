#pragma once
// Whole-file reading and replacing for the small text files the commands import and export.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace morvantix::app {

// The whole content of the file, which must be UTF-8 text. The failure is the system's error
// text ("No such file or directory (os error 2)") or a note that the content is not UTF-8.
std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path);

struct ReplaceFailure {
  std::string text;            // the system's error text
  bool during_rename = false;  // false: writing the temporary file failed
};

// Replaces the content of `target`: the content goes to a uniquely named temporary file in the
// target's folder, which is flushed to disk and then renamed over the target. On any failure the
// temporary file is removed and the target keeps its previous content (or stays absent).
std::expected<void, ReplaceFailure> replace_file_contents(const std::filesystem::path& target,
                                                          std::string_view content);

}  // namespace morvantix::app
