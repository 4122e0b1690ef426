#pragma once
// The FCS HEADER (58 bytes of segment offsets) and the TEXT segment (delimited keyword/value pairs).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/error.hpp"
#include "core/fcs/types.hpp"

namespace morvantix::fcs {

inline constexpr std::size_t kHeaderSize = 58;

// Reads the version and the segment offsets from the first 58 bytes of `header`; fewer bytes fail.
Result<FcsHeader> parse_header(std::string_view header);

// One 8-byte HEADER offset field: blanks or zeros (or nothing) read as 0.
Result<std::uint64_t> parse_offset(std::string_view field);

// Splits the TEXT segment into keywords and derives the parameter table and the spillover matrix.
// The version only decides between the escape-aware and the plain reading of delimiters.
Result<FcsText> parse_text_segment(std::string_view text, FcsVersion version);

// Keyword map from tokens taken in pairs (key, value); a final unpaired token is ignored, keys are
// decoded (invalid UTF-8 becomes U+FFFD), trimmed and upper-cased, values decoded and trimmed,
// pairs with an empty key are dropped and a later pair replaces an earlier one.
KeywordMap build_keyword_map(std::span<const std::string> tokens);

// How well a keyword map looks like a TEXT segment: one point per standard keyword present, and
// per $PnN/$PnS/$PnB/$PnE/$PnR present for n = 1..parameter_count.
std::uint64_t score_keyword_map(const KeywordMap& keywords, std::uint64_t parameter_count);

// $BYTEORD: "1,2,...,n" is little-endian, "n,...,2,1" big-endian; anything else fails.
Result<ByteOrder> parse_byte_order(std::string_view value);

// $MODE: one letter L, H or U in either case.
Result<FcsMode> parse_mode(std::string_view value);

}  // namespace morvantix::fcs
