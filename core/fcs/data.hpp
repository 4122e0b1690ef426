#pragma once
// The DATA segment decoded into an event matrix, and the whole-file read.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "core/common/error.hpp"
#include "core/fcs/types.hpp"

namespace morvantix::fcs {

// Where the bytes of a DATA segment come from: memory, or the file itself a piece at a time.
class DataSource {
 public:
  virtual ~DataSource() = default;
  // The segment's length in bytes.
  virtual std::uint64_t size() const = 0;
  // The `length` bytes from `offset` of the segment (offset + length <= size()), either in place or
  // copied into `scratch`; may be called from several threads at once.
  virtual Result<std::span<const unsigned char>> fetch(std::uint64_t offset, std::size_t length,
                                                       std::vector<unsigned char>& scratch) const = 0;
};

// Decodes list-mode DATA (integer, 32/64-bit float or ASCII, either byte order) into $TOT rows x
// $PAR columns. Integer and float segments are fetched only as far as the events reach; their
// decoding fails with stopped_error (core/common/program_stop.hpp) at the program's stop.
Result<EventMatrix> read_data_segment(const DataSource& source, const FcsText& text);

// Decodes list-mode DATA bytes (integer, 32/64-bit float or ASCII, either byte order) into
// $TOT rows x $PAR columns. Logarithmic integer channels are converted to linear values.
Result<EventMatrix> read_data_segment(std::string_view data, const FcsText& text);

// Opens and reads a whole FCS 2.0, 3.0 or 3.1 file: HEADER, TEXT and DATA, with every segment
// bounds-checked against the file size before it is read.
Result<FcsFile> read_file(const std::filesystem::path& path);

}  // namespace morvantix::fcs
