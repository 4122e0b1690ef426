#pragma once
// Approximate matching of a key against the marker, viability and fluorophore keys: one typing
// error at most (a substitution or a swap of neighbours; for dyes also a missing or extra
// character), the digits exactly equal, and exactly one identity at the smallest distance.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/marker_vocab/vocabulary.hpp"

namespace morvantix::marker_vocab {

enum class FuzzyKind : std::uint8_t { Marker, Viability, Fluorophore };

struct FuzzyHit {
  std::optional<std::string> canonical;  // absent for a fluorophore
  std::size_t distance = 0;              // 0 or 1
  FuzzyKind kind = FuzzyKind::Marker;
  std::string key;  // the vocabulary key that matched
};

// `key` is a normalised key. No match when it has fewer than 3 characters, is a generic
// detector name ("fl1"), or the closest candidates name more than one identity.
std::optional<FuzzyHit> fuzzy_match(const MarkerVocabulary& vocabulary, std::string_view key);

// Tests one candidate and appends it to `hits` when it qualifies.
void fuzzy_candidate(std::string_view query_digits, std::u32string_view query_characters,
                     std::string_view candidate_key, std::optional<std::string_view> candidate_identity, FuzzyKind kind,
                     std::vector<FuzzyHit>& hits);

// Optimal-string-alignment distance: insertions, deletions, substitutions and swaps of two
// neighbouring characters each cost 1, and no character is edited twice.
std::size_t osa_distance(std::u32string_view a, std::u32string_view b);

}  // namespace morvantix::marker_vocab
