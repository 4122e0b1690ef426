#include "app/platform/atomic_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <random>
#include <set>

#include <fmt/format.h>

#include "app/platform/app_paths.hpp"

namespace morvantix::platform {

namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

std::expected<void, std::error_code> write_whole_file(const std::filesystem::path& path, std::string_view content,
                                                      unsigned permissions) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(permissions));
  if (fd < 0) return std::unexpected(last_error());
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const auto error = last_error();
      ::close(fd);
      return std::unexpected(error);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const auto error = last_error();
    ::close(fd);
    return std::unexpected(error);
  }
  if (::close(fd) != 0) return std::unexpected(last_error());
  return {};
}

// Flushes a folder's entries (a new or renamed file in it) to stable storage. Best effort: some
// file systems cannot flush a folder, and the file's own content is flushed already.
void flush_folder_of(const std::filesystem::path& file) {
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Adds the folder to the list of folders that may hold our temporary files, once per run. Best
// effort: without an application-data folder, or when the list cannot be written, the write goes
// ahead; only a later clean-up of that folder is lost.
void note_temp_folder(const std::filesystem::path& folder) {
  static std::mutex mutex;
  static std::set<std::filesystem::path> noted;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, ec).lexically_normal();
  // One line per folder: a name with a line break cannot be listed.
  if (ec || absolute.native().find('\n') != std::string::npos) return;
  std::lock_guard lock(mutex);
  if (noted.contains(absolute)) return;
  const auto data = app_data_dir();
  if (!data) return;
  // The application-data folder is cleaned at every start without being listed.
  if (absolute == std::filesystem::absolute(*data, ec).lexically_normal()) return;
  std::filesystem::create_directories(*data, ec);
  const std::filesystem::path list = *data / kTempFoldersFileName;
  // One append of one line: a whole line even when another running copy of the program appends.
  const int fd = ::open(list.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string line = absolute.native() + "\n";
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  if (written) noted.insert(absolute);
}

}  // namespace

std::expected<void, AtomicWriteError> replace_file(const std::filesystem::path& target, std::string_view content,
                                                   const std::filesystem::path& temp_path, unsigned permissions) {
  // The system reads a name only up to a NUL, so such a path would write some other file.
  for (const auto* p : {&target, &temp_path}) {
    if (p->native().find('\0') != std::string::npos) {
      return std::unexpected(AtomicWriteError{*p, std::make_error_code(std::errc::invalid_argument), false});
    }
  }
  if (auto written = write_whole_file(temp_path, content, permissions); !written) {
    return std::unexpected(AtomicWriteError{temp_path, written.error(), false});
  }
  flush_folder_of(temp_path);
  std::error_code ec;
  std::filesystem::rename(temp_path, target, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp_path, ignored);
    return std::unexpected(AtomicWriteError{target, ec, true});
  }
  flush_folder_of(target);
  return {};
}

std::expected<void, AtomicWriteError> replace_file(const std::filesystem::path& target, std::string_view content) {
  std::filesystem::path temp = target;
  temp += ".tmp";
  return replace_file(target, content, temp);
}

std::filesystem::path unique_temp_path(const std::filesystem::path& target) {
  static std::atomic<std::uint64_t> counter{0};
  static const std::uint64_t seed = [] {
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ device() ^ static_cast<std::uint64_t>(::getpid());
  }();
  // SplitMix64 of seed + counter: distinct for every call of this process.
  std::uint64_t z = seed + 0x9E3779B97F4A7C15ull * (counter.fetch_add(1) + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  std::string name = target.filename().string();
  if (name.empty()) name = "file";
  return target.parent_path() / fmt::format(".{}.{:016x}.tmp", name, z);
}

bool is_unique_temp_name(std::string_view name) {
  constexpr std::size_t kDigits = 16;
  constexpr std::string_view kSuffix = ".tmp";
  // "." + at least one character of the target's name + "." + the digits + ".tmp"
  if (name.size() < 3 + kDigits + kSuffix.size() || !name.starts_with('.') || !name.ends_with(kSuffix)) return false;
  const std::string_view digits = name.substr(name.size() - kSuffix.size() - kDigits, kDigits);
  if (name[name.size() - kSuffix.size() - kDigits - 1] != '.') return false;
  return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::expected<void, AtomicWriteError> replace_file_via_unique_temp(const std::filesystem::path& target,
                                                                   std::string_view content, unsigned permissions) {
  const std::filesystem::path temp = unique_temp_path(target);
  note_temp_folder(temp.parent_path().empty() ? std::filesystem::path(".") : temp.parent_path());
  auto replaced = replace_file(target, content, temp, permissions);
  // A failed rename has removed the temporary file already; a failed write may leave part of it.
  if (!replaced && !replaced.error().during_rename) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
  }
  return replaced;
}

}  // namespace morvantix::platform
