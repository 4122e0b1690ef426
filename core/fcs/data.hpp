#pragma once
// The DATA segment decoded into an event matrix, and the whole-file read.

#include <filesystem>
#include <string_view>

#include "core/common/error.hpp"
#include "core/fcs/types.hpp"

namespace morvantix::fcs {

// Decodes list-mode DATA bytes (integer, 32/64-bit float or ASCII, either byte order) into
// $TOT rows x $PAR columns. Logarithmic integer channels are converted to linear values.
Result<EventMatrix> read_data_segment(std::string_view data, const FcsText& text);

// Opens and reads a whole FCS 2.0, 3.0 or 3.1 file: HEADER, TEXT and DATA, with every segment
// bounds-checked against the file size before it is read.
Result<FcsFile> read_file(const std::filesystem::path& path);

}  // namespace morvantix::fcs
