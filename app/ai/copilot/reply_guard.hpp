#pragma once
// The check of a Copilot answer before it reaches the analyst: sentences that name one of the
// Copilot's tools are removed (and lines left empty by that), and the percentages and large whole
// numbers of what remains that no number of the turn backs (its system prompt, its tool results,
// the analyst's own messages) are listed. No number is changed and no sentence rewritten.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/ai/providers/provider.hpp"

namespace morvantix::ai {

struct ToolExecution;

namespace reply_guard {

struct NumberToken {
  std::string text;  // as written, grouping commas, point, spaces and percent sign included
  double value = 0;
  std::uint32_t decimals = 0;
  bool is_percent = false;
};

// The numbers of a text in order: a token starts at a digit not glued to a letter, digit or full
// stop before it, reads grouping commas (",ddd" not followed by a digit) and one decimal point, is
// dropped when a letter ends it (5th, 10x), and takes a following percent sign (after spaces).
std::vector<NumberToken> extract_number_tokens(std::string_view text);

// The system prompt, then every tool result, then the content of every user message.
std::vector<std::string_view> collect_reply_reference_texts(std::string_view system_prompt,
                                                            std::span<const ToolExecution> executions,
                                                            std::span<const ChatMessage> messages);

struct CheckedReply {
  std::string content;
  std::vector<std::string> unmatched_numbers;  // each text once, in order of appearance
};
CheckedReply check_reply_numbers(std::string_view answer, std::span<const std::string_view> references);

// The first n characters (Unicode scalar values) of the text.
std::string truncate_chars(std::string_view text, std::size_t n);

}  // namespace reply_guard
}  // namespace morvantix::ai
