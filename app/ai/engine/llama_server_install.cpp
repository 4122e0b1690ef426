// Installing, repairing and removing the managed engine: the download of a listed build into the
// staging folder beside the engine folder, its length and digest checked against what the
// release's list states (or the pinned digest), the flat
// extraction of its files, the checks of what arrived and the swap into place; the repair of the
// CUDA runtime libraries; the removal of the engine with its side folders; the CPU switch.

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include <fmt/format.h>

#include "app/ai/engine/download.hpp"
#include "app/ai/engine/engine_hooks.hpp"
#include "app/ai/engine/llama_server.hpp"
#include "app/ai/engine/shared_libraries.hpp"
#include "app/data/file_io.hpp"
#include "app/platform/file_digest.hpp"
#include "core/common/error.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::llama_server {

namespace {

// The runtime archive has this name in the destination folder only while fetch_cuda_runtime works
// there. It must differ from the two names download_engine_archive uses, because during an engine
// install the engine's own archive is still in the same folder.
constexpr std::string_view kRuntimeArchive = "llama-cuda-runtime.zip";
// Compared with a figure shifted right by 20 bits, so the unit is 1024 * 1024 bytes and the bound
// is exactly 1 GiB.
constexpr std::uint64_t kRepairFreeMb = 1024;

std::string error_text(const std::error_code& ec) { return os_error_text(ec); }
std::string errno_text(int code) { return os_error_text({code, std::system_category()}); }

// Follows links, so a link whose target is gone counts as absent here, while anything_at reports
// it. A failed lookup also reads as absent.
bool exists_at(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !ec;
}

// Anything at the path, a dangling link included.
bool anything_at(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// Looks at the path itself without following a link, so a symbolic link to a regular file answers
// false. The checks for the server binary rely on this: what counts is a real file in the folder.
bool regular_file(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::regular && !ec;
}

// An existing regular file is emptied and reused, so when two archive entries end up with the same
// flat name the later one replaces the earlier. O_NOFOLLOW makes the open fail if the last part of
// the path is a symbolic link, so data cannot land outside the folder through one. The mode
// carries no execute bit; make_server_executable adds it for the server. The caller owns the
// descriptor.
int create_file(const fs::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
}

// Streams the archive at `url` into the file `archive`: a record of `stage` after every block
// when the length is announced ("{label}... {} / {} MB", in the figures the builds on offer are
// shown in, so that the total is the size the analyst chose by). `answered` tells whether a 2xx reply
// had arrived before a failure.
std::expected<std::uint64_t, download::Failure> fetch_archive(const platform::HttpClient& client,
                                                              const std::string& url, const fs::path& archive,
                                                              const ProgressSink& progress, std::string_view stage,
                                                              std::string_view label, bool& answered) {
  std::uint64_t total = 0;
  int fd = -1;
  // The hooks capture this function's locals by reference, so they are valid only during the
  // stream_into_file call below.
  download::Hooks hooks;
  hooks.on_head = [&](const download::Head& head) {
    answered = true;
    // Without an announced length the total stays 0, and the hook for received pieces then sends
    // no record at all.
    total = head.length.value_or(0);
  };
  hooks.open_file = [&]() -> std::expected<int, std::string> {
    fd = create_file(archive);
    if (fd < 0) return std::unexpected(errno_text(errno));
    return fd;
  };
  hooks.after_piece = [&](std::uint64_t received) {
    if (total == 0) return;
    send_engine_progress(progress, stage, download_percent(received, total),
                         fmt::format("{}... {} / {} MB", label, whole_megabytes(received), whole_megabytes(total)));
  };
  auto streamed = download::stream_into_file(client, url, hooks);
  // The descriptor is opened inside a hook but closed here, after success and failure alike. It is
  // still negative when the hook never ran or the open failed, and then there is nothing to close.
  if (fd >= 0) ::close(fd);
  return streamed;
}

// A name an archive may not hold: "..", NUL, or a path from the root (or a drive).
bool unsafe_entry_name(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return true;
  if (name.starts_with('/') || name.starts_with('\\')) return true;
  // Catches "C:\x" as well as the drive-relative "C:x", since no separator is required after the
  // colon.
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    return true;
  }
  std::size_t start = 0;
  // Splits at both kinds of slash and compares whole parts: "a/../b" gives "a" and then "..",
  // which is refused, while "lib..so" is one part and passes. With a trailing slash, as in "a/",
  // start reaches size() and the last part is empty, which substr allows.
  while (start <= name.size()) {
    const auto end = name.find_first_of("/\\", start);
    const std::string_view part = name.substr(start,
                                              end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part == "..") return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

// The name comes from the archive, so it is escaped before it goes into a message.
std::string unsafe_name_text(std::string_view name) {
  return fmt::format("The engine archive holds an entry with an unsafe name ({}); nothing of it was installed.",
                     unicode::escape_for_log(name));
}

// What extraction writes and how its failures read.
struct Unpacking {
  fs::path dest;
  std::function<bool(std::string_view name)> keep;  // the entry's whole name
  std::function<std::string(std::string_view detail)> open_failed;
  std::function<std::string(std::string_view detail)> entry_failed;
  std::function<std::string(std::string_view file, std::string_view detail)> create_failed;
  std::function<std::string(std::string_view file, std::string_view detail)> copy_failed;
  std::uint64_t written = 0;  // over the whole archive
};

// Copies one entry's data through `read` into dest/file, within the size bounds.
template <class Read>
std::expected<void, std::string> copy_entry(Unpacking& unpacking, const std::string& file, Read read) {
  const int fd = create_file(unpacking.dest / file);
  if (fd < 0) return std::unexpected(unpacking.create_failed(file, errno_text(errno)));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  std::vector<char> buffer(std::size_t{1} << 20);
  std::uint64_t entry = 0;
  while (true) {
    auto got = read(buffer.data(), buffer.size());
    if (!got) return std::unexpected(unpacking.copy_failed(file, got.error()));
    if (*got == 0) break;
    entry += *got;
    unpacking.written += *got;
    // Both limits count the bytes that really come out of the decompressor, not a size the archive
    // states, and are tested before the block is written. An entry of exactly kMaxEntryBytes still
    // passes; one byte more fails.
    if (entry > kMaxEntryBytes) {
      return std::unexpected(
          unpacking.copy_failed(file, fmt::format("the entry is larger than {} bytes", kMaxEntryBytes)));
    }
    if (unpacking.written > kMaxExtractedBytes) {
      return std::unexpected(
          unpacking.copy_failed(file, fmt::format("the archive unpacks to more than {} bytes", kMaxExtractedBytes)));
    }
    if (auto written = app::write_all(fd, std::string_view(buffer.data(), *got)); !written) {
      return std::unexpected(unpacking.copy_failed(file, written.error()));
    }
  }
  return {};
}

// Entries are taken in archive order and written flat, each under its last name part. Failure can
// come after some files are already written, so the destination must be a folder that can be
// thrown away.
std::expected<void, std::string> unzip(const fs::path& archive, Unpacking& unpacking) {
  int code = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &code);
  // There is no archive handle to ask when opening fails, so the numeric code is turned into text
  // through a temporary zip_error_t, which has to be released after the text is copied.
  if (!zip) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(unpacking.open_failed(text));
  }
  struct Closer {
    zip_t* zip;
    // Discarding closes the archive without writing anything back to it.
    ~Closer() { zip_discard(zip); }
  } closer{zip};
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (!raw) return std::unexpected(unpacking.entry_failed(zip_strerror(zip)));
    const std::string name(raw);
    if (unsafe_entry_name(name)) return std::unexpected(unsafe_name_text(name));
    // A name ending in a slash is a folder. Since the output is flat, no folders are created.
    if (name.ends_with('/') || name.ends_with('\\')) continue;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, static_cast<zip_uint64_t>(i), 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
      // For entries made on Unix the upper 16 bits hold the file mode. For example 0xA1FF0000
      // gives 0xA1FF, octal 0120777, a symbolic link, which is skipped; 0x81A40000 gives 0100644,
      // a regular file, which goes on. Type bits of zero mean that no type was recorded, and the
      // entry is treated as a file.
      const mode_t mode = static_cast<mode_t>(attributes >> 16);
      if ((mode & S_IFMT) != 0 && (mode & S_IFMT) != S_IFREG) continue;  // links and the like are not written
    }
    if (!unpacking.keep(name)) continue;
    const auto file = entry_file_name(name);
    if (!file) continue;
    zip_file_t* entry = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    if (!entry) return std::unexpected(unpacking.copy_failed(*file, zip_strerror(zip)));
    // Declared inside the loop, so each entry is closed at the end of its own pass and before the
    // outer closer discards the archive.
    struct EntryCloser {
      zip_file_t* entry;
      ~EntryCloser() { zip_fclose(entry); }
    } entry_closer{entry};
    auto copied = copy_entry(unpacking, *file,
                             [&](char* data, std::size_t size) -> std::expected<std::size_t, std::string> {
                               const zip_int64_t got = zip_fread(entry, data, size);
                               if (got < 0) return std::unexpected(std::string(zip_file_strerror(entry)));
                               return static_cast<std::size_t>(got);
                             });
    if (!copied) return copied;
  }
  return {};
}

// Must run after extraction, and for tar archives after the links are recreated, because the
// server's name may itself come from a link. A folder without the server is left alone here;
// install_engine checks for the binary later.
void make_server_executable(const fs::path& dest) {
  const fs::path server = dest / kEngineBinary;
  if (regular_file(server)) ::chmod(server.c_str(), 0755);
}

// Adds the shared closing sentence for checks that fail before the installed engine has been
// touched.
std::string install_text(std::string_view detail) { return fmt::format("{} {}", detail, kUnchanged); }

// Whether the downloaded file is the one the release lists: its length, then its SHA-256.
std::expected<void, std::string> check_download(const fs::path& file, std::uint64_t received,
                                                const VerifiedFile& expected) {
  // The length is compared first, so a truncated download is reported as such and needs no
  // hashing. `received` is the count reported by the stream, not a size read back from the disk.
  if (received != expected.size) {
    return std::unexpected(fmt::format(
        "The downloaded {} is {} bytes, not the {} bytes the release lists, so it was discarded. Try again; if it keeps "
        "failing, check your network connection or MORVANTIX_ENGINE_DOWNLOAD_URL if it is set. {}",
        expected.name, received, expected.size, kUnchanged));
  }
  const auto digest = platform::sha256_file_hex(file);
  if (!digest) {
    return std::unexpected(
        fmt::format("Could not read the downloaded {} to check it: {}. {}", expected.name, digest.error(), kUnchanged));
  }
  // A plain text comparison, so the expected digest has to be written in the same letter case as
  // sha256_file_hex returns.
  if (*digest != expected.sha256) {
    return std::unexpected(fmt::format(
        "The downloaded {} failed its integrity check: its SHA-256 is {}, not the {} stated for it, so it was "
        "discarded. Try again; if it keeps failing, the download is being altered in transit, e.g. by a proxy. {}",
        expected.name, *digest, expected.sha256, kUnchanged));
  }
  return {};
}

// The CUDA runtime libraries of the release, into `dest` (the engine build's download and the
// repair alike). The three failure texts are the runtime's own.
struct RuntimeTexts {
  static std::string download(std::string_view detail) {
    return fmt::format(
        "The NVIDIA CUDA runtime download failed: {}. Check your internet connection, proxy or firewall, then try again.",
        detail);
  }
  static std::string save(const fs::path& folder, std::string_view detail) {
    return fmt::format(
        "Could not save the NVIDIA CUDA runtime in {} ({}). Check that the disk has enough free space, then try again.",
        folder.string(), detail);
  }
  static std::string zip(std::string_view detail) {
    return fmt::format(
        "The downloaded NVIDIA CUDA runtime is not a valid ZIP archive ({}). Try again; if it keeps failing, the "
        "download is being altered in transit, e.g. by a proxy.",
        detail);
  }
};
constexpr std::string_view kRuntimeIncomplete =
    "NVIDIA CUDA runtime installation is incomplete; required runtime libraries are missing.";

// Leaves the runtime libraries directly in `dest` and removes its archive once unpacking was
// tried. When the download or its check fails the archive stays behind, and both callers rely on
// the staging folder being deleted afterwards. The archive is checked before it is opened, so the
// ZIP reader only sees data that matches the expected length and digest.
std::expected<void, std::string> fetch_cuda_runtime(const platform::HttpClient& client, const VerifiedFile& runtime,
                                                    const fs::path& dest, const ProgressSink& progress) {
  const fs::path archive = dest / kRuntimeArchive;
  bool answered = false;
  auto streamed = fetch_archive(client, runtime.url, archive, progress, "downloading-runtime",
                                "Downloading NVIDIA CUDA runtime", answered);
  if (!streamed) {
    const auto& failure = streamed.error();
    // Open and write failures are problems of the local disk and get the text about free space;
    // the remaining kinds are reported as download failures with advice about the connection.
    switch (failure.kind) {
      case download::FailureKind::Status: return std::unexpected(RuntimeTexts::download("HTTP " + failure.text));
      case download::FailureKind::Open:
      case download::FailureKind::Write: return std::unexpected(RuntimeTexts::save(dest, failure.text));
      default: return std::unexpected(RuntimeTexts::download(failure.text));
    }
  }
  send_engine_progress(progress, "extracting-runtime", 0, "Installing NVIDIA CUDA runtime...");
  if (auto checked = check_download(archive, *streamed, runtime); !checked) return checked;
  Unpacking unpacking;
  unpacking.dest = dest;
  // Picks libraries by their exact file name, in whatever folder of the archive they are. Anything
  // else in the archive is passed over.
  unpacking.keep = [](std::string_view name) {
    const auto file = entry_file_name(name);
    return file &&
           std::find(kCudaRuntimeLibraries.begin(), kCudaRuntimeLibraries.end(), *file) != kCudaRuntimeLibraries.end();
  };
  unpacking.open_failed = [](std::string_view detail) { return RuntimeTexts::zip(detail); };
  unpacking.entry_failed = [](std::string_view detail) { return RuntimeTexts::zip(detail); };
  unpacking.create_failed = [&](std::string_view, std::string_view detail) { return RuntimeTexts::save(dest, detail); };
  unpacking.copy_failed = [&](std::string_view, std::string_view detail) { return RuntimeTexts::save(dest, detail); };
  auto extracted = unzip(archive, unpacking);
  std::error_code ignored;
  fs::remove(archive, ignored);
  if (!extracted) return extracted;
  // Extraction succeeds even when the filter matched nothing, so the presence of the required
  // libraries needs a check of its own.
  if (!cuda_runtime_complete(dest)) return std::unexpected(std::string(kRuntimeIncomplete));
  return {};
}

}  // namespace

// ---- archive entries ----

std::optional<std::string> entry_file_name(std::string_view name) {
  const auto cut = name.find_last_of("/\\");
  const std::string_view last = cut == std::string_view::npos ? name : name.substr(cut + 1);
  if (last.empty() || last == "..") return std::nullopt;
  return std::string(last);
}

// Letter case is ignored. "bin/llama-server" and "libggml.so" match by their ending, and
// "libllama.so.0" matches through ".so." because a version follows the extension. A name such as
// "README.md" matches neither way and is not extracted.
bool is_engine_file(std::string_view entry_name) {
  const std::string name = unicode::ascii_to_lower(entry_name);
  const std::string_view n(name);
  for (std::string_view ending : {"llama-server", "llama-server.exe", ".dll", ".so", ".dylib", ".metal"}) {
    if (n.ends_with(ending)) return true;
  }
  return n.find(".so.") != std::string_view::npos;
}

namespace {

// The filter and the failure texts both engine formats share. Each call returns a fresh object, so
// the count of extracted bytes starts at 0 for every archive.
Unpacking engine_unpacking(const fs::path& dest) {
  Unpacking unpacking;
  unpacking.dest = dest;
  unpacking.keep = is_engine_file;
  unpacking.open_failed = [](std::string_view detail) { return fmt::format("Invalid zip file: {}", detail); };
  unpacking.entry_failed = [](std::string_view detail) { return fmt::format("Zip entry error: {}", detail); };
  unpacking.create_failed = [](std::string_view file, std::string_view detail) {
    return fmt::format("Failed to create {}: {}", file, detail);
  };
  unpacking.copy_failed = [](std::string_view file, std::string_view detail) {
    return fmt::format("Failed to extract {}: {}", file, detail);
  };
  return unpacking;
}

}  // namespace

std::expected<void, std::string> extract_zip(const fs::path& archive, const fs::path& dest) {
  Unpacking unpacking = engine_unpacking(dest);
  auto extracted = unzip(archive, unpacking);
  if (extracted) make_server_executable(dest);
  return extracted;
}

namespace {

// A path of the archive as its entries name each other: "./", empty and "." parts dropped.
std::string archive_path(std::string_view name) {
  std::string out;
  std::size_t start = 0;
  while (start <= name.size()) {
    const auto end = name.find('/', start);
    const std::string_view part = name.substr(start,
                                              end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      out += part;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

// Gives "build/bin" for "build/bin/x.so" and an empty text for a name at the archive's top, which
// link_target takes to mean that no folder needs to be put in front.
std::string folder_of(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash));
}

// What one entry of a tar archive is, by its archive path.
struct TarItem {
  enum class Kind : std::uint8_t { File, Folder, Symlink, HardLink, Other };
  Kind kind = Kind::Other;
  std::string target;  // a link's target as the entry writes it
};

struct TarLink {
  std::string name;  // the entry's whole name
  std::string path;  // its archive path
  std::string file;  // the name it takes in the folder
};

// The archive path of the plain file a link of the archive leads to, through other links of the
// archive; or why it leads nowhere that can be installed.
std::expected<std::string, std::string> link_target(const std::map<std::string, TarItem, std::less<>>& items,
                                                    const std::string& path) {
  std::string at = path;
  // The bound ends circles such as a -> b -> a. There are 32 lookups and the last must find the
  // file itself, so a chain may have at most 31 links; a longer one gets the same message as a
  // circle.
  for (int hops = 0; hops < 32; ++hops) {
    const auto found = items.find(at);
    if (found == items.end()) {
      if (at == path) return std::unexpected(std::string("it is not in the archive"));
      return std::unexpected(fmt::format("no file of the archive is named {}", at));
    }
    const TarItem& item = found->second;
    switch (item.kind) {
      case TarItem::Kind::File: return at;
      case TarItem::Kind::Folder: return std::unexpected(fmt::format("{} is a folder", at));
      case TarItem::Kind::Other: return std::unexpected(fmt::format("{} is not a plain file", at));
      case TarItem::Kind::Symlink:
      case TarItem::Kind::HardLink: {
        const std::string_view target = item.target;
        if (target.empty()) return std::unexpected(std::string("its target is empty"));
        if (target.starts_with('/')) return std::unexpected(std::string("its target is an absolute path"));
        // Refuses any "..", even one that would stay inside the archive. Joining the target to the
        // folder below can therefore only lead further down from that folder.
        if (unsafe_entry_name(target)) return std::unexpected(std::string("its target climbs out of its folder"));
        // A symbolic link names its target from its own folder; a hard link from the archive's top.
        const std::string folder = item.kind == TarItem::Kind::Symlink ? folder_of(at) : std::string();
        at = archive_path(folder.empty() ? std::string(target) : folder + "/" + std::string(target));
        break;
      }
    }
  }
  return std::unexpected(std::string("its links go round in a circle"));
}

std::string link_text(std::string_view name, std::string_view target, std::string_view reason) {
  return fmt::format(
      "The engine archive holds a link that cannot be installed: {} points to {} ({}); nothing of it was installed. "
      "{}",
      unicode::escape_for_log(name), unicode::escape_for_log(target), reason, kUnchanged);
}

}  // namespace

// Works in two passes. The first reads the stream once, writes the plain engine files flat and
// remembers the links; the second resolves the links against everything seen. The archive can only
// be read forwards, so links cannot be settled while reading. Any error leaves files behind in
// `dest`, which the caller must discard.
std::expected<void, std::string> extract_tar_gz(const fs::path& archive_path_on_disk, const fs::path& dest) {
  struct archive* tar = archive_read_new();
  if (!tar) return std::unexpected(std::string("Failed to open archive: out of memory"));
  struct Closer {
    struct archive* tar;
    ~Closer() { archive_read_free(tar); }
  } closer{tar};
  archive_read_support_filter_gzip(tar);
  archive_read_support_format_tar(tar);
  if (archive_read_open_filename(tar, archive_path_on_disk.c_str(), 1 << 16) != ARCHIVE_OK) {
    return std::unexpected(fmt::format("Failed to open archive: {}", archive_error_string(tar)));
  }
  Unpacking unpacking = engine_unpacking(dest);
  // Every entry by its archive path, the files written by the archive path they came from, and the
  // links to recreate once every file is out (a link may come before its target).
  std::map<std::string, TarItem, std::less<>> items;
  std::map<std::string, std::string, std::less<>> written_from;
  std::vector<TarLink> links;
  while (true) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(tar, &entry);
    if (status == ARCHIVE_EOF) break;
    // libarchive's codes get more negative with severity. A mere warning is let through and the
    // entry is used; anything worse ends the extraction.
    if (status < ARCHIVE_WARN) {
      const char* text = archive_error_string(tar);
      return std::unexpected(fmt::format("Archive entry error: {}", text ? text : "unreadable entry"));
    }
    const char* path = archive_entry_pathname(entry);
    const std::string name = path ? path : "";
    if (unsafe_entry_name(name)) return std::unexpected(unsafe_name_text(name));
    if (name.empty()) continue;
    const std::string at = archive_path(name);
    TarItem item;
    // Tested before the file type, because a hard link entry can also be reported as a regular
    // file. Taken for one, it would be written as a separate file without its data.
    if (const char* hard = archive_entry_hardlink(entry)) {
      item = {TarItem::Kind::HardLink, hard};
    } else if (archive_entry_filetype(entry) == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      item = {TarItem::Kind::Symlink, target ? target : ""};
    } else if (archive_entry_filetype(entry) == AE_IFDIR) {
      item.kind = TarItem::Kind::Folder;
    } else if (archive_entry_filetype(entry) == AE_IFREG) {
      item.kind = TarItem::Kind::File;
    }
    const bool link = item.kind == TarItem::Kind::HardLink || item.kind == TarItem::Kind::Symlink;
    const bool file = item.kind == TarItem::Kind::File;
    // Recorded before the engine filter, so link_target also knows the entries that are not
    // extracted. When a path occurs twice the later entry counts.
    if (!at.empty()) items[at] = item;
    if (!(link || file) || !is_engine_file(name)) continue;
    const auto flat = entry_file_name(name);
    if (!flat) continue;
    if (link) {
      links.push_back({name, at, *flat});
      continue;
    }
    auto copied = copy_entry(unpacking, *flat,
                             [&](char* data, std::size_t size) -> std::expected<std::size_t, std::string> {
                               while (true) {
                                 const la_ssize_t got = archive_read_data(tar, data, size);
                                 if (got == ARCHIVE_RETRY) continue;
                                 if (got < 0) {
                                   const char* text = archive_error_string(tar);
                                   return std::unexpected(std::string(text ? text : "unreadable data"));
                                 }
                                 return static_cast<std::size_t>(got);
                               }
                             });
    if (!copied) return copied;
    // Follows the overwriting in create_file: if "a/x.so" and then "b/x.so" are written, the
    // folder holds the second and the map says "b/x.so".
    written_from[*flat] = at;
  }
  // The libraries' version chains (libllama.so.0 -> libllama.so.0.0.N) and second names: each one
  // leads to a file written above and becomes a second name of it in the folder (a copy where the
  // file system has no hard links). Every other link refuses the archive.
  for (const auto& link : links) {
    const TarItem& item = items.at(link.path);
    auto target = link_target(items, link.path);
    if (!target) return std::unexpected(link_text(link.name, item.target, target.error()));
    const std::string file = entry_file_name(*target).value_or("");
    const auto written = written_from.find(file);
    // The flat name alone does not prove that the right file is there. If "a/x.so" was overwritten
    // by "b/x.so", a link to "a/x.so" finds the name but a different origin, and is refused
    // instead of being tied to the wrong library.
    if (written == written_from.end() || written->second != *target) {
      return std::unexpected(
          link_text(link.name, item.target, fmt::format("{} is not one of the engine's files", *target)));
    }
    // Without this test, a link "lib/x.so" to "bin/x.so" would make the next step delete the only
    // copy of the file and then fail to link to it.
    if (file == link.file) continue;  // the file itself already has that name
    std::error_code ec;
    // A hard link cannot be created over an existing name, so whatever has the name goes first.
    // The result is not looked at, because a name that could not be freed shows up as an error in
    // the steps that follow.
    fs::remove(dest / link.file, ec);
    fs::create_hard_link(dest / file, dest / link.file, ec);
    if (ec) {
      ec.clear();
      fs::copy_file(dest / file, dest / link.file, fs::copy_options::overwrite_existing, ec);
      if (ec) return std::unexpected(unpacking.create_failed(link.file, error_text(ec)));
    }
    // The name now stands for the link's target. If a plain file had been written under it, its
    // data is no longer there, and a later link to that file must be refused.
    written_from.erase(link.file);  // a file no longer under that name cannot be a link's target
  }
  make_server_executable(dest);
  return {};
}

// ---- installation ----

namespace {

// The staging folder, emptied of what an earlier, interrupted change left there, and created.
std::expected<void, std::string> empty_staging(const fs::path& staging) {
  std::error_code ec;
  if (anything_at(staging)) {
    fs::remove_all(staging, ec);
    if (ec) return std::unexpected(fmt::format("Failed to clear an earlier incomplete install: {}", error_text(ec)));
  }
  fs::create_directories(staging, ec);
  if (ec) return std::unexpected(fmt::format("Failed to create the engine staging directory: {}", error_text(ec)));
  return {};
}

}  // namespace

// Fills `dest` with a complete engine: archive, checks, extraction, optional CUDA runtime, then
// the variant marker. It does not touch the installed engine. On failure it leaves partial files
// and possibly the archive in `dest`, and install_engine deletes that folder.
std::expected<void, std::string> download_engine_archive(const VerifiedFile& expected, const std::string& variant_id,
                                                         const fs::path& dest, const ProgressSink& progress,
                                                         const std::optional<VerifiedFile>& runtime) {
  const std::string& url = expected.url;
  const std::string lower = unicode::ascii_to_lower(url);
  // The ending of the address decides the extractor, whatever its letter case: a name ending in
  // ".TAR.GZ" goes to extract_tar_gz, any other to extract_zip.
  const bool tar_gz = lower.size() >= 7 && std::string_view(lower).ends_with(".tar.gz");
  const fs::path archive = dest / (tar_gz ? "llama-server.tar.gz" : "llama-server.zip");
  send_engine_progress(progress, "downloading", 0, "Starting download...");
  const platform::HttpClient client(download::client_options(std::chrono::seconds(10)));

  bool head = false;
  auto streamed = fetch_archive(client, url, archive, progress, "downloading", "Downloading", head);
  if (!streamed) {
    const auto& failure = streamed.error();
    switch (failure.kind) {
      case download::FailureKind::Status: return std::unexpected(fmt::format("Download failed: HTTP {}", failure.text));
      case download::FailureKind::Open:
        return std::unexpected(fmt::format("Failed to create temp file: {}", failure.text));
      case download::FailureKind::Write: return std::unexpected(fmt::format("Write error: {}", failure.text));
      case download::FailureKind::Request: return std::unexpected(fmt::format("Download failed: {}", failure.text));
      default:
        // The same kind of failure reads differently depending on the moment: before a successful
        // reply the download never began, after it the stream broke off.
        if (!head) return std::unexpected(fmt::format("Download failed: {}", failure.text));
        return std::unexpected(fmt::format("Download stream error: {}", failure.text));
    }
  }
  send_engine_progress(progress, "extracting", 0, "Extracting llama-server...");
  if (auto checked = check_download(archive, *streamed, expected); !checked) return checked;
  if (::access(archive.c_str(), R_OK) != 0)
    return std::unexpected(fmt::format("Failed to open archive: {}", errno_text(errno)));
  auto extracted = tar_gz ? extract_tar_gz(archive, dest) : extract_zip(archive, dest);
  if (!extracted) return extracted;
  if (runtime) {
    send_engine_progress(progress, "downloading-runtime", 0, "Downloading NVIDIA CUDA runtime...");
    if (auto fetched = fetch_cuda_runtime(client, *runtime, dest, progress); !fetched) return fetched;
  }
  // Written last, after the engine and any runtime are in place, so a marker in the folder means
  // that the steps before it succeeded. install_engine reads it back before the swap.
  if (auto written = app::write_whole_file((dest / kVariantFile).string(), variant_id); !written) {
    return std::unexpected(fmt::format("Failed to record the engine variant: {}", written.error()));
  }
  std::error_code ignored;
  fs::remove(archive, ignored);
  return {};
}

// Moves the old engine aside, moves the new one in, then deletes the old one. The old engine is
// kept until the new one has its name, so a failed second rename can be undone. `staging` must
// already be complete, since its contents are not examined here.
std::expected<void, std::string> swap_in_staged_engine(const fs::path& staging, const fs::path& engine,
                                                       const FolderOps& ops) {
  const fs::path parked = staging_paths(engine).previous;
  const auto rename = [&](const fs::path& from, const fs::path& to) {
    return retry_while_busy([&] { return ops.rename(from, to); }, ops);
  };
  const auto remove = [&](const fs::path& folder) {
    return retry_while_busy([&] { return ops.remove_all(folder); }, ops);
  };
  // A parked folder means that an earlier swap did not finish. If no engine is present, the parked
  // one is the only copy and goes back into place; if an engine is present, the parked one is a
  // leftover and is deleted, which also frees the name for this swap.
  if (anything_at(parked)) {
    if (!anything_at(engine)) {
      if (auto e = rename(parked, engine)) {
        return std::unexpected(
            fmt::format("Failed to restore the engine parked at {}: {}", parked.string(), error_text(e)));
      }
    } else if (auto e = remove(parked)) {
      return std::unexpected(
          fmt::format("Failed to clear {} from an earlier install: {}", parked.string(), error_text(e)));
    }
  }
  // Looked up only after the recovery above, so an engine just restored counts as installed and is
  // parked again for this swap.
  const bool had_engine = anything_at(engine);
  if (had_engine) {
    if (auto e = rename(engine, parked)) {
      return std::unexpected(fmt::format("Could not replace the installed engine; it may still be in use ({}). {}",
                                         error_text(e), kUnchanged));
    }
  }
  if (auto e1 = rename(staging, engine)) {
    if (!had_engine)
      return std::unexpected(fmt::format("Could not install the new engine ({}). {}", error_text(e1), kUnchanged));
    // Undoes the first rename. If that fails as well, the old engine still exists under the parked
    // name; the message says where, and the next call restores it from there.
    if (auto e2 = rename(parked, engine)) {
      return std::unexpected(
          fmt::format("Could not install the new engine ({}), and could not restore the previous one ({}); it is "
                      "parked at {}.",
                      error_text(e1), error_text(e2), parked.string()));
    }
    return std::unexpected(fmt::format("Could not install the new engine ({}). {}", error_text(e1), kUnchanged));
  }
  // The new engine is already in place, so a failure to delete the old one does not fail the
  // install. What remains is cleared by the next swap.
  if (had_engine) (void)remove(parked);
  return {};
}

// Checks the request first, then stops the running server, builds the engine in staging, verifies
// it there and swaps it in. A request refused before shutdown() leaves the server running. The
// guard taken here is held until the function returns, so it covers the swap and the clean-up.
std::expected<void, std::string> install_engine(const std::optional<std::string>& url, const std::string& variant_id,
                                                const ProgressSink& progress) {
  if (auto origin = release_origin(); !origin) return std::unexpected(std::move(origin.error()));
  if (auto origin = release_api_origin(); !origin) return std::unexpected(std::move(origin.error()));
  const auto known = engine_variants(true);
  if (std::none_of(known.begin(), known.end(), [&](const EngineVariant& v) { return v.id == variant_id; })) {
    return std::unexpected(
        fmt::format("{} is not an engine build this program offers. Choose one of the builds listed "
                    "in the Local AI settings.",
                    variant_id));
  }
  auto engine = engine_dir_for_changes();
  if (!engine) return std::unexpected(std::move(engine.error()));
  auto busy = BusyGuard::take();
  if (!busy) return std::unexpected(std::string(kBusyText));

  // What is fetched, and what it must be, comes from the release's own list before anything else.
  auto assets = release_assets();
  if (!assets) return std::unexpected(std::move(assets.error()));
  const auto variants = listed_variants(*assets, true);
  const auto listed = std::find_if(variants.begin(), variants.end(),
                                   [&](const EngineVariant& v) { return v.id == variant_id; });
  if (listed == variants.end()) {
    return std::unexpected(
        fmt::format("llama.cpp release {} lists no {} build, so it cannot be installed. Choose "
                    "another build in the Local AI settings, or use Ollama. {}",
                    kEngineReleaseTag, variant_id, kUnchanged));
  }
  // A given address only confirms the choice. It has to equal the listed one exactly, and what is
  // downloaded is the file looked up from the release's list, not the caller's text.
  if (url && *url != listed->download_url) {
    return std::unexpected(
        fmt::format("{} is not the listed download of the {} build ({}); only the listed builds are "
                    "installed. {}",
                    *url, variant_id, listed->download_url, kUnchanged));
  }
  auto archive = verified_file(*assets, entry_file_name(listed->download_url).value_or(""));
  if (!archive) return std::unexpected(std::move(archive.error()));
  std::optional<VerifiedFile> runtime;
  if (variant_id == "linux-cuda") {
    auto file = verified_file(*assets, cuda_runtime_asset(*assets).value_or(""));
    if (!file) return std::unexpected(std::move(file.error()));
    runtime = std::move(*file);
  }

  // Everything that can be refused from the list alone has been refused by now. The server has to
  // be stopped before the swap renames the folder it runs from.
  shutdown();
  const fs::path staging = staging_paths(*engine).staging;
  if (auto prepared = empty_staging(staging); !prepared) return prepared;
  std::error_code ec;

  // From here on `outcome` carries the first failure through the remaining steps. Each check runs
  // only while it is still a success, and no path returns early, so the staging folder is always
  // reached by the clean-up below.
  std::expected<void, std::string> outcome = download_engine_archive(*archive, variant_id, staging, progress, runtime);
  if (outcome && !regular_file(staging / kEngineBinary)) {
    outcome = std::unexpected(install_text(fmt::format("The downloaded engine did not contain {}.", kEngineBinary)));
  }
  if (outcome && runtime && !cuda_runtime_complete(staging)) {
    outcome = std::unexpected(install_text(kRuntimeIncomplete));
  }
  if (outcome && read_variant(staging).value_or("") != variant_id) {
    outcome = std::unexpected(install_text("The engine variant marker was not written."));
  }
  // The server must find every library it and the libraries beside it need, before it replaces
  // anything: in its own folder (links of its archive included) or on this system.
  if (outcome) outcome = check_engine_libraries(staging);
  if (outcome) {
    // Running the swap through the runtime can throw. Turning that into an outcome keeps the
    // clean-up and the normal error path. The paths are captured by value, so the task does not
    // depend on this function's locals.
    try {
      outcome = platform::Runtime::get().run_blocking(
          [staging, target = *engine] { return swap_in_staged_engine(staging, target); });
    } catch (const std::exception& e) {
      outcome = std::unexpected(fmt::format("The engine swap did not complete: {}", e.what()));
    }
  }
  // After a successful swap the folder has been renamed and there is nothing here to delete. A
  // failed clean-up does not change the result, because empty_staging clears the folder before the
  // next use.
  if (anything_at(staging)) fs::remove_all(staging, ec);
  if (outcome) send_engine_progress(progress, "done", 100, "llama-server installed successfully");
  return outcome;
}

// ---- the CUDA runtime repair ----

std::expected<void, std::string> install_cuda_runtime_files(const fs::path& staging, const fs::path& engine,
                                                            bool staged, const FolderOps& ops) {
  std::expected<void, std::string> outcome;
  if (staged) {
    if (!cuda_runtime_complete(staging)) {
      outcome = std::unexpected(std::string(kRuntimeIncomplete));
    } else {
      const fs::path displaced = staging / "displaced";
      std::vector<std::string_view> moved_aside, installed;
      std::error_code failure;
      for (std::string_view name : kCudaRuntimeLibraries) {
        const fs::path target = engine / name;
        if (anything_at(target)) {
          std::error_code ec;
          fs::create_directories(displaced, ec);
          if (ec) {
            failure = ec;
            break;
          }
          if ((failure = retry_while_busy([&] { return ops.rename(target, displaced / name); }, ops))) break;
          // Noted before the new file is moved in, so a failure of that second rename still brings
          // the old file back. Example with libraries A, B and C: A is replaced, B is moved aside
          // and the new B fails; then `installed` holds A, `moved_aside` holds A and B, and C was
          // never touched.
          moved_aside.push_back(name);
        }
        if ((failure = retry_while_busy([&] { return ops.rename(staging / name, target); }, ops))) break;
        installed.push_back(name);
      }
      if (failure) {
        // New files are deleted first to free their names, then the old ones are renamed back. A
        // library that had no earlier copy is simply gone again, as it was before.
        for (auto it = installed.rbegin(); it != installed.rend(); ++it) {
          std::error_code ignored;
          fs::remove(engine / *it, ignored);
        }
        bool all_back = true;
        for (auto it = moved_aside.rbegin(); it != moved_aside.rend(); ++it) {
          if (retry_while_busy([&] { return ops.rename(displaced / *it, engine / *it); }, ops)) all_back = false;
        }
        outcome = std::unexpected(fmt::format(
            "Could not install the NVIDIA runtime files ({}). The engine was left as it was.", error_text(failure)));
        // A library that could not be put back stays in the staging folder rather than being lost.
        if (!all_back) {
          // Returning here skips the removal of the staging folder below, which would delete the
          // displaced copies.
          return std::unexpected(fmt::format("{} Earlier copies of the runtime libraries are kept in {}.",
                                             outcome.error(), displaced.string()));
        }
      }
    }
  }
  if (anything_at(staging)) (void)retry_while_busy([&] { return ops.remove_all(staging); }, ops);
  return outcome;
}

// Only the libraries are fetched; the server binary and the variant marker stay as they are. The
// work uses the same staging folder as an install, which the busy guard makes possible, since only
// its holder gets this far.
std::expected<void, std::string> repair_cuda_runtime(const ProgressSink& progress) {
  constexpr std::string_view kNothingToRepair =
      "There is nothing to repair: the installed engine is not the NVIDIA CUDA engine this app installs, or it already "
      "has its NVIDIA runtime.";
  auto engine = engine_dir_for_changes();
  if (!engine) return std::unexpected(std::move(engine.error()));
  auto busy = BusyGuard::take();
  if (!busy) return std::unexpected(std::string(kBusyText));
  struct Notify {
    ~Notify() { app::notify_engine_state(); }  // on every way out, before the guard is released
  } notify;

  shutdown();
  const fs::path& E = *engine;
  if (read_variant(E) != "linux-cuda") return std::unexpected(std::string(kNothingToRepair));
  // With the runtime already complete, a present server binary makes this a success without any
  // download. If the binary is missing, the runtime is not what the engine lacks, and the call is
  // refused.
  if (!cuda_runtime_incomplete(E)) {
    if (read_variant(E) == "linux-cuda" && regular_file(E / kEngineBinary)) {
      send_engine_progress(progress, "done", 100, "NVIDIA CUDA runtime repaired");
      return {};
    }
    return std::unexpected(std::string(kNothingToRepair));
  }
  auto assets = release_assets();
  if (!assets) return std::unexpected(std::move(assets.error()));
  const auto runtime_name = cuda_runtime_asset(*assets);
  if (!runtime_name) {
    return std::unexpected(fmt::format(
        "llama.cpp release {} lists no NVIDIA CUDA runtime archive for Linux, so the runtime cannot be repaired from "
        "it. Install the CUDA 12 libraries from your system's NVIDIA packages, or run the engine on the CPU. The "
        "engine was left as it was.",
        kEngineReleaseTag));
  }
  auto runtime = verified_file(*assets, *runtime_name);
  if (!runtime) return std::unexpected(std::move(runtime.error()));
  const fs::path staging = staging_paths(E).staging;
  if (auto prepared = empty_staging(staging); !prepared) return prepared;
  std::error_code ec;

  // Starts as a success, so only a measured shortage of space stops the download. If statvfs
  // itself fails, the repair goes ahead.
  std::expected<void, std::string> staged;
  struct statvfs space {};
  if (::statvfs(staging.c_str(), &space) == 0) {
    // Uses the blocks available to ordinary users. With 4096-byte blocks, 262144 of them give 1024
    // MB and pass, while 262143 give 1023 and are refused. The cast comes before the
    // multiplication so that it is done in 64 bits.
    const std::uint64_t free_mb = (static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize) >> 20;
    if (free_mb < kRepairFreeMb) {
      staged = std::unexpected(fmt::format(
          "Not enough free disk space to repair the engine: about {} MB is needed in {}, and {} MB is free. Free some "
          "space, then try again.",
          kRepairFreeMb, staging.string(), free_mb));
    }
  }
  if (staged) {
    send_engine_progress(progress, "downloading-runtime", 0, "Starting download...");
    const platform::HttpClient client(download::client_options(std::chrono::seconds(10)));
    send_engine_progress(progress, "downloading-runtime", 0, "Downloading NVIDIA CUDA runtime...");
    staged = fetch_cuda_runtime(client, *runtime, staging, progress);
  }
  std::expected<void, std::string> installed;
  try {
    // Called even when staging failed, because this function also removes the staging folder. The
    // flag tells it to leave the engine alone in that case.
    installed = platform::Runtime::get().run_blocking(
        [staging, E, ok = staged.has_value()] { return install_cuda_runtime_files(staging, E, ok); });
  } catch (const std::exception& e) {
    installed = std::unexpected(fmt::format("The engine repair did not complete: {}", e.what()));
  }
  // The staging error comes first: after it the install step did nothing but clean up, and its own
  // result would hide the real cause.
  if (!staged) return staged;
  if (!installed) return installed;
  send_engine_progress(progress, "done", 100, "NVIDIA CUDA runtime repaired");
  return {};
}

// ---- removal and the CPU switch ----

std::expected<void, std::string> remove_engine() {
  auto engine = engine_dir_for_changes();
  if (!engine) return std::unexpected(std::move(engine.error()));
  auto busy = BusyGuard::take();
  if (!busy) return std::unexpected(std::string(kBusyText));
  shutdown();
  std::error_code ec;
  if (exists_at(*engine) || anything_at(*engine)) {
    fs::remove_all(*engine, ec);
    if (ec) return std::unexpected(fmt::format("Failed to remove {}: {}", engine->string(), error_text(ec)));
  }
  const auto [staging, previous] = staging_paths(*engine);
  // Takes an unfinished install, a parked older engine and the legacy folder along. A parked
  // engine left here would be renamed back into place by the next swap. Failures are ignored,
  // since the engine itself is already gone.
  for (const fs::path& side : {staging, previous, legacy_engine_dir()}) {
    if (anything_at(side)) fs::remove_all(side, ec);
  }
  return {};
}

// The switch is set before the notification, so whoever reads the state in response already finds
// it.
void run_on_cpu() {
  set_cpu_fallback();
  app::notify_engine_state();
}

}  // namespace morvantix::ai::llama_server
