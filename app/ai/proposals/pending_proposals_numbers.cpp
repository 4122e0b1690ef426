// Numbers written in texts (tool results, the analyst's messages) with every value each can stand
// for, and the numbers that measuring tools report, recorded per channel for the checks of gates
// typed by hand.
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "app/ai/proposals/pending_proposals.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::pending_proposals {

// ---- numbers in a text ----

namespace {

// Limited to ASCII because accepted digits are cast to char; full-width digits have been converted
// by normalised_number_text before this is asked.
bool ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// Letters and digits of any script, including number signs such as a superscript two, so that a
// digit inside a word is not taken for a number of its own. The two code point limits spare lower
// characters the Unicode lookups.
bool number_word_char(char32_t c) {
  if (ascii_digit(c) || ascii_letter(c)) return true;
  if (c >= 0xAA && unicode::is_alphabetic(c)) return true;
  return c >= 0xB2 && unicode::is_alphanumeric(c) && !unicode::is_alphabetic(c);
}
// A number cannot start right after one of these. The 45 of "CD45" and the 5 of ".5" are therefore
// not read as numbers.
bool glue_char(char32_t c) { return number_word_char(c) || c == U',' || c == U'.' || c == U'_'; }

// Each replacement swaps one code point for one, so positions found in the result also fit the
// code points of the original text. They are not byte offsets.
std::u32string normalised_number_text(std::string_view text) {
  std::u32string chars = unicode::to_code_points(text);
  for (auto& c : chars) {
    if (c >= 0xFF10 && c <= 0xFF19) c = U'0' + (c - 0xFF10);
    else if (c == 0x2212) c = U'-';
    else if (c == 0xFF0C) c = U',';
    else if (c == 0xFF0E) c = U'.';
  }
  return chars;
}

// An exponent after "e" or "^" at `at`: its value and the index past its digits.
std::optional<std::pair<int, std::size_t>> read_exponent(std::u32string_view chars, std::size_t at) {
  std::size_t i = at;
  bool negative = false;
  if (i < chars.size() && chars[i] == U'-') {
    negative = true;
    ++i;
  }
  const std::size_t digits_start = i;
  while (i < chars.size() && ascii_digit(chars[i])) ++i;
  // Without digits there is no exponent. The caller then still stands on the "e", and its letter
  // check discards the whole token, as for "5em".
  if (i == digits_start) return std::nullopt;
  std::string digits;
  for (std::size_t k = digits_start; k < i; ++k) digits.push_back(static_cast<char>(chars[k]));
  // strtoll sets errno on overflow but does not clear it, so it is reset first. An exponent too
  // large for int becomes 0: "7e99999999999" gives 7.
  errno = 0;
  const long long value = std::strtoll(digits.c_str(), nullptr, 10);
  int exponent = (errno != 0 || value > 2147483647LL) ? 0 : static_cast<int>(value);
  if (negative) exponent = -exponent;
  return std::pair{exponent, i};
}

double parse_digits(const std::string& digits) { return std::strtod(digits.c_str(), nullptr); }

// Returns every reading of a mantissa whose separators are ambiguous. "1.234" gives 1.234 and
// 1234, "1,234" gives 1234 and 1.234, while "1,5" gives just 1.5. The first value is the reading
// tried first: a point counts as decimal, a comma before three digits as a thousands mark.
std::vector<double> mantissa_candidates(const std::string& m) {
  const auto points = std::ranges::count(m, '.');
  const auto commas = std::ranges::count(m, ',');
  const auto without = [&](char sep) {
    std::string out;
    for (char c : m) {
      if (c != sep) out.push_back(c);
    }
    return out;
  };
  // Takes the last separator as the decimal one and drops the others: "1.234,56" becomes 1234.56
  // and "1.2.34" becomes 12.34. It must be called with at least one separator present, or `at`
  // would be npos.
  const auto last_separator = [&] {
    const auto at = m.find_last_of(".,");
    std::string whole;
    for (std::size_t i = 0; i < at; ++i) {
      if (m[i] != '.' && m[i] != ',') whole.push_back(m[i]);
    }
    return std::vector<double>{parse_digits(whole + "." + m.substr(at + 1))};
  };
  if (points == 0 && commas == 0) return {parse_digits(m)};
  if (commas == 0) {
    if (points == 1) {
      std::vector<double> out{parse_digits(m)};
      if (m.size() - m.find('.') - 1 == 3) out.push_back(parse_digits(without('.')));
      return out;
    }
    // Several points are thousands marks if each part after the first point has three digits, as
    // in "1.234.567", read as 1234567. The part before the first point is not checked.
    bool groups = true;
    std::size_t start = m.find('.') + 1;
    while (start <= m.size()) {
      const auto next = m.find('.', start);
      const std::size_t len = (next == std::string::npos ? m.size() : next) - start;
      if (len != 3) groups = false;
      if (next == std::string::npos) break;
      start = next + 1;
    }
    if (groups) return {parse_digits(without('.'))};
    return last_separator();
  }
  if (points == 0) {
    if (commas == 1) {
      const auto at = m.find(',');
      std::string decimal = m;
      decimal[at] = '.';
      if (m.size() - at - 1 == 3) return {parse_digits(without(',')), parse_digits(decimal)};
      return {parse_digits(decimal)};
    }
    // Several commas without a point are dropped as group marks whatever the group lengths:
    // "1,234,567" gives 1234567.
    return {parse_digits(without(','))};
  }
  return last_separator();
}

}  // namespace

// Scans left to right and gives one mention per number, in text order, with all its possible
// values. Tokens that mix letters and digits are skipped whole.
std::vector<NumberMention> extract_numbers(std::string_view text) {
  const std::u32string chars = normalised_number_text(text);
  std::vector<NumberMention> mentions;
  std::size_t i = 0;
  while (i < chars.size()) {
    // In "3-4" the minus follows a digit and so is no sign; the scan steps over it and reads 3 and
    // 4, not -4.
    const bool free_before = i == 0 || !glue_char(chars[i - 1]);
    const bool negative = chars[i] == U'-' && i + 1 < chars.size() && ascii_digit(chars[i + 1]);
    if (!free_before || !(ascii_digit(chars[i]) || negative)) {
      // Skipping the whole word, underscores included, keeps the scan from restarting inside a
      // name such as "FL_1".
      if (number_word_char(chars[i])) {
        while (i < chars.size() && (number_word_char(chars[i]) || chars[i] == U'_')) ++i;
      } else {
        ++i;
      }
      continue;
    }
    const std::size_t start = i;
    std::size_t j = negative ? i + 1 : i;
    std::string mantissa;
    // A separator is taken when a digit follows, so the full stop in "about 1200." stays outside
    // the number and the mantissa never ends in a separator.
    while (j < chars.size()) {
      if (ascii_digit(chars[j])) {
        mantissa.push_back(static_cast<char>(chars[j]));
        ++j;
      } else if ((chars[j] == U'.' || chars[j] == U',') && j + 1 < chars.size() && ascii_digit(chars[j + 1])) {
        mantissa.push_back(static_cast<char>(chars[j]));
        ++j;
      } else {
        break;
      }
    }
    // "e" scales by a power of ten while "^" raises the mantissa itself: "2e3" is 2000 and "10^3"
    // is 1000.
    std::optional<int> exponent;
    std::optional<int> power;
    bool thousands = false;
    if (j < chars.size()) {
      if (chars[j] == U'e' || chars[j] == U'E' || chars[j] == U'^') {
        if (auto read = read_exponent(chars, j + 1)) {
          (chars[j] == U'^' ? power : exponent) = read->first;
          j = read->second;
        }
      } else if ((chars[j] == U'k' || chars[j] == U'K') && (j + 1 >= chars.size() || !number_word_char(chars[j + 1]))) {
        // A "k" counts as thousand if no word character follows: "5k" is 5000, while "5kb" falls
        // through to the letter check and is dropped.
        thousands = true;
        ++j;
      }
    }
    if (j < chars.size()) {
      const char32_t next = chars[j];
      // A letter right after the digits makes the token something other than a plain number, as in
      // "10th". The "x" is exempt so that "3x" still yields 3; in "2x4" the rest is then skipped
      // as a word, leaving 2.
      if ((ascii_letter(next) && next != U'x' && next != U'X') ||
          (next >= 0xAA && !ascii_letter(next) && unicode::is_alphabetic(next))) {
        i = j;
        while (i < chars.size() && number_word_char(chars[i])) ++i;
        continue;
      }
    }
    NumberMention mention{start, j, {}};
    // The sign is applied after the power, so "-10^2" gives -100 and not 100.
    for (double value : mantissa_candidates(mantissa)) {
      if (exponent) value *= std::pow(10.0, *exponent);
      if (power) value = std::pow(value, *power);
      if (negative) value = -value;
      if (thousands) value *= 1000;
      mention.values.push_back(value);
    }
    if (!mention.values.empty()) mentions.push_back(std::move(mention));
    i = j;
  }
  return mentions;
}

// ---- numbers recorded from tool results ----

std::vector<double> parse_number_list(std::string_view text) {
  // The readings are flattened into one list, so an ambiguous number contributes two neighbouring
  // entries: "1.234" adds 1.234 and 1234.
  std::vector<double> numbers;
  for (const auto& mention : extract_numbers(text)) {
    if (mention.values.empty()) break;
    numbers.insert(numbers.end(), mention.values.begin(), mention.values.end());
  }
  return numbers;
}

// The label has to open the trimmed line and is matched with its exact case. Fewer than two values
// after it give no result; values past the second are ignored.
std::optional<std::pair<double, double>> read_labelled_numbers(std::string_view line, std::string_view label) {
  const std::string_view trimmed = unicode::trim(line);
  if (trimmed.size() < label.size() || trimmed.substr(0, label.size()) != label) return std::nullopt;
  const auto numbers = parse_number_list(trimmed.substr(label.size()));
  if (numbers.size() < 2) return std::nullopt;
  return std::pair{numbers[0], numbers[1]};
}

// Values are appended without a check for duplicates, and marked as measured by an analysis,
// unlike those of record_model_values.
void record_axis_numbers(RequestProposalState& state, std::uint64_t index, std::span<const double> numbers) {
  auto& values = state.measured_values[index];
  for (const double v : numbers) values.push_back({v, MeasuredKind::Analysis});
}

namespace {

// "a..b" reads as two numbers.
std::string spaced_ranges(std::string_view text) {
  // Without the blank the upper bound would be lost: in "100..200" the 200 follows a point, which
  // extract_numbers does not accept as the start of a number.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '.' && i + 1 < text.size() && text[i + 1] == '.') {
      out.push_back(' ');
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

// Reads the three line shapes below and ignores other lines. Values found for the horizontal axis
// go to channel `x`, those for the vertical one to channel `y`.
void parse_geometry_lines(RequestProposalState& state, std::uint64_t x, std::uint64_t y, std::string_view text) {
  constexpr std::string_view kBand = "Diagonal band vertices";
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Advanced before the line is examined, so the `continue` branches below move on too; on the
    // last line it passes the text's end and stops the loop.
    start = end + 1;
    line = unicode::trim(line);
    if (line.starts_with("X:")) {
      record_axis_numbers(state, x, parse_number_list(line.substr(2)));
    } else if (line.starts_with("Y:")) {
      record_axis_numbers(state, y, parse_number_list(line.substr(2)));
    } else if (line.size() >= kBand.size() && line.starts_with(kBand)) {
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      // The vertices end at the next colon, or at the line's end if there is none, so figures
      // written after that colon are not recorded.
      const std::size_t next = line.find(':', colon + 1);
      // The vertices are written "[x,y],[x,y]": a blank after each comma keeps the number reader from
      // taking "1200,3400" for one number with a decimal comma.
      std::string vertices;
      for (const char c : line.substr(colon + 1, next == std::string_view::npos ? next : next - colon - 1)) {
        vertices.push_back(c);
        if (c == ',') vertices.push_back(' ');
      }
      const auto numbers = parse_number_list(vertices);
      // The numbers are taken in pairs, x then y; a last one without a partner is left out.
      for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
        state.measured_values[x].push_back({numbers[i], MeasuredKind::Analysis});
        state.measured_values[y].push_back({numbers[i + 1], MeasuredKind::Analysis});
      }
    } else if (const std::size_t xs = line.find(". X "); xs != std::string_view::npos) {
      // In "Gate. X 100..200 Y 300..400: 55" channel x gets 100 and 200, channel y gets 300 and
      // 400, and the 55 after the colon is cut off.
      const std::size_t ys = line.find(" Y ", xs + 4);
      if (ys == std::string_view::npos) continue;
      const std::string_view x_part = line.substr(xs + 4, ys - xs - 4);
      std::string_view y_part = line.substr(ys + 3);
      if (const std::size_t colon = y_part.find(':'); colon != std::string_view::npos) y_part = y_part.substr(0, colon);
      record_axis_numbers(state, x, parse_number_list(spaced_ranges(x_part)));
      record_axis_numbers(state, y, parse_number_list(spaced_ranges(y_part)));
    }
    if (end == text.size()) break;
  }
}

}  // namespace morvantix::ai::pending_proposals
