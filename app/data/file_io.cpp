/*
 * Reads and writes whole files through POSIX descriptors and answers questions about paths.
 * Reading checks the file's type and size before taking in any content and enforces the limit
 * again as data arrives; the text variant adds a UTF-8 check on the finished bytes. Writing goes
 * through write_file_bytes, which truncates the target, loops in write_all and then closes
 * explicitly. Errors are passed back as text taken from errno, so last_error_text has to run
 * before another call can change it.
 */
#include "app/data/file_io.hpp"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/common/error.hpp"
#include "core/common/file_kind.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::app {

std::optional<FileStamp> file_stamp(std::string_view path) {
  if (has_nul(path)) return std::nullopt;
  // The view is copied into a std::string below because stat needs a terminated name, which a
  // string_view does not promise.
  struct stat st {};
  if (::stat(std::string(path).c_str(), &st) != 0) return std::nullopt;
  // Seconds are widened to 64 bits before the multiplication, then the nanoseconds are added: 2 s
  // and 5 ns give 2000000005.
  return FileStamp{static_cast<std::uint64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                   static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::string last_error_text() { return os_error_text({errno, std::system_category()}); }

std::expected<void, std::string> Descriptor::close() {
  // The member is set to -1 before the call, so the destructor cannot close the same number again
  // even if this close fails. By then that number could already belong to another open file.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return std::unexpected(last_error_text());
  return {};
}

// A write may accept fewer bytes than offered, so the loop drops what was taken and offers the
// rest: if 4 of 10 bytes go out, the next call gets the remaining 6. Empty input succeeds without
// a system call.
std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error_text());
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

namespace {

// The System kind also carries the NUL and UTF-8 refusals, so naming() returns those without the
// path as well.
FileReadFailure system_failure(std::string text) { return {FileReadFailure::Kind::System, std::move(text)}; }

FileReadFailure not_regular(mode_t mode) {
  return {FileReadFailure::Kind::NotRegular, fmt::format("not a regular file but {}", non_regular_file_kind(mode))};
}

std::string limit_text(const FileLimit& limit) {
  return fmt::format("{} bytes ({} MiB) that {} can be", limit.max_bytes, limit.max_bytes >> 20, limit.what);
}

// The exact byte count stands beside the rounded one because rounding can hide the difference: one
// byte over 256 MiB still prints as 256.0 MiB.
FileReadFailure too_large(std::uint64_t size, const FileLimit& limit) {
  return {FileReadFailure::Kind::TooLarge,
          fmt::format("the file is {} bytes ({:.1f} MiB), more than the {}", size,
                      static_cast<double>(size) / static_cast<double>(1 << 20), limit_text(limit))};
}

}  // namespace

std::string FileReadFailure::naming(std::string_view path) const {
  if (kind == Kind::System) return text;
  return fmt::format("{}: {}", path, text);
}

std::expected<std::string, FileReadFailure> read_regular_file(const std::string& path, const FileLimit& limit) {
  if (has_nul(path)) return std::unexpected(system_failure(std::string(kNulInPathText)));
  // Looked at before opening, since opening a device can already act on it; and again once open,
  // in case the name was pointed elsewhere in between. Without O_NONBLOCK, opening a named pipe
  // would wait for a writer.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(system_failure(last_error_text()));
  if (!S_ISREG(info.st_mode)) return std::unexpected(not_regular(info.st_mode));
  // O_NOCTTY keeps a terminal opened by this call from becoming the controlling terminal, and
  // O_CLOEXEC keeps the descriptor out of programs started later.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return std::unexpected(system_failure(last_error_text()));
  // fstat describes the file actually opened, whatever the path names by now, so the type and size
  // used from here on belong to the bytes that will be read.
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(system_failure(last_error_text()));
  if (!S_ISREG(info.st_mode)) return std::unexpected(not_regular(info.st_mode));
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > limit.max_bytes) return std::unexpected(too_large(size, limit));

  std::string bytes;
  // The size is only a reservation. Reading goes on until read returns 0, so a file that grew or
  // shrank since is still taken as it is.
  bytes.reserve(static_cast<std::size_t>(size));
  char buffer[1 << 16];
  // The buffer is wiped when the read ends: the file may hold a secret (a legacy settings file).
  struct Wipe {
    char* data;
    std::size_t size;
    // explicit_bzero is used since a plain memset on a buffer about to go out of scope may be
    // optimised away. As a destructor it runs on every return below.
    ~Wipe() { ::explicit_bzero(data, size); }
  } wipe{buffer, sizeof buffer};
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_failure(last_error_text()));
    }
    // Checked before appending, so `bytes` never exceeds the limit. With a limit of 100 and 90
    // bytes held, a read of 10 is accepted and one of 11 is refused.
    if (bytes.size() + static_cast<std::size_t>(n) > limit.max_bytes) {
      return std::unexpected(
          FileReadFailure{FileReadFailure::Kind::TooLarge,
                          fmt::format("the file grew past the {} while it was read", limit_text(limit))});
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

std::expected<std::string, FileReadFailure> read_regular_text_file(const std::string& path, const FileLimit& limit) {
  auto bytes = read_regular_file(path, limit);
  if (bytes && !unicode::is_valid_utf8(*bytes)) return std::unexpected(system_failure(std::string(kNotUtf8Text)));
  return bytes;
}

// `creating` is true for failures up to and including open. Once open succeeds the old content is
// gone, so a later failure leaves it false. The mode 0644 applies only to a newly created file and
// is reduced by the umask.
std::expected<void, WriteFailure> write_file_bytes(const std::string& path, std::string_view bytes) {
  if (has_nul(path)) return std::unexpected(WriteFailure{std::string(kNulInPathText), true});
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return std::unexpected(WriteFailure{last_error_text(), true});
  if (auto written = write_all(fd.get(), bytes); !written) return std::unexpected(WriteFailure{written.error()});
  // Some file systems report a failed write only at close, and the destructor would drop that
  // error.
  if (auto closed = fd.close(); !closed) return std::unexpected(WriteFailure{closed.error()});
  return {};
}

std::expected<void, std::string> write_whole_file(const std::string& path, std::string_view bytes) {
  if (auto written = write_file_bytes(path, bytes); !written) return std::unexpected(std::move(written.error().text));
  return {};
}

// The result is a view into `path` and must not outlive it. "/a/b.fcs/" gives "b.fcs", while "/"
// and "a/.." give an empty name.
std::string_view file_name_of(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "..") return {};
  return name;
}

// "a.tar.gz" gives "gz" and ".profile" gives none. A name ending in a point, such as "data.",
// gives an empty extension rather than none.
std::optional<std::string_view> extension_of(std::string_view path) {
  const std::string_view name = file_name_of(path);
  const std::size_t point = name.rfind('.');
  if (point == std::string_view::npos || point == 0) return std::nullopt;
  return name.substr(point + 1);
}

// Only the path's side is lowered, so `extension` must already be lower case and without the
// point: "fcs" matches "A.FCS", "FCS" matches nothing.
bool has_extension(std::string_view path, std::string_view extension) {
  const auto found = extension_of(path);
  return found && unicode::ascii_to_lower(*found) == extension;
}

// Applying this twice changes nothing further, and empty input yields the mark alone.
std::string with_utf8_bom(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Bom)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + kUtf8Bom.size());
  out += kUtf8Bom;
  out += bytes;
  return out;
}

}  // namespace morvantix::app
