#pragma once
// The Copilot conversation archive: the page's files of one exported conversation (JSON record,
// transcript, figures) stored as one ZIP archive, after checks of the path, the number and size
// of the entries and every entry name.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/json_reader.hpp"

namespace morvantix::app {

inline constexpr std::size_t kMaxArchiveEntries = 256;
inline constexpr std::uint64_t kMaxArchiveContentBytes = std::uint64_t{64} << 20;
inline constexpr std::size_t kMaxArchiveNameBytes = 128;

struct ZipEntry {
  std::string name;      // path inside the archive, "/" between folders
  std::string contents;  // stored as its UTF-8 bytes
};
json::ReadStatus read_value(const json::Json& value, ZipEntry& out);  // {name, contents} or [name, contents]

// 1 to 128 bytes of ASCII letters, digits, "-", ".", "_" and "/", not beginning or ending with
// "/", and no segment empty, "." or "..".
bool is_valid_archive_name(std::string_view name);

// The archive's bytes: every entry deflated at level 6, dated 1980-01-01 00:00:00, Unix mode
// 0644. Failures: "Could not write {name}: {}", "Could not finish the archive: {}".
std::expected<std::string, std::string> build_archive(const std::vector<ZipEntry>& entries);

// Checks (extension, output path, count, total size, names) and writes the archive.
std::expected<void, std::string> write_conversation_zip(const std::string& path, const std::vector<ZipEntry>& entries);

}  // namespace morvantix::app
