#pragma once
// Channel-text operations: comparison keys, removal of instrument configuration text, peeling
// fluorophore names off a key, and the fixed patterns they use.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/marker_vocab/vocabulary.hpp"

namespace morvantix::marker_vocab {

// The pattern texts, in the order the vocabulary holds and compiles them.
inline constexpr std::string_view kBracketPattern = R"(\([^)]*\))";
inline constexpr std::string_view kFilterPattern = R"((?i)\d{3,4}\s*/\s*\d{2,4}\s*nm)";
inline constexpr std::string_view kWavelengthPattern = R"((?i)\b\d{3,4}\s*nm\b)";
inline constexpr std::string_view kSuffixPattern = R"((?i)\b(?:log|lin)?[ahw]\b)";
inline constexpr std::string_view kCostainPattern = R"((?i)\s*(?:[/+&]|\band\b)\s*)";
inline constexpr std::string_view kTokenPattern = R"([\s\-/]+)";
inline constexpr std::string_view kDumpPattern = R"([\s/+&,]+)";
inline constexpr std::string_view kDetectorPattern = R"(^fl\d+$)";

// The comparison key of a text: its ASCII letters (lower-cased) and digits; everything else,
// including non-ASCII letters and digits, is dropped. May be empty.
std::string normalize_key(std::string_view text);

// Replaces brackets, band-pass filters, wavelengths and free-standing A/H/W (Log/Lin) suffixes
// by one space each, in that order. The result is not trimmed.
std::string strip_config_text(const MarkerVocabulary& vocabulary, std::string_view text);

struct StrippedKey {
  std::string key;                    // what remains
  std::vector<std::string> stripped;  // the fluorophore keys removed, in the order removed
};
// Removes fluorophore keys from either end of `key` (suffix before prefix, the first key of the
// list that fits wins, restarting after every removal); a key is never stripped to nothing.
StrippedKey strip_fluorophores(std::span<const std::string> fluorophore_keys, std::string_view key);

// The ASCII digits of the text, in order.
std::string digit_sequence(std::string_view text);

}  // namespace morvantix::marker_vocab
