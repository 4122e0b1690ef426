#pragma once
// Whole-file reading and writing for the commands that move text and bytes between the page and
// files the user chose, and the file-name rules they share.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace morvantix::app {

// The description of bytes that are not UTF-8 text.
inline constexpr std::string_view kNotUtf8Text = "stream did not contain valid UTF-8";

// The refusal of a path text holding a NUL character: the system would read the name only up to
// it and so reach another file than the one named.
inline constexpr std::string_view kNulInPathText = "the path contains a NUL character, which no file name can hold";
inline bool has_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// The system's error text for errno as the last failed call left it.
std::string last_error_text();

// The bytes of the whole file; with `max_bytes`, at most max_bytes + 1 of them. The failure is
// the system's error text, or kNulInPathText.
std::expected<std::string, std::string> read_file_bytes(const std::string& path,
                                                        std::optional<std::uint64_t> max_bytes = std::nullopt);

// Writes every byte to the open file `fd` (interrupted writes are repeated). The failure is the
// system's error text.
std::expected<void, std::string> write_all(int fd, std::string_view bytes);

// The whole file as text. With `max_bytes`, at most max_bytes + 1 bytes are read, so a caller can
// tell a file over the limit whatever it grew to (`too_large` is then set and the text is not
// checked). Failures: the system's error text ("No such file or directory (os error 2)") or
// kNotUtf8Text.
struct ReadText {
  std::string text;
  bool too_large = false;
};
std::expected<ReadText, std::string> read_text_file_at_most(const std::string& path,
                                                            std::optional<std::uint64_t> max_bytes = std::nullopt);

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
