#pragma once
// Line ends of text files written on any system.

#include <string>
#include <string_view>

namespace morvantix::text {

// The text with every CR LF pair written as a lone LF (other CRs are kept).
std::string lf_line_ends(std::string_view text);

}  // namespace morvantix::text
