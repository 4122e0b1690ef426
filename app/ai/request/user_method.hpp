#pragma once
// Reading the analyst's own words in a request: the markers that gate names claim, the notes on
// an own gating method, and the channel words.

#include <string>
#include <string_view>
#include <vector>

namespace morvantix::ai {

// The marker names that the gate-name claims of the text name, sorted, each once.
std::vector<std::string> claimed_marker_names(std::string_view text);

namespace gating_plan {

// A copy with a blank between every CJK, kana or Hangul character (U+3040-U+30FF, U+3400-U+9FFF,
// U+AC00-U+D7AF) and an ASCII letter or digit next to it.
std::string space_script_boundaries(std::string_view text);

// The notes on the analyst's own gating method in a message, in this fixed order and each at most
// once: "a control", "a histogram", "quadrants", "its own axes", "skipping a parent gate", "its
// own numbers", "its existing gates". Empty when the message describes none.
std::vector<std::string> read_user_method(std::string_view message);

// A lower-case word that names a channel: "cd" and a digit, or "fsc" or "ssc" at its start (never
// shorter than three characters).
bool is_channel_word(std::string_view word);

}  // namespace gating_plan
}  // namespace morvantix::ai
