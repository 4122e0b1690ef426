#pragma once
// Whole-file reading and writing for the commands that move text and bytes between the page and
// files the user chose, and the file-name rules they share.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

namespace morvantix::app {

// The description of bytes that are not UTF-8 text.
inline constexpr std::string_view kNotUtf8Text = "stream did not contain valid UTF-8";

// The refusal of a path text holding a NUL character: the system would read the name only up to
// it and so reach another file than the one named.
inline constexpr std::string_view kNulInPathText = "the path contains a NUL character, which no file name can hold";
inline bool has_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// The system's error text for errno as the last failed call left it.
std::string last_error_text();

// An open file descriptor, closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting a failure of the close itself.
  std::expected<void, std::string> close();

 private:
  int fd_;
};

// Writes every byte to the open file `fd` (interrupted writes are repeated). The failure is the
// system's error text.
std::expected<void, std::string> write_all(int fd, std::string_view bytes);

// ---- files from outside, read whole ----
// A document is read only from a regular file of bounded size: a folder, a named pipe, a device or
// a socket is refused before a byte is read (reading one may never end, or never answer), and so
// is a file larger than its limit, which no real file of its kind comes near.
inline constexpr std::uint64_t kMaxDocumentBytes = std::uint64_t{256} << 20;  // workspaces, matrices, Gating-ML
inline constexpr std::uint64_t kMaxLabelFileBytes = std::uint64_t{1} << 30;   // label tables: a line per event

struct FileLimit {
  std::uint64_t max_bytes;
  std::string_view what;  // the kind of file, for the size message: "a workspace"
};

struct FileReadFailure {
  enum class Kind { System, NotRegular, TooLarge };
  Kind kind = Kind::System;
  // Without the path: the system's error text or kNulInPathText, "not a regular file but a named
  // pipe (FIFO)" (a folder, a device, a socket), "the file is 1073741824 bytes (1024.0 MiB), more
  // than the 268435456 bytes (256 MiB) that a workspace can be".
  std::string text;

  // The text for a message that does not name the file otherwise: a refusal after the path
  // ("{path}: {text}"), the system's error text alone.
  std::string naming(std::string_view path) const;
};

// The whole content of the regular file at `path`, at most limit.max_bytes bytes. A file that
// grows past the limit while it is read is refused as too large.
std::expected<std::string, FileReadFailure> read_regular_file(const std::string& path, const FileLimit& limit);

// The same, as UTF-8 text; other content fails with kNotUtf8Text (a System failure).
std::expected<std::string, FileReadFailure> read_regular_text_file(const std::string& path, const FileLimit& limit);

// Creates or truncates the file and writes every byte (interrupted writes are repeated). Failure:
// the system's error text, and whether the file could not even be created. No temporary file; a
// failed write can leave part of the file.
struct WriteFailure {
  std::string text;
  bool creating = false;
};
std::expected<void, WriteFailure> write_file_bytes(const std::string& path, std::string_view bytes);
// The same, failing with the error text alone.
std::expected<void, std::string> write_whole_file(const std::string& path, std::string_view bytes);

// ---- the state of a file on disk ----
// What tells a file rewritten or replaced at the same path from the one read before: its size, its
// last-write time, and its identity (device and inode), which a file renamed over the old one
// changes even when size and time agree.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// The file's stamp now (links followed); none when its metadata cannot be read.
std::optional<FileStamp> file_stamp(std::string_view path);

// The last component of a path: the text after the last "/", trailing "/" ignored; empty when
// there is none (a root, or a path ending in "..").
std::string_view file_name_of(std::string_view path);

// The text after the last point of the file name; none when the name has no point, its only
// point is its first character, or it is "..".
std::optional<std::string_view> extension_of(std::string_view path);

// Whether the extension equals `extension` (lower-case ASCII) with ASCII case ignored.
bool has_extension(std::string_view path, std::string_view extension);

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The bytes with the UTF-8 byte-order mark in front, unless they begin with it already.
std::string with_utf8_bom(std::string_view bytes);

}  // namespace morvantix::app
