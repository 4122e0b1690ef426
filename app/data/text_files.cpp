/*
 * Adds a UTF-8 check to whole-file reading, and reports atomic replacement in this program's own
 * failure type.
 */
#include "app/data/text_files.hpp"

#include "app/data/file_io.hpp"
#include "app/platform/atomic_write.hpp"
#include "core/common/error.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::app {

std::expected<std::string, FileReadFailure> read_text_file(const std::string& path, const FileLimit& limit) {
  auto content = read_regular_file(path, limit);
  // A failed read skips the check and passes through with its own kind and text.
  if (content && !unicode::is_valid_utf8(*content)) {
    return std::unexpected(FileReadFailure{FileReadFailure::Kind::System, "the content is not valid UTF-8 text"});
  }
  return content;
}

std::expected<void, ReplaceFailure> replace_file_contents(const std::filesystem::path& target, std::string_view content,
                                                          unsigned permissions) {
  // System calls end a path at its first NUL, so such a target would name a different file.
  if (has_nul(target.native())) return std::unexpected(ReplaceFailure{std::string(kNulInPathText), false});
  auto replaced = platform::replace_file_via_unique_temp(target, content, permissions);
  if (replaced) return {};
  return std::unexpected(ReplaceFailure{os_error_text(replaced.error().code), replaced.error().during_rename});
}

}  // namespace morvantix::app
