#pragma once
// Small helpers shared by the FCS readers: comma lists, saturating arithmetic and turning
// allocation failures into errors.

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/error.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::fcs::detail {

// The pieces of `text` between commas, each trimmed; an empty text is one empty piece.
inline std::vector<std::string_view> split_trimmed(std::string_view text, char separator = ',') {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t stop = text.find(separator, start);
    const std::size_t end = stop == std::string_view::npos ? text.size() : stop;
    pieces.push_back(unicode::trim(text.substr(start, end - start)));
    if (stop == std::string_view::npos) return pieces;
    start = stop + 1;
  }
}

inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

// Runs `body` (which returns a Result) and turns an allocation failure inside it into an error
// whose text `message()` gives, so that a hostile file can never end the program.
template <class Body, class Message>
auto guard_allocation(Message&& message, Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return fail(CoreError::other(message()));
  } catch (const std::length_error&) {
    return fail(CoreError::other(message()));
  }
}

}  // namespace morvantix::fcs::detail
