/*
 * Packs named text entries into a ZIP held wholly in memory and then writes it to the chosen path.
 * The request is checked from the cheapest test to the per-name ones, then libzip builds the
 * archive on a growable buffer source, and the finished bytes are read back from that source. The
 * output file is not written until the archive is complete. Fixed times and modes keep the clock
 * and the file system out of the entries.
 */
#include "app/export/conversation_export.hpp"

#include <zip.h>

#include <set>

#include <fmt/format.h>

#include "app/data/file_io.hpp"
#include "app/data/output_path.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::app {

namespace {

constexpr zip_uint16_t kDosTimeMidnight = 0;
// DOS dates pack years since 1980 from bit 9, the month from bit 5 and the day in the low bits, so
// this is 0 + 32 + 1 = 33.
constexpr zip_uint16_t kDosDate1980 = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
// Octal: the regular-file type bits plus rw-r--r--. Unix modes sit in the upper 16 bits of the
// external attributes, hence the shift where it is used.
constexpr zip_uint32_t kRegularFileMode = 0100644;

bool is_name_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '/';
}

std::string archive_error(zip_t* archive) { return zip_error_strerror(zip_get_error(archive)); }

// Reads back everything a finished archive wrote into its buffer source.
std::expected<std::string, std::string> source_bytes(zip_source_t* source) {
  if (zip_source_open(source) < 0) return std::unexpected(std::string(zip_error_strerror(zip_source_error(source))));
  std::string bytes;
  char buffer[1 << 16];
  zip_int64_t n = 0;
  while ((n = zip_source_read(source, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
  const bool failed = n < 0;
  // The message is copied before the source is closed, while it still describes the failed read.
  std::string error = failed ? zip_error_strerror(zip_source_error(source)) : "";
  zip_source_close(source);
  if (failed) return std::unexpected(std::move(error));
  return bytes;
}

}  // namespace

json::ReadStatus read_value(const json::Json& value, ZipEntry& out) {
  return json::read_record(value, "ZipEntry", json::field("name", out.name), json::field("contents", out.contents));
}

bool is_valid_archive_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxArchiveNameBytes) return false;
  if (name.front() == '/' || name.back() == '/') return false;
  for (char c : name) {
    if (!is_name_character(c)) return false;
  }
  std::size_t start = 0;
  // Walks the segments between slashes. For "a//b" the first is "a", then start is 2 and the next
  // slash is also at 2, so the segment is empty and the name is refused. The last segment sets
  // start to size + 1, which ends the loop.
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view segment = name.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

std::expected<std::string, std::string> build_archive(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(fmt::format("Could not finish the archive: {}", text));
  }
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (!archive) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    // A failed open leaves the source with the caller, so it is freed here; after a successful
    // open the archive owns it.
    zip_source_free(buffer);
    return std::unexpected(fmt::format("Could not finish the archive: {}", text));
  }
  zip_error_fini(&error);
  // Closing or discarding the archive drops its own reference. This extra one keeps the buffer
  // readable afterwards, and Release gives it back on every way out.
  zip_source_keep(buffer);  // the archive's bytes are read from it after the archive is closed
  struct Release {
    zip_source_t* source;
    ~Release() { zip_source_free(source); }
  } release{buffer};

  for (const ZipEntry& entry : entries) {
    // Discarding the archive frees its error state too, so callers pass the message as an already
    // copied string.
    auto entry_failure = [&](std::string why) {
      zip_discard(archive);
      return std::unexpected(fmt::format("Could not write {}: {}", entry.name, why));
    };
    // libzip refers to the contents without copying them and reads them in zip_close, so the
    // entries must stay unchanged until then.
    zip_source_t* data = zip_source_buffer(archive, entry.contents.data(), entry.contents.size(), 0);
    if (!data) return entry_failure(archive_error(archive));
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_GUESS);
    if (index < 0) {
      // The archive takes over the data source only when the add succeeds.
      zip_source_free(data);
      return entry_failure(archive_error(archive));
    }
    const auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, 6) < 0 ||
        zip_file_set_dostime(archive, i, kDosTimeMidnight, kDosDate1980, 0) < 0 ||
        zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, kRegularFileMode << 16) < 0) {
      return entry_failure(archive_error(archive));
    }
  }
  if (zip_close(archive) < 0) {
    // A failed close leaves the archive open, so its error can still be read and it must then be
    // discarded.
    std::string text = archive_error(archive);
    zip_discard(archive);
    return std::unexpected(fmt::format("Could not finish the archive: {}", text));
  }
  auto bytes = source_bytes(buffer);
  if (!bytes) return std::unexpected(fmt::format("Could not finish the archive: {}", bytes.error()));
  return bytes;
}

std::expected<void, std::string> write_conversation_zip(const std::string& path, const std::vector<ZipEntry>& entries) {
  if (!has_extension(path, "zip")) {
    return std::unexpected(fmt::format("A conversation export is a .zip file: {}", path));
  }
  if (auto checked = validate_output_path(path); !checked) return std::unexpected(checked.error());
  if (entries.empty()) return std::unexpected(std::string("The conversation export has nothing in it."));
  // The limits on count and total size come before the name checks and before libzip allocates
  // anything.
  if (entries.size() > kMaxArchiveEntries) {
    return std::unexpected(fmt::format("The conversation export has too many files ({}).", entries.size()));
  }
  std::uint64_t total = 0;
  for (const ZipEntry& entry : entries) total += entry.contents.size();
  if (total > kMaxArchiveContentBytes) return std::unexpected(std::string("The conversation export is too large."));
  std::set<std::string, std::less<>> seen;
  for (const ZipEntry& entry : entries) {
    if (!is_valid_archive_name(entry.name)) {
      return std::unexpected(fmt::format("Invalid file name in the export: {}", entry.name));
    }
    // Names are compared in lower case because "Figure.png" and "figure.png" would overwrite each
    // other when unpacked on a file system that ignores case.
    if (!seen.insert(unicode::ascii_to_lower(entry.name)).second) {
      return std::unexpected(fmt::format("Duplicate file name in the export: {}", entry.name));
    }
  }
  auto archive = build_archive(entries);
  if (!archive) return std::unexpected(archive.error());
  if (auto written = write_whole_file(path, *archive); !written) {
    return std::unexpected(fmt::format("Could not write {}: {}", path, written.error()));
  }
  return {};
}

}  // namespace morvantix::app
