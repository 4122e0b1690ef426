/*
 * Turns floating-point values into text by two routes: the shortest digits that round-trip, or a
 * fixed number of decimals. Both write NaN and infinities as words first, so the later steps see
 * finite values. The remaining formatters call one of these routes and then adjust its text or
 * choose its decimals.
 */
#include "core/common/number_text.hpp"

#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace morvantix::numbers {

namespace {
bool append_special(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return true;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return true;
  }
  return false;
}

// The shortest round-trip digits of a double or a float, laid out positionally.
template <class T>
void append_shortest(std::string& out, T value) {
  // Must come first: the layout below relies on finding an 'e' and a signed exponent, which the
  // words lack.
  if (append_special(out, static_cast<double>(value))) return;
  // The shortest round-trip digits come from the scientific form; they are then laid out
  // positionally, padded with zeros (never the exact binary expansion of large numbers).
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(ptr - buf));
  if (!sci.empty() && sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  const auto e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits.push_back(c);
  int exponent = 0;
  std::string_view exp_text = sci.substr(e_pos + 1);
  const bool negative_exponent = exp_text.front() == '-';
  // The exponent always carries a sign here, and from_chars does not accept a leading '+', so the
  // sign is cut off and applied by hand.
  exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  if (negative_exponent) exponent = -exponent;
  // 1234.5 arrives as 1.2345e+03: digits 12345, point 4, giving 1234.5. 0.00123 has exponent -3,
  // so point is -2 and two zeros follow "0.".
  const long point = static_cast<long>(exponent) + 1;  // digits before the decimal point
  const long n = static_cast<long>(digits.size());
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= n) {
    out += digits;
    out.append(static_cast<std::size_t>(point - n), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(point));
  }
}
}  // namespace

void append_f64(std::string& out, double value) { append_shortest(out, value); }

std::string format_f64(double value) {
  std::string s;
  append_f64(s, value);
  return s;
}

std::string format_f32(float value) {
  std::string s;
  append_shortest(s, value);
  return s;
}

std::string format_f64_with_point(double value) {
  std::string s = format_f64(value);
  if (std::isfinite(value) && s.find('.') == std::string::npos) s += ".0";
  return s;
}

std::string format_fixed(double value, int decimals) {
  std::string out;
  if (append_special(out, value)) return out;
  if (decimals < 0) decimals = 0;
  // The largest double has 309 digits before the point, so 400 extra bytes leave room for them,
  // the sign and the point.
  std::vector<char> buf(static_cast<std::size_t>(decimals) + 400);
  auto [ptr, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
  return std::string(buf.data(), ptr);
}

std::string format_fixed_unsigned_zero(double value, int decimals) {
  std::string out = format_fixed(value, decimals);
  // The search starts after the sign: "-0.00" holds nothing but zeros and a point and loses it,
  // while "-0.01" and "-inf" keep theirs.
  if (out.starts_with('-') && out.find_first_not_of("0.", 1) == std::string::npos) out.erase(0, 1);
  return out;
}

std::string format_magnitude(double value) {
  const double magnitude = std::fabs(value);
  // The choice uses the value before rounding, so 9.996 gets two decimals and comes out as
  // "10.00".
  const int decimals = magnitude >= 1000 ? 0 : magnitude >= 10 ? 1 : magnitude >= 1 ? 2 : 4;
  return format_fixed(value, decimals);
}

}  // namespace morvantix::numbers
