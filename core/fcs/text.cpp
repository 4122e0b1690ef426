/*
 * Turns the bytes of an FCS HEADER and of a TEXT segment into typed values. parse_header reads the
 * fixed-width version and offset fields; parse_text_segment takes the first TEXT byte as the
 * delimiter, splits the rest into tokens, pairs them into a keyword map and derives the counts,
 * data type, byte order, mode, parameters and spillover from it. A doubled delimiter can be an
 * escape or an empty value, so content holding one is split both ways and the reading that scores
 * more known keywords wins, with a separate rule for ties. Problems come back as Result errors.
 */
#include "core/fcs/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "core/common/numbers.hpp"
#include "core/common/unicode.hpp"
#include "core/fcs/parameters.hpp"
#include "core/fcs/reader_support.hpp"

namespace morvantix::fcs {

namespace {

// Scoring never looks at more parameters than this, whatever $PAR claims.
constexpr std::uint64_t kMaxScoredParameters = 10000;

CoreError parse_error(std::string text) { return CoreError::fcs_parse(std::move(text)); }

// The text itself when it is valid UTF-8, else its lossy decoding (kept in `scratch`).
std::string_view as_utf8(std::string_view bytes, std::string& scratch) {
  if (unicode::is_valid_utf8(bytes)) return bytes;
  // The returned view now points into `scratch`, so it must be used before the same scratch is
  // passed in again or goes away.
  scratch = unicode::decode_utf8_lossy(bytes);
  return scratch;
}

// Bytes that writers leave after the closing delimiter.
bool is_filler(char c) { return c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// The bytes between the delimiter that opens the TEXT and the one that closes it, filler removed.
std::string_view text_content(std::string_view text) {
  // Needs a non-empty text, which parse_text_segment checks. The delimiter may itself be a filler
  // character such as a tab, so the loop below tests for it first and stops there.
  const char delimiter = text[0];
  std::size_t last = text.size() - 1;
  while (last > 0 && text[last] != delimiter && is_filler(text[last])) --last;
  std::size_t run = 0;
  for (std::size_t i = last; i > 0 && text[i] == delimiter; --i) ++run;
  // An even run at the end is an escaped delimiter inside the last value plus nothing to close it,
  // or a closing delimiter written twice: drop one so that the last value closes cleanly.
  const std::size_t end = run >= 2 && run % 2 == 0 ? last - 1 : last;
  // Counted from index 1, `end` still takes in the closing delimiter: "/A/1/" gives "A/1/", and so
  // does "/A/1//". The tokenizers then produce one empty token after it, which build_keyword_map
  // drops as unpaired.
  return text.substr(1, end);
}

// Doubled delimiters are escaped delimiters; a run of odd length closes a token and carries the
// escaped delimiters of the run into the keyword that follows, or into the value that it closes.
std::vector<std::string> escape_aware_tokens(std::string_view content, char delimiter) {
  std::vector<std::string> tokens;
  std::string current;
  std::size_t i = 0;
  while (i < content.size()) {
    if (content[i] != delimiter) {
      const std::size_t stop = std::min(content.find(delimiter, i), content.size());
      current.append(content.substr(i, stop - i));
      i = stop;
      continue;
    }
    std::size_t run = 0;
    while (i + run < content.size() && content[i + run] == delimiter) ++run;
    i += run;
    // An even run closes nothing: in "A//B" the run of 2 adds one "/" and the token goes on as
    // "A/B".
    if (run % 2 == 0) {
      current.append(run / 2, delimiter);
    } else if (tokens.size() % 2 == 0) {
      // An even number of finished tokens means `current` is a keyword. The extra delimiters open
      // its value: "K///V" gives the keyword "K" and the value "/V".
      tokens.push_back(std::move(current));
      current.assign((run - 1) / 2, delimiter);
    } else {
      // Here `current` is a value, which keeps the extra delimiters: "K/V///L" gives "V/" and then
      // the keyword "L".
      current.append((run - 1) / 2, delimiter);
      tokens.push_back(std::move(current));
      current.clear();
    }
  }
  tokens.push_back(std::move(current));
  return tokens;
}

// Takes each delimiter as a separator, so "A//B" is "A", an empty token and "B". Without doubled
// delimiters the result equals that of escape_aware_tokens.
std::vector<std::string> plain_tokens(std::string_view content, char delimiter) {
  std::vector<std::string> tokens;
  std::size_t start = 0;
  while (true) {
    const std::size_t stop = content.find(delimiter, start);
    if (stop == std::string_view::npos) {
      tokens.emplace_back(content.substr(start));
      return tokens;
    }
    tokens.emplace_back(content.substr(start, stop - start));
    start = stop + 1;
  }
}

// A missing or unreadable $PAR counts as 0 here, since this number only sets the range for
// scoring; read_text does the strict check.
std::uint64_t parameter_count_of(const KeywordMap& keywords) {
  const auto it = keywords.find("$PAR");
  if (it == keywords.end()) return 0;
  return numbers::parse_u64(it->second).value_or(0);
}

// A key of the escape-aware reading that looks like two keywords run together, which happens when a
// writer did not escape a delimiter (or wrote an empty value).
bool has_suspicious_key(const KeywordMap& keywords, char delimiter, FcsVersion version) {
  // Keys are already UTF-8 when they get here, so the delimiter byte is searched for in its
  // encoded form. The cast keeps a byte above 0x7F from turning into a negative value.
  const std::string delimiter_text = unicode::encode_utf8(static_cast<unsigned char>(delimiter));
  const std::string delimiter_keyword = delimiter_text + "$";
  for (const auto& entry : keywords) {
    const std::string& key = entry.first;
    // With delimiter "/", a 3.1 key "MY/KEY" passes, while "$FIL/X" and "MY/$PAR" are suspicious.
    // For the other versions a delimiter anywhere in the key is enough.
    if (version == FcsVersion::Fcs3_1) {
      if ((key.starts_with('$') && key.find(delimiter_text) != std::string::npos) ||
          key.find(delimiter_keyword) != std::string::npos) {
        return true;
      }
    } else if (key.find(delimiter_text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

KeywordMap read_keywords(std::string_view content, char delimiter, FcsVersion version) {
  KeywordMap escaped = build_keyword_map(escape_aware_tokens(content, delimiter));
  const std::string doubled(2, delimiter);
  if (content.size() <= 1 || content.find(doubled) == std::string_view::npos) return escaped;

  KeywordMap plain = build_keyword_map(plain_tokens(content, delimiter));
  // Both readings are scored over the same parameter range, the larger of their two $PAR values,
  // because the wrong reading may have swallowed $PAR into another key.
  std::uint64_t count = parameter_count_of(escaped);
  if (const auto it = plain.find("$PAR"); it != plain.end()) {
    if (const auto n = numbers::parse_u64(it->second)) count = std::max(count, *n);
  }
  const std::uint64_t escaped_score = score_keyword_map(escaped, count);
  const std::uint64_t plain_score = score_keyword_map(plain, count);
  // For "$FIL//$PAR/3/$TOT/5/" the escape-aware reading has the keys "$FIL/$PAR" and "$TOT" and
  // scores 1, the plain one finds $FIL and $TOT and scores 2, so plain wins. On a tie the
  // escape-aware reading stays unless one of its keys looks run together.
  if (plain_score > escaped_score ||
      (plain_score == escaped_score && has_suspicious_key(escaped, delimiter, version))) {
    return plain;
  }
  return escaped;
}

// Null means the keyword is absent, which differs from present with an empty value. The pointer
// refers into the map, so the map must not change while it is in use. `key` has to be upper case,
// as build_keyword_map stores keys that way.
const std::string* find_keyword(const KeywordMap& keywords, std::string_view key) {
  const auto it = keywords.find(std::string(key));
  return it == keywords.end() ? nullptr : &it->second;
}

// Missing, unreadable and zero all give nullopt, which lets the whole-file read fall back to the
// HEADER offset for that end of the segment.
std::optional<std::uint64_t> nonzero_offset(const KeywordMap& keywords, std::string_view key) {
  const std::string* value = find_keyword(keywords, key);
  if (!value) return std::nullopt;
  const auto offset = numbers::parse_u64(*value);
  if (!offset || *offset == 0) return std::nullopt;
  return offset;
}

// Only the first character decides, in either case, so "Float" reads as F. It is decoded as a full
// code point so that the error can carry a non-ASCII character whole.
Result<FcsDataType> data_type_of(const std::string& value) {
  if (value.empty()) return fail(CoreError::invalid_keyword_value("$DATATYPE", ""));
  std::size_t pos = 0;
  const char32_t first = unicode::next_code_point(value, pos);
  switch (first) {
    case U'A':
    case U'a': return FcsDataType::Ascii;
    case U'D':
    case U'd': return FcsDataType::Float64;
    case U'F':
    case U'f': return FcsDataType::Float32;
    case U'I':
    case U'i': return FcsDataType::Integer;
    default: return fail(CoreError::unsupported_data_type(first));
  }
}

Result<FcsText> read_text(std::string_view text, FcsVersion version) {
  FcsText out;
  out.keywords = read_keywords(text_content(text), text[0], version);
  const KeywordMap& keywords = out.keywords;

  const std::string* par = find_keyword(keywords, "$PAR");
  if (!par) return fail(CoreError::missing_keyword("$PAR"));
  const auto parameter_count = numbers::parse_u64(*par);
  // The limit has to be tested before build_parameters, which makes one entry per declared
  // parameter.
  if (!parameter_count || *parameter_count > kMaxParameters) {
    return fail(CoreError::invalid_keyword_value("$PAR", *par));
  }

  const std::string* tot = find_keyword(keywords, "$TOT");
  if (!tot) return fail(CoreError::missing_keyword("$TOT"));
  const auto total = numbers::parse_u32(*tot);
  if (!total) return fail(CoreError::invalid_keyword_value("$TOT", *tot));
  out.total_events = *total;

  const std::string* data_type = find_keyword(keywords, "$DATATYPE");
  if (!data_type) return fail(CoreError::missing_keyword("$DATATYPE"));
  auto type = data_type_of(*data_type);
  if (!type) return fail(type.error());
  out.data_type = *type;

  // $BYTEORD and $MODE may be absent, which leaves the defaults of FcsText, but a value that is
  // present and unreadable fails the read.
  if (const std::string* byte_order = find_keyword(keywords, "$BYTEORD")) {
    auto order = parse_byte_order(*byte_order);
    if (!order) return fail(order.error());
    out.byte_order = *order;
  }
  if (const std::string* mode = find_keyword(keywords, "$MODE")) {
    auto parsed = parse_mode(*mode);
    if (!parsed) return fail(parsed.error());
    out.mode = *parsed;
  }
  out.begin_data = nonzero_offset(keywords, "$BEGINDATA");
  out.end_data = nonzero_offset(keywords, "$ENDDATA");

  auto parameters = build_parameters(keywords, *parameter_count);
  if (!parameters) return fail(parameters.error());
  out.parameters = std::move(*parameters);

  // Must follow the parameter table, against which the matrix is read. An unusable matrix does not
  // fail the read; its issues travel in the result.
  SpilloverReading spillover = read_spillover(keywords, out.parameters);
  out.spillover = std::move(spillover.spillover);
  out.spillover_issues = std::move(spillover.issues);
  return out;
}

}  // namespace

Result<std::uint64_t> parse_offset(std::string_view field) {
  if (!unicode::is_valid_utf8(field)) return fail(parse_error("Invalid offset encoding"));
  const std::string_view trimmed = unicode::trim(field);
  // A blank field and one of only zeros both mean 0, so an offset left empty is not an error.
  if (trimmed.find_first_not_of(" 0") == std::string_view::npos) return 0;
  const auto value = numbers::parse_u64(trimmed);
  if (!value) return fail(parse_error(fmt::format("Invalid offset value: '{}'", trimmed)));
  return *value;
}

Result<FcsHeader> parse_header(std::string_view header) {
  if (header.size() < kHeaderSize) {
    return fail(parse_error(fmt::format(
        "File is {} bytes, shorter than the 58-byte FCS HEADER: not an FCS file, or truncated", header.size())));
  }
  const std::string_view version = header.substr(0, 6);
  if (!unicode::is_valid_utf8(version)) return fail(parse_error("Invalid version string encoding"));
  FcsHeader out;
  const std::string_view trimmed = unicode::trim(version);
  if (trimmed == "FCS2.0") {
    out.version = FcsVersion::Fcs2_0;
  } else if (trimmed == "FCS3.0") {
    out.version = FcsVersion::Fcs3_0;
  } else if (trimmed == "FCS3.1") {
    out.version = FcsVersion::Fcs3_1;
  } else {
    return fail(CoreError::unsupported_version(std::string(version)));
  }

  // Six 8-byte fields follow the first 10 bytes: field 0 is bytes 10-17 and field 5 is bytes
  // 50-57, which is why the 58-byte check above keeps each substr in range.
  const auto field = [&](std::size_t i) { return header.substr(10 + 8 * i, 8); };
  // The order of the pointers must match the order of the fields in the HEADER.
  std::array<std::uint64_t*, 4> segment = {&out.text_begin, &out.text_end, &out.data_begin, &out.data_end};
  for (std::size_t i = 0; i < segment.size(); ++i) {
    const auto offset = parse_offset(field(i));
    if (!offset) return fail(offset.error());
    *segment[i] = *offset;
  }
  // Unlike the four offsets above, a bad analysis offset does not reject the header; it is treated
  // as absent, as zero is.
  const auto optional_offset = [&](std::size_t i) -> std::optional<std::uint64_t> {
    const auto offset = parse_offset(field(i));
    if (!offset || *offset == 0) return std::nullopt;
    return *offset;
  };
  out.analysis_begin = optional_offset(4);
  out.analysis_end = optional_offset(5);
  return out;
}

// Tokens alternate keyword and value; a last token without a partner is ignored. Keys are trimmed
// and upper-cased, a pair with an empty key is skipped, and of duplicate keys the last one wins.
KeywordMap build_keyword_map(std::span<const std::string> tokens) {
  KeywordMap keywords;
  keywords.reserve(tokens.size() / 2);
  std::string key_scratch, value_scratch;
  for (std::size_t i = 0; i + 1 < tokens.size(); i += 2) {
    std::string key = unicode::to_upper(unicode::trim(as_utf8(tokens[i], key_scratch)));
    if (key.empty()) continue;
    keywords.insert_or_assign(std::move(key), std::string(unicode::trim(as_utf8(tokens[i + 1], value_scratch))));
  }
  return keywords;
}

// One point per keyword present, whatever its value: with 2 parameters the highest score is 8 + 2
// * 5 = 18. The cap on the count bounds the lookups when $PAR is huge.
std::uint64_t score_keyword_map(const KeywordMap& keywords, std::uint64_t parameter_count) {
  static constexpr std::array<std::string_view, 8> kStandard = {"$TOT",  "$FIL",       "$DATATYPE", "$BYTEORD",
                                                                "$MODE", "$BEGINDATA", "$ENDDATA",  "$NEXTDATA"};
  std::uint64_t score = 0;
  for (const std::string_view key : kStandard) score += keywords.contains(std::string(key)) ? 1 : 0;
  const std::uint64_t count = std::min(parameter_count, kMaxScoredParameters);
  std::string key;
  for (std::uint64_t n = 1; n <= count; ++n) {
    for (const char suffix : {'N', 'S', 'B', 'E', 'R'}) {
      key.clear();
      fmt::format_to(std::back_inserter(key), "$P{}{}", n, suffix);
      score += keywords.contains(key) ? 1 : 0;
    }
  }
  return score;
}

Result<ByteOrder> parse_byte_order(std::string_view value) {
  const std::string_view trimmed = unicode::trim(value);
  std::vector<std::uint32_t> positions;
  bool readable = true;
  for (const std::string_view piece : detail::split_trimmed(trimmed)) {
    const auto position = numbers::parse_u32(piece);
    if (!position) {
      readable = false;
      break;
    }
    positions.push_back(*position);
  }
  if (readable) {
    const std::size_t n = positions.size();
    bool ascending = true, descending = true;
    for (std::size_t i = 0; i < n; ++i) {
      ascending = ascending && positions[i] == i + 1;
      // For "4,3,2,1" n is 4 and the expected positions n - i are 4, 3, 2, 1. A sequence such as
      // "3,4,1,2" matches neither test and is refused.
      descending = descending && positions[i] == n - i;
    }
    // A lone "1" satisfies both tests and counts as little-endian because this one comes first.
    if (ascending) return ByteOrder::LittleEndian;
    if (descending) return ByteOrder::BigEndian;
  }
  return fail(parse_error(fmt::format(
      "Unsupported $BYTEORD '{}': only little-endian (1,2,\u2026) and big-endian (\u2026,2,1) byte orders are supported",
      trimmed)));
}

Result<FcsMode> parse_mode(std::string_view value) {
  const std::string_view trimmed = unicode::trim(value);
  // The value must be a single letter, so "List" is refused, whereas $DATATYPE looks only at its
  // first character.
  if (trimmed.size() == 1) {
    switch (trimmed[0]) {
      case 'L':
      case 'l': return FcsMode::List;
      case 'H':
      case 'h': return FcsMode::Histogram;
      case 'U':
      case 'u': return FcsMode::Uncorrelated;
      default: break;
    }
  }
  return fail(parse_error(fmt::format("Unsupported $MODE '{}'", trimmed)));
}

Result<FcsText> parse_text_segment(std::string_view text, FcsVersion version) {
  // read_text and text_content take text[0] unchecked and rely on this test.
  if (text.empty()) return fail(parse_error("Empty TEXT segment"));
  return detail::guard_allocation(
      [&] { return fmt::format("Not enough memory to read a TEXT segment of {} bytes", text.size()); },
      [&] { return read_text(text, version); });
}

}  // namespace morvantix::fcs
