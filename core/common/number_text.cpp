#include "core/common/number_text.hpp"

#include <charconv>
#include <cmath>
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
}  // namespace

void append_f64(std::string& out, double value) {
  if (append_special(out, value)) return;
  char buf[400];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  out.append(buf, ptr);
}

std::string format_f64(double value) {
  std::string s;
  append_f64(s, value);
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
  std::vector<char> buf(static_cast<std::size_t>(decimals) + 400);
  auto [ptr, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
  return std::string(buf.data(), ptr);
}

}  // namespace morvantix::numbers
