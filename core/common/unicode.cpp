/*
 * Decodes and encodes UTF-8, classifies and trims characters, changes case, and wraps ICU regular
 * expressions. One strict sequence decoder underlies validation, lossy decoding and stepping by
 * code point, and the splitting, trimming and escaping functions are built on that stepping. ASCII
 * is answered directly where possible; other characters go to ICU. Case changes of non-ASCII text
 * and all regex work pass through ICU's UTF-16 strings and come back as UTF-8.
 */
#include "core/common/unicode.hpp"

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <fmt/format.h>

namespace morvantix::unicode {

// The lead byte's high bits tell the length, and each following byte carries six bits: U+20AC
// becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode_utf8(char32_t c) {
  std::string s;
  append_utf8(s, c);
  return s;
}

namespace {

// Length of the valid UTF-8 sequence starting at bytes[pos], or the length of the maximal
// invalid subpart (at least 1) as a negative number.
int sequence_length(std::string_view bytes, std::size_t pos, char32_t* out) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const std::size_t n = bytes.size();
  const unsigned char c0 = b(pos);
  if (c0 < 0x80) {
    *out = c0;
    return 1;
  }
  int need;
  char32_t cp;
  // Bounds for the next continuation byte. Some lead bytes narrow them for the second byte only.
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out because they could only encode values below 0x80, which have a one-byte
  // form.
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    need = 1;
    cp = c0 & 0x1F;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    need = 2;
    cp = c0 & 0x0F;
    // After E0 a second byte below A0 would be an overlong form; after ED one above 9F would
    // encode a surrogate.
    if (c0 == 0xE0) lo = 0xA0;
    if (c0 == 0xED) hi = 0x9F;
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    need = 3;
    cp = c0 & 0x07;
    // In the same way, F0 needs at least 90 to reach U+10000, and F4 at most 8F to stay within
    // U+10FFFF.
    if (c0 == 0xF0) lo = 0x90;
    if (c0 == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int k = 1; k <= need; ++k) {
    if (pos + k >= n) return -k;
    const unsigned char ck = b(pos + k);
    // The k bytes accepted so far form the invalid part and the offending byte is not included: E2
    // 82 41 gives -2, and 41 is then read afresh as 'A'.
    if (ck < lo || ck > hi) return -k;
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (ck & 0x3F);
  }
  *out = cp;
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  char32_t cp;
  while (pos < bytes.size()) {
    const int len = sequence_length(bytes, pos, &cp);
    if (len < 0) return false;
    pos += static_cast<std::size_t>(len);
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  char32_t cp;
  while (pos < bytes.size()) {
    const int len = sequence_length(bytes, pos, &cp);
    if (len > 0) {
      out.append(bytes.substr(pos, static_cast<std::size_t>(len)));
      pos += static_cast<std::size_t>(len);
    } else {
      // One replacement stands for the whole invalid part, so a truncated E2 82 gives one, not
      // two.
      append_utf8(out, kReplacementCharacter);
      pos += static_cast<std::size_t>(-len);
    }
  }
  return out;
}

// Needs pos below text.size(), as the first byte is read unchecked. On malformed input it moves
// one byte only, so a truncated E2 82 yields two replacements here, where decode_utf8_lossy gives
// one.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
  char32_t cp;
  const int len = sequence_length(text, pos, &cp);
  if (len < 0) {
    pos += 1;
    return kReplacementCharacter;
  }
  pos += static_cast<std::size_t>(len);
  return cp;
}

std::u32string to_code_points(std::string_view text) {
  std::u32string out;
  // Each step consumes at least one byte, so the byte count is an upper bound on the code points.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(next_code_point(text, pos));
  return out;
}

std::string from_code_points(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (char32_t c : code_points) append_utf8(out, c);
  return out;
}

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool is_alphanumeric(char32_t c) {
  // Setting bit 0x20 maps 'A' (0x41) to 'a' (0x61), so one range test covers both cases.
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  if (u_isUAlphabetic(static_cast<UChar32>(c))) return true;
  const auto cat = u_charType(static_cast<UChar32>(c));
  // Numbers beyond the decimal digits count too, such as U+00B2, superscript two.
  return cat == U_DECIMAL_DIGIT_NUMBER || cat == U_LETTER_NUMBER || cat == U_OTHER_NUMBER;
}

bool is_alphabetic(char32_t c) {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return u_isUAlphabetic(static_cast<UChar32>(c));
}

// Collects the maximal runs of characters that in_run accepts. A nonzero trim is stripped from
// both ends of each run; a run made only of trim characters becomes an empty string, kept only
// with keep_empty. With letters and ' in runs and ' trimmed, "'tis '" gives "tis", then perhaps
// "".
std::vector<std::string> split_runs(std::string_view text, const std::function<bool(char32_t)>& in_run, char32_t trim,
                                    bool keep_empty) {
  const std::u32string chars = to_code_points(text);
  std::vector<std::string> runs;
  std::size_t i = 0;
  while (i < chars.size()) {
    if (!in_run(chars[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < chars.size() && in_run(chars[j])) ++j;
    std::size_t a = i;
    std::size_t b = j;
    if (trim != 0) {
      while (a < b && chars[a] == trim) ++a;
      while (b > a && chars[b - 1] == trim) --b;
    }
    if (a < b || keep_empty) runs.push_back(from_code_points(std::u32string_view(chars).substr(a, b - a)));
    // Continues after the untrimmed end, so stripped characters are not taken for a new run.
    i = j;
  }
  return runs;
}

// The result is a view into the caller's text, which must outlive it; the same holds for trim_end
// and trim.
std::string_view trim_start(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    const char32_t c = next_code_point(text, next);
    if (!is_white_space(c)) break;
    pos = next;
  }
  return text.substr(pos);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Steps back over continuation bytes to a possible lead byte, at most four bytes in all: for a
    // final C2 A0 (no-break space) start moves from A0 to C2.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    std::size_t p = start;
    const char32_t c = next_code_point(text, p);
    // When the decoded character does not end exactly at end, the tail is malformed and is kept.
    if (p != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

namespace {

bool is_ascii(std::string_view text) {
  for (char ch : text)
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  return true;
}

icu::UnicodeString to_icu(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string from_icu(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace

std::string ascii_to_upper(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return out;
}

std::string ascii_to_lower(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

std::string to_upper(std::string_view text) {
  if (is_ascii(text)) return ascii_to_upper(text);
  icu::UnicodeString s = to_icu(text);
  // The root locale keeps the result independent of the user's language settings. The text can
  // grow: "ß" becomes "SS".
  s.toUpper(icu::Locale::getRoot());
  return from_icu(s);
}

std::string to_lower(std::string_view text) {
  if (is_ascii(text)) return ascii_to_lower(text);
  icu::UnicodeString s = to_icu(text);
  s.toLower(icu::Locale::getRoot());
  return from_icu(s);
}

std::string escape_for_log(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = next_code_point(text, pos);
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      // Escaping the backslash itself keeps a literal \n in the text distinct from an escaped line
      // break.
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029 ||
            (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          append_utf8(out, c);
        }
    }
  }
  return out;
}

struct Regex::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
};

Regex::Regex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// A moved-from Regex has no pattern left and must not be used for matching until it is assigned
// again.
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

std::expected<Regex, std::string> Regex::compile(std::string_view pattern) {
  return compile(pattern, WordBoundary::WordCharacters);
}

std::expected<Regex, std::string> Regex::compile(std::string_view pattern, WordBoundary boundary) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parse_error{};
  // With this flag \b follows Unicode text segmentation, so "can't" is one word; without it there
  // are boundaries at the apostrophe.
  const uint32_t flags = boundary == WordBoundary::TextSegmentation ? UREGEX_UWORD : 0;
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(to_icu(pattern), flags, parse_error, status));
  if (U_FAILURE(status) || !compiled) {
    return std::unexpected(fmt::format("invalid regular expression '{}': {} at offset {}", pattern, u_errorName(status),
                                       parse_error.offset));
  }
  auto impl = std::make_unique<Impl>();
  impl->pattern = std::move(compiled);
  return Regex(std::move(impl));
}

// A failure inside ICU gives the same answer as no match.
bool Regex::is_match(std::string_view text) const {
  UErrorCode status = U_ZERO_ERROR;
  // The matcher refers to this string instead of copying it, so input must outlive the matcher,
  // here and in the methods below.
  const icu::UnicodeString input = to_icu(text);
  std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(input, status));
  if (U_FAILURE(status)) return false;
  return m->find(status) && U_SUCCESS(status);
}

std::string Regex::replace_all(std::string_view text, std::string_view replacement) const {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString input = to_icu(text);
  std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(input, status));
  if (U_FAILURE(status)) return std::string(text);
  // ICU reads the replacement as a template: $1 inserts group 1, and a backslash makes the next
  // character literal. On failure the text comes back unchanged.
  icu::UnicodeString result = m->replaceAll(to_icu(replacement), status);
  if (U_FAILURE(status)) return std::string(text);
  return from_icu(result);
}

// Reads the first match only: element 0 is the whole match, then one element for each group. A
// group that took no part gives an empty string, so indexes stay aligned: (a)|(b) on "b" gives
// "b", "", "b".
std::optional<std::vector<std::string>> Regex::captures(std::string_view text) const {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString input = to_icu(text);
  std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(input, status));
  if (U_FAILURE(status) || !m->find(status) || U_FAILURE(status)) return std::nullopt;
  std::vector<std::string> groups;
  for (int32_t g = 0; g <= m->groupCount(); ++g) {
    if (m->start(g, status) < 0) {
      groups.emplace_back();
      // ICU calls do nothing once status holds a failure, so it is cleared before the next group.
      status = U_ZERO_ERROR;
      continue;
    }
    groups.push_back(from_icu(m->group(g, status)));
  }
  return groups;
}

std::vector<std::string> Regex::find_all(std::string_view text) const {
  std::vector<std::string> out;
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString input = to_icu(text);
  std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(input, status));
  if (U_FAILURE(status)) return out;
  while (m->find(status) && U_SUCCESS(status)) out.push_back(from_icu(m->group(status)));
  return out;
}

// Gives one piece more than the separators used, empty ones included: "," on ",a," gives "", "a",
// "", and an empty text without a match gives one empty piece.
std::vector<std::string> Regex::split(std::string_view text) const {
  const icu::UnicodeString input = to_icu(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(input, status));
  if (U_FAILURE(status)) return {std::string(text)};
  std::vector<std::string> pieces;
  int32_t piece_start = 0;
  while (m->find(status) && U_SUCCESS(status)) {
    const int32_t match_start = m->start(status);
    const int32_t match_end = m->end(status);
    if (U_FAILURE(status)) break;
    // The temporary substring shares input's storage, so it is converted at once.
    pieces.push_back(from_icu(input.tempSubStringBetween(piece_start, match_start)));
    piece_start = match_end;
  }
  // The rest after the last separator, or the whole text when nothing matched.
  pieces.push_back(from_icu(input.tempSubStringBetween(piece_start, input.length())));
  return pieces;
}

}  // namespace morvantix::unicode
