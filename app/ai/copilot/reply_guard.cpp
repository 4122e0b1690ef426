/*
 * Filters a model's answer in two passes. check_reply_numbers first splits the answer into lines
 * and removes the sentences that name a tool, then compares the numbers left in the text with
 * those of the reference texts. Answer and references go through the same tokenizer, so both sides
 * are read by the same rules. The line work is done on UTF-32 text, where one index is one
 * character, and the result is converted back to UTF-8 at the end.
 */
#include "app/ai/copilot/reply_guard.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/ai/copilot/copilot_turn.hpp"
#include "app/ai/tools/tool_registry.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::reply_guard {

namespace {

bool ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// The underscore counts as part of a word, so list_gates is not found inside my_list_gates or
// list_gates_v2.
bool word_char(char32_t c) { return c == U'_' || unicode::is_alphanumeric(c); }

// Whether `text` holds one of the names standing alone (no word character on either side).
bool names_tool(std::u32string_view text, std::span<const std::u32string> names) {
  for (const auto& name : names) {
    // The search resumes one character after a rejected hit, so an embedded occurrence does not
    // hide a standalone one later in the text.
    for (auto at = text.find(name); at != std::u32string_view::npos; at = text.find(name, at + 1)) {
      const bool before = at > 0 && word_char(text[at - 1]);
      const std::size_t end = at + name.size();
      const bool after = end < text.size() && word_char(text[end]);
      if (!before && !after) return true;
    }
  }
  return false;
}

// The sentences of a line, each with the white space that follows it.
std::vector<std::u32string_view> sentences_of(std::u32string_view line) {
  std::vector<std::u32string_view> out;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    const char32_t c = line[i];
    bool ends = false;
    if (c == U'.' || c == U'!' || c == U'?') {
      // An ASCII mark needs white space after it, so the point in "3.5" does not split. A mark at
      // the very end of the line needs no case here, because the remainder is added after the
      // loop.
      ends = i + 1 < line.size() && unicode::is_white_space(line[i + 1]);
    } else if (c == U'\u3002' || c == U'\uFF01' || c == U'\uFF1F') {
      // These full-width marks end a sentence at once, since such text usually has no space after
      // them.
      ends = true;
    }
    ++i;
    if (!ends) continue;
    while (i < line.size() && unicode::is_white_space(line[i])) ++i;
    out.push_back(line.substr(start, i - start));
    start = i;
  }
  if (start < line.size()) out.push_back(line.substr(start));
  return out;
}

std::u32string trim_end32(std::u32string text) {
  while (!text.empty() && unicode::is_white_space(text.back())) text.pop_back();
  return text;
}

// The line without the sentences that name a tool; none when nothing but a bullet would remain.
std::optional<std::u32string> clean_line(std::u32string_view line, std::span<const std::u32string> names) {
  // A line without a tool name is returned unchanged, trailing white space included; only edited
  // lines are trimmed.
  if (!names_tool(line, names)) return std::u32string(line);
  std::u32string kept;
  for (auto sentence : sentences_of(line)) {
    if (!names_tool(sentence, names)) kept += sentence;
  }
  kept = trim_end32(std::move(kept));
  std::size_t i = 0;
  while (i < kept.size() && unicode::is_white_space(kept[i])) ++i;
  while (i < kept.size() && (kept[i] == U'*' || kept[i] == U'-' || kept[i] == U'\u2022')) ++i;
  // all_of is true for an empty range, so a line that lost all its sentences is dropped too.
  // "Count is 5. Use list_gates now." keeps "Count is 5." and stays.
  const bool rest_blank = std::all_of(kept.begin() + static_cast<std::ptrdiff_t>(i), kept.end(),
                                      [](char32_t c) { return unicode::is_white_space(c); });
  if (rest_blank) return std::nullopt;
  return kept;
}

bool matches(const NumberToken& token, std::span<const double> references) {
  const double v = token.value;
  if (token.is_percent) {
    // The tolerance is half a unit of the last written decimal, but at least 0.05; 1e-9 absorbs
    // floating-point error. "42%" allows 0.5, "42.3%" allows 0.05, and "42.31%" is raised from
    // 0.005 to 0.05.
    const double t = std::max(0.5 * std::pow(10.0, -static_cast<double>(token.decimals)), 0.05) + 1e-9;
    return std::ranges::any_of(references, [&](double r) {
      // A reference may back a percentage directly, as a fraction or as its complement: "42%"
      // matches 0.4213 through 42.13, and "57.9%" matches 42.1 through 100 - 42.1.
      return std::abs(r - v) <= t || (std::abs(r) <= 1 && std::abs(100 * r - v) <= t) ||
             (r >= 0 && r <= 100 && std::abs((100 - r) - v) <= t);
    });
  }
  const bool round_thousand = std::fmod(v, 1000.0) == 0.0;
  return std::ranges::any_of(references, [&](double r) {
    if (std::abs(r - v) < 0.5) return true;
    // A multiple of 1000 is accepted as a rounded figure within 0.5% of the reference: 12000
    // matches 12034, being off by about 0.28%.
    return round_thousand && r > 0 && std::abs((r - v) / r) <= 0.005;
  });
}

}  // namespace

std::vector<NumberToken> extract_number_tokens(std::string_view text) {
  const std::u32string chars = unicode::to_code_points(text);
  std::vector<NumberToken> tokens;
  std::size_t i = 0;
  while (i < chars.size()) {
    if (!ascii_digit(chars[i])) {
      ++i;
      continue;
    }
    if (i > 0) {
      const char32_t before = chars[i - 1];
      // Advancing by one character is enough to skip a glued number: in "CD45" the 4 follows a
      // letter and the 5 follows a digit. A minus sign does not block a token and is not part of
      // it, so "-5" yields 5.
      if (ascii_letter(before) || ascii_digit(before) || before == U'.' || unicode::is_alphanumeric(before)) {
        ++i;
        continue;
      }
    }
    const std::size_t start = i;
    std::string digits;
    std::uint32_t decimals = 0;
    bool point = false;
    std::size_t j = i;
    while (j < chars.size()) {
      const char32_t c = chars[j];
      if (ascii_digit(c)) {
        digits.push_back(static_cast<char>(c));
        if (point) ++decimals;
        ++j;
      } else if (c == U',' && !point && j + 3 < chars.size() && ascii_digit(chars[j + 1]) &&
                 ascii_digit(chars[j + 2]) && ascii_digit(chars[j + 3]) &&
                 (j + 4 >= chars.size() || !ascii_digit(chars[j + 4]))) {
        // The comma is left out of the digits handed to strtod. "12,345" reads as 12345, while
        // "1,2345" gives two tokens, 1 and 2345.
        ++j;
      } else if (c == U'.' && !point && j + 1 < chars.size() && ascii_digit(chars[j + 1])) {
        // A point needs a digit after it, so the full stop ending a sentence is not taken into the
        // number.
        digits.push_back('.');
        point = true;
        ++j;
      } else {
        break;
      }
    }
    const std::size_t number_end = j;
    if (j < chars.size() && (ascii_letter(chars[j]) || unicode::is_alphabetic(chars[j]))) {
      i = j;
      continue;
    }
    std::size_t k = j;
    while (k < chars.size() && chars[k] == U' ') ++k;
    NumberToken token;
    // The end moves past the spaces only when a percent sign follows; otherwise they stay out of
    // the token's text.
    std::size_t token_end = number_end;
    if (k < chars.size() && (chars[k] == U'%' || chars[k] == U'\uFF05')) {
      token.is_percent = true;
      token_end = k + 1;
    }
    token.text = unicode::from_code_points(std::u32string_view(chars).substr(start, token_end - start));
    token.value = std::strtod(digits.c_str(), nullptr);
    token.decimals = decimals;
    tokens.push_back(std::move(token));
    i = number_end;
  }
  return tokens;
}

// The views refer to the callers' strings, which must outlive the result. Messages of other roles
// are skipped, so a number the model stated earlier does not back itself.
std::vector<std::string_view> collect_reply_reference_texts(std::string_view system_prompt,
                                                            std::span<const ToolExecution> executions,
                                                            std::span<const ChatMessage> messages) {
  std::vector<std::string_view> texts;
  texts.reserve(1 + executions.size() + messages.size());
  texts.push_back(system_prompt);
  for (const auto& execution : executions) texts.push_back(execution.result);
  for (const auto& message : messages) {
    if (message.role == ChatRole::User) texts.push_back(message.content);
  }
  return texts;
}

CheckedReply check_reply_numbers(std::string_view answer, std::span<const std::string_view> references) {
  std::vector<std::u32string> names;
  for (const auto& tool : build_tool_definitions()) {
    // Names under four bytes are not searched for, as a short one could match an ordinary word.
    if (tool.name.size() >= 4) names.push_back(unicode::to_code_points(tool.name));
  }
  CheckedReply out;
  if (names.empty()) {
    out.content = std::string(answer);
  } else {
    const std::u32string chars = unicode::to_code_points(answer);
    std::vector<std::u32string> kept;
    std::size_t start = 0;
    const auto take = [&](std::size_t end) {
      std::u32string_view line = std::u32string_view(chars).substr(start, end - start);
      // A carriage return is removed only in front of a line feed, so CRLF becomes LF and one
      // ending the whole text stays.
      if (!line.empty() && line.back() == U'\r' && end < chars.size()) line.remove_suffix(1);
      if (auto cleaned = clean_line(line, names)) kept.push_back(std::move(*cleaned));
    };
    for (std::size_t i = 0; i < chars.size(); ++i) {
      if (chars[i] != U'\n') continue;
      take(i);
      start = i + 1;
    }
    if (start < chars.size()) take(chars.size());
    std::u32string joined;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (i > 0) joined.push_back(U'\n');
      joined += kept[i];
    }
    if (!chars.empty() && chars.back() == U'\n') joined.push_back(U'\n');
    out.content = unicode::from_code_points(joined);
  }
  std::vector<double> values;
  for (auto text : references) {
    // Only the value is kept, not the percent flag, so a plain 0.42 in a tool result can back
    // "42%".
    for (const auto& token : extract_number_tokens(text)) values.push_back(token.value);
  }
  for (auto& token : extract_number_tokens(out.content)) {
    // Smaller counts and large numbers with decimals are not checked: 950 and 1200.5 pass
    // unlisted, 1200 is compared.
    const bool checked = token.is_percent || (token.value >= 1000 && token.decimals == 0);
    if (!checked || matches(token, values)) continue;
    // Repeats are recognised by their written text, so "1200" and "1,200" are two entries.
    if (std::ranges::find(out.unmatched_numbers, token.text) == out.unmatched_numbers.end()) {
      out.unmatched_numbers.push_back(std::move(token.text));
    }
  }
  return out;
}

// next_code_point moves pos past a whole character, so the cut does not fall inside a multi-byte
// sequence. An n beyond the end returns the whole text.
std::string truncate_chars(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  std::size_t count = 0;
  while (pos < text.size() && count < n) {
    (void)unicode::next_code_point(text, pos);
    ++count;
  }
  return std::string(text.substr(0, pos));
}

}  // namespace morvantix::ai::reply_guard
