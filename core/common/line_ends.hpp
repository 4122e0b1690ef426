#pragma once
// Line ends of text files written on any system.

#include <string>
#include <string_view>
#include <vector>

namespace morvantix::text {

// The text with every CR LF pair written as a lone LF (other CRs are kept).
std::string lf_line_ends(std::string_view text);

// The lines of the text, each without its LF or CR LF end; a final line end adds no empty line.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace morvantix::text
