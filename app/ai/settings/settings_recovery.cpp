/*
 * Prepares the fallback for a settings file that could not be read: it copies the file aside, then
 * words the warning according to whether the copy succeeded. A copy's name comes from the file's
 * modification time and size, so an unchanged file leads to the same name again, and the copy
 * already there is recognised by its content. The text read is wiped after use, because an older
 * settings file may hold secrets in plain text.
 */
#include "app/ai/settings/settings_recovery.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "app/data/file_io.hpp"
#include "app/platform/secret_string.hpp"

namespace morvantix::ai {

namespace {

// The most other names tried when the copy's name is taken.
constexpr int kCopyNameTries = 100;

// The nanoseconds are padded to nine digits so that seconds and fraction cannot run together
// ambiguously: 12 s, 345 ns and 678 bytes give "12000000345-678".
std::string version_of(const struct stat& info) {
  return fmt::format("{}{:09}-{}", static_cast<long long>(info.st_mtim.tv_sec), static_cast<long>(info.st_mtim.tv_nsec),
                     static_cast<long long>(info.st_size));
}

// Attempt 0 has no suffix and attempt 1 gives "-2", so a second copy of ai_settings.json is named
// like ai_settings.unreadable-12000000345-678-2.json.
std::filesystem::path copy_name(const std::filesystem::path& file, std::string_view version, int attempt) {
  std::filesystem::path copy = file;
  const std::string suffix = attempt == 0 ? std::string() : fmt::format("-{}", attempt + 1);
  copy.replace_filename(
      fmt::format("{}.unreadable-{}{}{}", file.stem().string(), version, suffix, file.extension().string()));
  return copy;
}

std::string too_large_text(std::uint64_t size) {
  return fmt::format("it is {} bytes, more than the {} bytes (1 MiB) of which a copy is kept", size,
                     kMaxDamagedCopyBytes);
}

// The whole content of the open regular file, at most kMaxDamagedCopyBytes.
std::expected<std::string, std::string> read_bounded(int fd) {
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The error text is taken first, since the cleanup calls below could change errno.
      const std::string failure = app::last_error_text();
      ::explicit_bzero(buffer, sizeof buffer);
      platform::wipe(content);
      return std::unexpected(failure);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
    // The limit is checked again while reading, because the file may have grown since its size was
    // taken. The content passes the limit by at most one buffer before the read stops.
    if (content.size() > kMaxDamagedCopyBytes) {
      const std::size_t size = content.size();
      ::explicit_bzero(buffer, sizeof buffer);
      platform::wipe(content);
      return std::unexpected(too_large_text(size));
    }
  }
  ::explicit_bzero(buffer, sizeof buffer);
  return content;
}

// True when `path` is a regular file (no link followed) holding exactly `content`.
bool holds(const std::filesystem::path& path, const std::string& content) {
  // O_NONBLOCK keeps the open from hanging when the name belongs to a FIFO. Any failure in this
  // function counts as "not the same content", which makes the caller try the next name.
  app::Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (static_cast<std::uint64_t>(info.st_size) != content.size()) return false;
  auto other = read_bounded(fd.get());
  if (!other) return false;
  const bool same = *other == content;
  platform::wipe(*other);
  return same;
}

}  // namespace

std::optional<std::filesystem::path> damaged_copy_path(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  return copy_name(file, version_of(info), 0);
}

std::expected<std::filesystem::path, std::string> keep_damaged_copy(const std::filesystem::path& file) {
  // Type, size and content are all taken through this one descriptor, so they describe the same
  // file even if the path is replaced meanwhile.
  app::Descriptor source(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (source.get() < 0) return std::unexpected(app::last_error_text());
  struct stat info {};
  if (::fstat(source.get(), &info) != 0) return std::unexpected(app::last_error_text());
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("it is not a regular file"));
  if (static_cast<std::uint64_t>(info.st_size) > kMaxDamagedCopyBytes) {
    return std::unexpected(too_large_text(static_cast<std::uint64_t>(info.st_size)));
  }
  auto content = read_bounded(source.get());
  if (!content) return std::unexpected(std::move(content.error()));
  const std::string version = version_of(info);
  // This error stands only if all the attempts end in `continue`; every other way out of the loop
  // replaces it.
  std::expected<std::filesystem::path, std::string> kept = std::unexpected(
      fmt::format("every name for a copy beside it is taken"));
  for (int attempt = 0; attempt < kCopyNameTries; ++attempt) {
    const auto copy = copy_name(file, version, attempt);
    // O_EXCL makes the check for a free name and the creation one step, so an existing file or
    // link is never opened for writing.
    app::Descriptor target(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (target.get() < 0) {
      if (errno != EEXIST) {
        kept = std::unexpected(app::last_error_text());
        break;
      }
      if (holds(copy, *content)) {
        kept = copy;
        break;
      }
      continue;  // another file has that name: it is never replaced
    }
    auto written = app::write_all(target.get(), *content);
    // The copy counts as kept only once it is flushed to disk, because the original may be
    // overwritten after that.
    if (written && ::fsync(target.get()) != 0) written = std::unexpected(app::last_error_text());
    // An incomplete copy is removed, so that it does not occupy the name and pass for a kept one.
    if (!written) {
      ::unlink(copy.c_str());
      kept = std::unexpected(std::move(written.error()));
    } else {
      kept = copy;
    }
    break;
  }
  platform::wipe(*content);
  return kept;
}

// An empty `copy` in the result means that nothing was kept. The second warning promises that the
// file will not be overwritten, and it is the caller that has to hold to this.
DamagedSettings recover_damaged_settings(const std::filesystem::path& file, std::string_view reason) {
  DamagedSettings out;
  out.settings = default_ai_settings();
  out.settings.privacy_mode = PrivacyMode::Strict;
  auto copy = keep_damaged_copy(file);
  if (copy) {
    out.copy = *copy;
    out.warning = fmt::format(
        "{} could not be read ({}); a copy of it was kept at {}. Until you save the AI settings again, the built-in "
        "ones are used with privacy mode Strict / Air-Gapped (local models only).",
        file.string(), reason, copy->string());
  } else {
    out.warning = fmt::format(
        "{} could not be read ({}), and no copy of it could be kept ({}), so it will not be overwritten. Until it is "
        "mended or removed, the built-in settings are used with privacy mode Strict / Air-Gapped (local models only).",
        file.string(), reason, copy.error());
  }
  return out;
}

}  // namespace morvantix::ai
