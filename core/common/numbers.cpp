/*
 * Reads a double in stages: the sign is taken off, the special words are matched, the decimal
 * grammar is checked by hand, and from_chars converts the unsigned rest. The sign goes back on
 * last. Text that fails a stage gives nullopt.
 */
#include "core/common/numbers.hpp"

#include <cmath>
#include <string>

namespace morvantix::numbers {

namespace {

// Folds ASCII capitals in `a` only, so `b` must be given in lower case.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<double> parse_f64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    // from_chars rejects a leading '+', so it must not see one. A second sign, as in "+-1", fails
    // below for want of a mantissa digit.
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  if (iequals(text, "inf") || iequals(text, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (iequals(text, "nan")) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return negative ? -nan : nan;
  }
  // Validate the decimal form before handing it to from_chars (which would accept hex or
  // partial input in other modes).
  std::size_t i = 0, n = text.size(), mantissa_digits = 0;
  while (i < n && is_digit(text[i])) ++i, ++mantissa_digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && is_digit(text[i])) ++i, ++mantissa_digits;
  }
  // Digits on either side of the point are enough: "5." and ".5" pass, "." and "e5" do not.
  if (mantissa_digits == 0) return std::nullopt;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < n && is_digit(text[i])) ++i, ++exp_digits;
    // Rejects "1e" and "1e+".
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != n) return std::nullopt;
  double value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + n, value, std::chars_format::general);
  if (ptr != text.data() + n) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Overflow reads as infinity and underflow as zero, as correctly rounded parsing gives.
    bool big = false;
    const auto e = text.find_first_of("eE");
    if (e != std::string_view::npos) {
      big = text[e + 1] != '-';
    } else {
      big = true;
    }
    value = big ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  // Negating at the end keeps the sign of zero: "-0" gives -0.0.
  return negative ? -value : value;
}

}  // namespace morvantix::numbers
