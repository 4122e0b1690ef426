#pragma once
// Word and phrase tests over the fixed tables of the gating plan's readers and steps: whole words,
// plain substrings and stems, all byte comparisons.
#include <algorithm>
#include <iterator>
#include <string_view>

namespace morvantix::ai::gating_plan::text {

template <class List>
bool listed(const List& list, std::string_view word) {
  return std::ranges::find(list, word) != std::end(list);
}
inline bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }
template <class List>
bool contains_any(std::string_view text, const List& parts) {
  return std::ranges::any_of(parts, [&](std::string_view part) { return contains(text, part); });
}
template <class List>
bool begins_with_any(std::string_view text, const List& stems) {
  return std::ranges::any_of(stems, [&](std::string_view stem) { return text.starts_with(stem); });
}

}  // namespace morvantix::ai::gating_plan::text
