#pragma once
// Reading numbers from text, locale-independent: a leading "+" is allowed, the whole text must be
// the number (no surrounding blanks), and floats accept "inf", "infinity" and "nan" in any case.

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

namespace morvantix::numbers {

template <class T>
requires std::is_unsigned_v<T> std::optional<T> parse_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  T value{};
  const char* end = text.data() + text.size();
  for (char ch : text)
    if (ch < '0' || ch > '9') return std::nullopt;
  auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

template <class T>
requires std::is_signed_v<T> && std::is_integral_v<T> std::optional<T> parse_signed(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char ch : text)
    if (ch < '0' || ch > '9') return std::nullopt;
  using U = std::make_unsigned_t<T>;
  U magnitude{};
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, magnitude, 10);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  const U limit = negative ? U(std::numeric_limits<T>::max()) + 1 : U(std::numeric_limits<T>::max());
  if (magnitude > limit) return std::nullopt;
  return negative ? static_cast<T>(U(0) - magnitude) : static_cast<T>(magnitude);
}

inline std::optional<std::uint64_t> parse_u64(std::string_view t) { return parse_unsigned<std::uint64_t>(t); }
inline std::optional<std::uint32_t> parse_u32(std::string_view t) { return parse_unsigned<std::uint32_t>(t); }
inline std::optional<std::uint16_t> parse_u16(std::string_view t) { return parse_unsigned<std::uint16_t>(t); }
inline std::optional<std::int64_t> parse_i64(std::string_view t) { return parse_signed<std::int64_t>(t); }

// Decimal floats: [+-] (digits [. digits*] | . digits) [(e|E) [+-] digits], or inf, infinity, nan.
std::optional<double> parse_f64(std::string_view text);

}  // namespace morvantix::numbers
