// The whole-file read: HEADER, TEXT and DATA, each checked against the file size before reading.

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>

#include "core/common/file_kind.hpp"
#include "core/fcs/data.hpp"
#include "core/fcs/reader_support.hpp"
#include "core/fcs/text.hpp"

namespace morvantix::fcs {

namespace {

CoreError parse_error(std::string text) { return CoreError::fcs_parse(std::move(text)); }

CoreError last_os_error() { return CoreError::io(std::error_code(errno, std::system_category())); }

CoreError ended_early(std::size_t got, std::size_t length, std::uint64_t offset) {
  return CoreError::io(
      fmt::format("the file ended after {} of {} bytes at offset {}: it was changed or truncated while being read", got,
                  length, offset));
}

// A file opened for reading through an 8 KiB buffer; large reads go straight into the caller's memory.
class InputFile {
 public:
  // Only a regular file: a folder, a device or a named pipe has no segments at offsets, and
  // opening a pipe would wait for a writer for ever. The path is looked at before it is opened
  // (opening a device can already act on it), and again once open.
  static Result<InputFile> open(const std::filesystem::path& path) {
    const auto not_regular = [&](mode_t mode) {
      return CoreError::io(fmt::format("{} is not a regular file but {}", path.string(), non_regular_file_kind(mode)));
    };
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return fail(last_os_error());
    if (!S_ISREG(info.st_mode)) return fail(not_regular(info.st_mode));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fail(last_os_error());
    const bool opened_regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    std::FILE* file = opened_regular ? ::fdopen(fd, "rb") : nullptr;
    if (!file) {
      const CoreError failure = opened_regular ? last_os_error() : not_regular(info.st_mode);
      ::close(fd);
      return fail(failure);
    }
    InputFile input(file);
    if (std::setvbuf(file, nullptr, _IOFBF, 8192) != 0) return fail(last_os_error());
    return input;
  }

  Result<std::uint64_t> size() {
    if (fseeko(file_.get(), 0, SEEK_END) != 0) return fail(last_os_error());
    const off_t end = ftello(file_.get());
    if (end < 0) return fail(last_os_error());
    if (fseeko(file_.get(), 0, SEEK_SET) != 0) return fail(last_os_error());
    return static_cast<std::uint64_t>(end);
  }

  // Reads exactly `length` bytes from `offset`.
  Result<void> read_exact(std::uint64_t offset, char* buffer, std::size_t length) {
    if (fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) != 0) return fail(last_os_error());
    const std::size_t got = std::fread(buffer, 1, length, file_.get());
    if (got == length) return {};
    if (std::ferror(file_.get())) return fail(last_os_error());
    return fail(ended_early(got, length, offset));
  }

  int descriptor() const { return ::fileno(file_.get()); }

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  explicit InputFile(std::FILE* file) : file_(file) {}
  std::unique_ptr<std::FILE, Closer> file_;
};

// The DATA segment read straight from the file, a piece at a time into the caller's scratch buffer
// (positioned reads, so several threads can read at once).
class FileSource final : public DataSource {
 public:
  FileSource(int descriptor, std::uint64_t begin, std::uint64_t length)
      : descriptor_(descriptor), begin_(begin), length_(length) {}
  std::uint64_t size() const override { return length_; }
  Result<std::span<const unsigned char>> fetch(std::uint64_t offset, std::size_t length,
                                               std::vector<unsigned char>& scratch) const override {
    if (scratch.size() < length) scratch.resize(length);
    std::size_t got = 0;
    while (got < length) {
      const std::uint64_t at = begin_ + offset + got;
      const ssize_t n = ::pread(descriptor_, scratch.data() + got, length - got, static_cast<off_t>(at));
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(last_os_error());
      }
      if (n == 0) return fail(ended_early(got, length, begin_ + offset));
      got += static_cast<std::size_t>(n);
    }
    return std::span<const unsigned char>(scratch.data(), length);
  }

 private:
  int descriptor_;
  std::uint64_t begin_;
  std::uint64_t length_;
};

Result<FcsText> read_text(InputFile& file, const FcsHeader& header, std::uint64_t size) {
  if (header.text_end < header.text_begin) {
    return fail(parse_error(fmt::format("HEADER gives the TEXT segment as bytes {}-{}: not a valid FCS file",
                                        header.text_begin, header.text_end)));
  }
  if (header.text_end >= size) {
    return fail(parse_error(fmt::format(
        "TEXT segment (bytes {}-{}) runs past the end of the file ({} bytes): the file is truncated, or its HEADER "
        "is corrupt",
        header.text_begin, header.text_end, size)));
  }
  std::string bytes(header.text_end - header.text_begin + 1, '\0');
  if (auto read = file.read_exact(header.text_begin, bytes.data(), bytes.size()); !read) return fail(read.error());
  return parse_text_segment(bytes, header.version);
}

Result<FcsFile> read_whole_file(const std::filesystem::path& path) {
  auto file = InputFile::open(path);
  if (!file) return fail(file.error());
  const auto size = file->size();
  if (!size) return fail(size.error());
  if (*size < kHeaderSize) {
    return fail(parse_error(
        fmt::format("File is {} bytes, shorter than the 58-byte FCS HEADER: not an FCS file, or truncated", *size)));
  }
  std::array<char, kHeaderSize> header_bytes{};
  if (auto read = file->read_exact(0, header_bytes.data(), header_bytes.size()); !read) return fail(read.error());
  auto header = parse_header({header_bytes.data(), header_bytes.size()});
  if (!header) return fail(header.error());
  auto text = read_text(*file, *header, *size);
  if (!text) return fail(text.error());

  // $BEGINDATA and $ENDDATA win over the HEADER whenever present.
  const std::uint64_t begin = text->begin_data.value_or(header->data_begin);
  const std::uint64_t end = text->end_data.value_or(header->data_end);
  std::uint64_t length = end >= begin ? detail::saturating_add(end - begin, 1) : 1;
  // Some writers give an exclusive end, one past the last byte of the file.
  if (detail::saturating_add(begin, length) == detail::saturating_add(*size, 1)) --length;
  if (detail::saturating_add(begin, length) > *size) {
    return fail(parse_error(fmt::format(
        "DATA segment (bytes {}-{}) runs past the end of the file ({} bytes): the file is truncated, or $ENDDATA is "
        "wrong",
        begin, end, *size)));
  }
  // Decoded from the file in pieces: only the bytes the events need are read, and no second copy
  // of the segment is held beside the matrix.
  auto events = read_data_segment(FileSource(file->descriptor(), begin, length), *text);
  if (!events) return fail(events.error());
  return FcsFile{*header, std::move(*text), std::move(*events)};
}

}  // namespace

Result<FcsFile> read_file(const std::filesystem::path& path) {
  return detail::guard_allocation(
      [&] { return fmt::format("Not enough memory to read the FCS file {}", path.string()); },
      [&] { return read_whole_file(path); });
}

}  // namespace morvantix::fcs
