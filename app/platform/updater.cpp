#include "app/platform/updater.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <memory>

#include "app/platform/atomic_write.hpp"
#include "app/platform/http_client.hpp"
#include "app/platform/minisign.hpp"
#include "core/common/numbers.hpp"

namespace morvantix::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPlatformKey = "linux-x86_64";
constexpr const char* kProgramName = "morvantix-fcs";

// ---- versions ----

struct Version {
  std::uint64_t parts[3] = {0, 0, 0};
  std::vector<std::string_view> pre;  // dot-separated pre-release identifiers; empty for a release
};

Version parse_version(std::string_view text) {
  Version v;
  if (text.starts_with('v')) text.remove_prefix(1);
  text = text.substr(0, text.find('+'));
  const auto dash = text.find('-');
  std::string_view core_part = text.substr(0, dash);
  for (int i = 0; i < 3 && !core_part.empty(); ++i) {
    const auto dot = core_part.find('.');
    v.parts[i] = numbers::parse_u64(core_part.substr(0, dot)).value_or(0);
    core_part = dot == std::string_view::npos ? std::string_view() : core_part.substr(dot + 1);
  }
  if (dash != std::string_view::npos) {
    std::string_view pre = text.substr(dash + 1);
    while (true) {
      const auto dot = pre.find('.');
      v.pre.push_back(pre.substr(0, dot));
      if (dot == std::string_view::npos) break;
      pre.remove_prefix(dot + 1);
    }
  }
  return v;
}

bool is_number(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Semantic-version order of pre-release identifiers: numbers numerically and below words.
int compare_pre(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  if (a.empty() != b.empty()) return a.empty() ? 1 : -1;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    const bool an = is_number(a[i]), bn = is_number(b[i]);
    if (an && bn) {
      const auto x = numbers::parse_u64(a[i]).value_or(0), y = numbers::parse_u64(b[i]).value_or(0);
      if (x != y) return x < y ? -1 : 1;
    } else if (an != bn) {
      return an ? -1 : 1;
    } else if (a[i] != b[i]) {
      return a[i] < b[i] ? -1 : 1;
    }
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// ---- network ----

std::expected<std::string, std::string> fetch_manifest(const std::string& url) {
  HttpOptions options;
  options.total_timeout = std::chrono::seconds(30);
  options.stall_timeout = std::chrono::seconds(20);
  options.max_body_bytes = kMaxManifestBytes;
  HttpRequest request;
  request.url = url;
  request.add_header("Accept", "application/json");
  auto reply = HttpClient(options).send(request);
  if (!reply) return std::unexpected(reply.error().text);
  if (!reply->success()) {
    return std::unexpected(
        fmt::format("{} answered {}: {}", url, status_line(reply->status), quote_body(reply->body, 512)));
  }
  return std::move(reply->body);
}

// ---- install ----

struct ArchiveReader {
  archive* a = archive_read_new();
  ~ArchiveReader() { archive_read_free(a); }
};
struct ArchiveWriter {
  archive* a = archive_write_disk_new();
  ~ArchiveWriter() { archive_write_free(a); }
};

// A path inside the package: relative, without "." or ".." steps.
bool is_plain_relative(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  fs::path p(path);
  for (const auto& part : p) {
    if (part == "..") return false;
  }
  return true;
}

std::expected<void, std::string> extract_package(std::span<const std::uint8_t> package, const fs::path& into) {
  ArchiveReader reader;
  archive_read_support_filter_gzip(reader.a);
  archive_read_support_format_tar(reader.a);
  if (archive_read_open_memory(reader.a, package.data(), package.size()) != ARCHIVE_OK) {
    return std::unexpected(fmt::format("the package is not a tar.gz archive ({})", archive_error_string(reader.a)));
  }
  ArchiveWriter writer;
  // Entries are checked to be plain relative paths and then written under `into` by their
  // absolute path; no entry may be written through a link.
  archive_write_disk_set_options(writer.a, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                               ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
  archive_entry* entry = nullptr;
  while (true) {
    const int next = archive_read_next_header(reader.a, &entry);
    if (next == ARCHIVE_EOF) break;
    if (next != ARCHIVE_OK)
      return std::unexpected(fmt::format("the package is damaged ({})", archive_error_string(reader.a)));
    const std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    std::string relative = name;
    while (relative.starts_with("./")) relative.erase(0, 2);
    if (relative.empty() || relative == ".") continue;
    if (!is_plain_relative(relative))
      return std::unexpected(fmt::format("the package names a path outside its folder: {}", name));
    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !is_plain_relative(target)) {
        return std::unexpected(fmt::format("the package holds a link that leads outside its folder: {}", name));
      }
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return std::unexpected(fmt::format("the package holds an entry that is neither a file nor a folder: {}", name));
    }
    if (archive_entry_hardlink(entry)) return std::unexpected(fmt::format("the package holds a hard link: {}", name));
    archive_entry_set_pathname(entry, (into / relative).c_str());
    if (archive_write_header(writer.a, entry) != ARCHIVE_OK) {
      return std::unexpected(fmt::format("{} could not be written ({})", name, archive_error_string(writer.a)));
    }
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    int read = ARCHIVE_OK;
    while ((read = archive_read_data_block(reader.a, &block, &size, &offset)) == ARCHIVE_OK) {
      if (archive_write_data_block(writer.a, block, size, offset) != ARCHIVE_OK) {
        return std::unexpected(fmt::format("{} could not be written ({})", name, archive_error_string(writer.a)));
      }
    }
    if (read != ARCHIVE_EOF)
      return std::unexpected(fmt::format("the package is damaged ({})", archive_error_string(reader.a)));
    if (archive_write_finish_entry(writer.a) != ARCHIVE_OK) {
      return std::unexpected(fmt::format("{} could not be written ({})", name, archive_error_string(writer.a)));
    }
  }
  if (archive_write_close(writer.a) != ARCHIVE_OK) {
    return std::unexpected(fmt::format("the package could not be unpacked ({})", archive_error_string(writer.a)));
  }
  struct stat program {};
  const fs::path executable = into / kProgramName;
  if (lstat(executable.c_str(), &program) != 0 || !S_ISREG(program.st_mode) || (program.st_mode & S_IXUSR) == 0) {
    return std::unexpected(fmt::format("the package does not hold the program {}", kProgramName));
  }
  return {};
}

std::string reason_of(int error) { return std::error_code(error, std::generic_category()).message(); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.';
}

// "1.2.0" within a file name: not preceded by a digit or a dot, not followed by a digit, a
// hyphen or a dot and a digit.
bool names_as_whole(std::string_view name, std::string_view version) {
  for (std::size_t at = name.find(version); at != std::string_view::npos; at = name.find(version, at + 1)) {
    const bool clean_start = at == 0 || (!is_digit(name[at - 1]) && name[at - 1] != '.');
    const std::size_t end = at + version.size();
    const bool clean_end = end == name.size() ||
                           (!is_digit(name[end]) && name[end] != '-' && name[end] != '+' &&
                            !(name[end] == '.' && end + 1 < name.size() && is_digit(name[end + 1])));
    if (clean_start && clean_end) return true;
  }
  return false;
}

}  // namespace

bool is_plain_version(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  const auto plus = text.find('+');
  const std::string_view build = plus == std::string_view::npos ? std::string_view() : text.substr(plus + 1);
  if (plus != std::string_view::npos &&
      (build.empty() || !std::all_of(build.begin(), build.end(), is_identifier_char))) {
    return false;
  }
  text = text.substr(0, plus);
  const auto dash = text.find('-');
  const std::string_view pre = dash == std::string_view::npos ? std::string_view() : text.substr(dash + 1);
  if (dash != std::string_view::npos && (pre.empty() || !std::all_of(pre.begin(), pre.end(), is_identifier_char))) {
    return false;
  }
  std::string_view core = text.substr(0, dash);
  for (int part = 0; part < 3; ++part) {
    const auto dot = core.find('.');
    const std::string_view number = core.substr(0, dot);
    if (number.empty() || number.size() > 9 || !std::all_of(number.begin(), number.end(), is_digit)) return false;
    if (part < 2 && dot == std::string_view::npos) return false;
    if (part == 2 && dot != std::string_view::npos) return false;
    core = dot == std::string_view::npos ? std::string_view() : core.substr(dot + 1);
  }
  return true;
}

bool signed_comment_names_version(std::string_view comment, std::string_view version) {
  if (version.empty()) return false;
  while (!comment.empty()) {
    const auto tab = comment.find('\t');
    std::string_view field = comment.substr(0, tab);
    comment = tab == std::string_view::npos ? std::string_view() : comment.substr(tab + 1);
    if (field.starts_with("version:")) {
      std::string_view named = field.substr(8);
      if (named.starts_with('v')) named.remove_prefix(1);
      if (named == version) return true;
    } else if (field.starts_with("file:") && names_as_whole(field.substr(5), version)) {
      return true;
    }
  }
  return false;
}

bool is_newer_version(std::string_view candidate, std::string_view current) {
  const Version a = parse_version(candidate), b = parse_version(current);
  for (int i = 0; i < 3; ++i) {
    if (a.parts[i] != b.parts[i]) return a.parts[i] > b.parts[i];
  }
  return compare_pre(a.pre, b.pre) > 0;
}

std::expected<std::optional<UpdateInfo>, std::string> check_for_update(const UpdaterConfig& config,
                                                                       const std::string& current_version) {
  if (config.endpoints.empty()) return std::unexpected(std::string("No update source is configured for this build."));
  std::string last_error;
  for (const auto& endpoint : config.endpoints) {
    auto text = fetch_manifest(endpoint);
    if (!text) {
      last_error = fmt::format("Could not read the release manifest: {}", text.error());
      continue;
    }
    auto manifest = parse_reply(*text);
    if (!manifest || !manifest->is_object() || !(*manifest)["version"].is_string()) {
      last_error = fmt::format("The update server at {} did not answer with a valid release manifest.", endpoint);
      continue;
    }
    UpdateInfo info;
    info.current_version = current_version;
    info.raw = *manifest;
    info.version = (*manifest)["version"].get<std::string>();
    if (info.version.starts_with('v')) info.version.erase(0, 1);
    if (!is_plain_version(info.version)) {
      return std::unexpected(
          fmt::format("The update server at {} offers a version that is not a plain version number "
                      "(such as 1.4.2); the release manifest was refused.",
                      endpoint));
    }
    if (!is_newer_version(info.version, current_version)) return std::optional<UpdateInfo>();
    const auto text_of = [&](const char* key) {
      const auto& value = (*manifest)[key];
      return value.is_string() ? value.get<std::string>() : std::string();
    };
    info.body = text_of("notes");
    info.date = text_of("pub_date");
    const auto& platforms = (*manifest)["platforms"];
    const auto* entry = platforms.is_object() && platforms.contains(kPlatformKey) ? &platforms[kPlatformKey] : nullptr;
    if (!entry || !entry->is_object() || !entry->value("url", json::Json()).is_string() ||
        !entry->value("signature", json::Json()).is_string()) {
      return std::unexpected(fmt::format("The release manifest has no package for {}.", kPlatformKey));
    }
    info.url = (*entry)["url"].get<std::string>();
    info.signature = (*entry)["signature"].get<std::string>();
    return std::optional<UpdateInfo>(std::move(info));
  }
  return std::unexpected(last_error);
}

std::expected<std::vector<std::uint8_t>, std::string> download_update(
    const UpdaterConfig& config, const UpdateInfo& update, const std::function<void(std::size_t)>& on_length,
    const std::function<void(std::size_t)>& on_chunk) {
  // Nothing is downloaded for a build that could not accept any package.
  if (config.public_key.empty()) {
    return std::unexpected(std::string(
        "The downloaded update was refused: no update public key is configured, so no package can be accepted"));
  }
  std::vector<std::uint8_t> bytes;
  std::string refused_body;  // the body of an answer that is not the package
  bool started = false;
  bool too_large = false;
  HttpOptions options;
  options.stall_timeout = std::chrono::seconds(60);
  HttpRequest request;
  request.url = update.url;
  const auto reply = HttpClient(options).send_streamed(request, [&](const HttpResponse& head, std::string_view piece) {
    if (!head.success()) {
      if (refused_body.size() < 4096) refused_body.append(piece.substr(0, 4096 - refused_body.size()));
      return true;
    }
    if (!started) {
      started = true;
      const auto length = head.header("content-length").and_then([](std::string_view v) {
        return numbers::parse_u64(v);
      });
      if (length && *length <= kMaxPackageBytes) bytes.reserve(static_cast<std::size_t>(*length));
      on_length(length ? static_cast<std::size_t>(*length) : 0);
    }
    if (bytes.size() + piece.size() > kMaxPackageBytes) {
      too_large = true;
      return false;
    }
    bytes.insert(bytes.end(), piece.begin(), piece.end());
    on_chunk(piece.size());
    return true;
  });
  if (too_large) {
    return std::unexpected(fmt::format("Could not download the update: the package at {} is larger than {} bytes.",
                                       update.url, kMaxPackageBytes));
  }
  if (!reply) return std::unexpected(fmt::format("Could not download the update: {}", reply.error().text));
  if (!reply->success()) {
    return std::unexpected(fmt::format("Could not download the update: {} answered {}: {}", update.url,
                                       status_line(reply->status), quote_body(refused_body, 512)));
  }
  auto verified = verify_minisign(config.public_key, update.signature, bytes);
  if (!verified) return std::unexpected("The downloaded update was refused: " + verified.error());
  // The signature must vouch for the version on offer: otherwise whoever controls the manifest
  // could offer any older signed package as a newer one.
  if (!is_plain_version(update.version) || !signed_comment_names_version(*verified, update.version)) {
    return std::unexpected(
        fmt::format("The downloaded update was refused: its signature does not name version {}, "
                    "the version the release manifest offers.",
                    is_plain_version(update.version) ? update.version : std::string("(not plain)")));
  }
  if (!is_newer_version(update.version, update.current_version)) {
    return std::unexpected(
        fmt::format("The downloaded update was refused: version {} is not newer than the running "
                    "version {}.",
                    update.version, update.current_version));
  }
  return bytes;
}

std::expected<void, std::string> install_update(std::span<const std::uint8_t> package, const std::string& version,
                                                const fs::path& program_folder, const fs::path& save_folder) {
  if (!is_plain_version(version)) {
    return std::unexpected(
        std::string("The update could not be installed: its version is not a plain version number. "
                    "Nothing was changed."));
  }
  const fs::path folder = program_folder.lexically_normal();
  const fs::path parent = folder.parent_path();
  std::error_code ec;
  struct stat current {};
  if (lstat(folder.c_str(), &current) != 0 || !S_ISDIR(current.st_mode)) {
    return std::unexpected(
        fmt::format("The update could not be installed: the program folder {} was not found.", folder.string()));
  }
  // The new folder is unpacked beside the old one, so that one exchange can swap them.
  std::string pattern = (parent / fmt::format(".{}.update-XXXXXX", folder.filename().string())).string();
  if (!mkdtemp(pattern.data())) {
    const std::string reason = reason_of(errno);
    fs::create_directories(save_folder, ec);
    const fs::path saved = save_folder / fmt::format("Morvantix FCS-{}.tar.gz", version);
    const std::string_view bytes(reinterpret_cast<const char*>(package.data()), package.size());
    if (auto written = replace_file(saved, bytes); !written) {
      return std::unexpected(
          fmt::format("The update could not be installed: {} cannot be replaced ({}), and the package "
                      "could not be saved either ({}).",
                      folder.string(), reason, written.error().code.message()));
    }
    return std::unexpected(
        fmt::format("The update could not be installed: {} cannot be replaced ({}). The verified "
                    "package was saved as {}; install it from there.",
                    folder.string(), reason, saved.string()));
  }
  const fs::path staging = pattern;
  if (auto unpacked = extract_package(package, staging); !unpacked) {
    fs::remove_all(staging, ec);
    return std::unexpected(
        fmt::format("The update could not be installed: {}. Nothing was changed.", unpacked.error()));
  }
  // One exchange puts the new folder in place and the old one where the staging folder was.
  if (renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) != 0) {
    const std::string reason = reason_of(errno);
    fs::remove_all(staging, ec);
    return std::unexpected(
        fmt::format("The update could not be installed: {} could not be replaced ({}). Nothing was changed.",
                    folder.string(), reason));
  }
  fs::remove_all(staging, ec);
  return {};
}

}  // namespace morvantix::platform
