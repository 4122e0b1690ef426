#pragma once
// Unicode text helpers over UTF-8 std::string: decoding, trimming by the White_Space property,
// full (locale-independent) case mapping, and regular expressions with Unicode classes.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvantix::unicode {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

std::string encode_utf8(char32_t code_point);
void append_utf8(std::string& out, char32_t code_point);

bool is_valid_utf8(std::string_view bytes);

// Decodes bytes as UTF-8, replacing every maximal invalid subsequence with U+FFFD
// (the same substitution rule as the WHATWG encoding standard).
std::string decode_utf8_lossy(std::string_view bytes);

// Decodes the code point at `pos` of valid UTF-8 text and advances `pos` past it.
// Invalid input yields U+FFFD and advances by one byte.
char32_t next_code_point(std::string_view text, std::size_t& pos);
// The code points of valid UTF-8 text.
std::u32string to_code_points(std::string_view text);
std::string from_code_points(std::u32string_view code_points);

bool is_white_space(char32_t c);   // Unicode White_Space property
bool is_alphanumeric(char32_t c);  // Unicode Alphabetic or Numeric (Nd, Nl, No)
bool is_alphabetic(char32_t c);    // Unicode Alphabetic

std::string_view trim(std::string_view text);  // both ends, White_Space
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// The maximal runs of characters for which `in_run` holds, in text order, each with the character
// `trim` (none when 0) removed from both of its ends; a run that this leaves empty is kept only
// when `keep_empty`. Valid UTF-8 text.
std::vector<std::string> split_runs(std::string_view text, const std::function<bool(char32_t)>& in_run,
                                    char32_t trim = 0, bool keep_empty = false);

// Full Unicode case mapping, independent of the locale (ß -> SS, final sigma handled).
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);
std::string ascii_to_upper(std::string_view text);
std::string ascii_to_lower(std::string_view text);

// Text with control characters (and the backslash) escaped as \n, \t, \r, \\ and \u{..},
// for diagnostics that quote file content: a file can never forge a log line.
std::string escape_for_log(std::string_view text);

// A compiled regular expression (ICU syntax, Unicode \s \d \w, (?i) supported; \b falls between a
// \w and a \W character unless text segmentation is asked for).
// Compiled patterns are immutable and may be used from any number of threads at once.
class Regex {
 public:
  // Where \b finds a word boundary: by the Unicode text segmentation rules (UAX #29, so
  // "FSC.A" is one word), or wherever a \w character meets a \W character or an end of the text.
  enum class WordBoundary : std::uint8_t { TextSegmentation, WordCharacters };

  static std::expected<Regex, std::string> compile(std::string_view pattern);  // WordCharacters
  static std::expected<Regex, std::string> compile(std::string_view pattern, WordBoundary boundary);

  bool is_match(std::string_view text) const;
  // Replaces every match; "$1" in the replacement stands for group 1.
  std::string replace_all(std::string_view text, std::string_view replacement) const;
  // The first match, with its capture groups (group 0 is the whole match; absent groups empty).
  std::optional<std::vector<std::string>> captures(std::string_view text) const;
  // Every non-overlapping match (group 0).
  std::vector<std::string> find_all(std::string_view text) const;
  // The pieces between successive non-overlapping matches, left to right, including the piece
  // before the first match and the one after the last (either may be empty); no match: one piece.
  std::vector<std::string> split(std::string_view text) const;

  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  ~Regex();

 private:
  struct Impl;
  explicit Regex(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace morvantix::unicode
