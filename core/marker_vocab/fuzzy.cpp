/*
 * Looks for the one vocabulary identity that a possibly misspelt key can stand for. fuzzy_match
 * converts the query to code points and digits once, then hands each marker, viability and
 * fluorophore key to fuzzy_candidate, which applies its cheap filters before osa_distance fills a
 * table. The surviving hits gather in one vector, and a second pass keeps those at the smallest
 * distance and checks that they agree.
 */
#include "core/marker_vocab/fuzzy.hpp"

#include <algorithm>

#include "core/marker_vocab/normalize.hpp"

namespace morvantix::marker_vocab {

std::size_t osa_distance(std::u32string_view a, std::u32string_view b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  const std::size_t width = m + 1;
  // Cell (i, j) is the distance between the first i characters of a and the first j of b. The
  // extra row and column stand for empty prefixes, so two empty texts give 0.
  std::vector<std::size_t> table((n + 1) * width);
  const auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return table[i * width + j]; };
  for (std::size_t i = 0; i <= n; ++i) at(i, 0) = i;
  for (std::size_t j = 0; j <= m; ++j) at(0, j) = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      std::size_t best = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
      // A swap continues from the cell before both characters: for "cd4" and "c4d", cell (3, 3)
      // becomes at(1, 1) + 1 = 1, where two substitutions would cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) best = std::min(best, at(i - 2, j - 2) + 1);
      at(i, j) = best;
    }
  }
  return at(n, m);
}

void fuzzy_candidate(std::string_view query_digits, std::u32string_view query_characters,
                     std::string_view candidate_key, std::optional<std::string_view> candidate_identity, FuzzyKind kind,
                     std::vector<FuzzyHit>& hits) {
  // "cd4" and "cd8" are one substitution apart but name different things, so differing digits end
  // the comparison here.
  if (digit_sequence(candidate_key) != query_digits) return;
  const std::u32string candidate = unicode::to_code_points(candidate_key);
  const std::size_t n = query_characters.size();
  const std::size_t m = candidate.size();
  if (kind != FuzzyKind::Fluorophore && m != n) return;
  // The length difference is a lower bound of the distance, so 2 or more is refused without
  // filling the table. The larger size comes first because the sizes are unsigned.
  if ((m > n ? m - n : n - m) > 1) return;
  const std::size_t distance = osa_distance(query_characters, candidate);
  if (distance >= 2) return;
  hits.push_back(FuzzyHit{
      .canonical = candidate_identity ? std::optional<std::string>(*candidate_identity) : std::nullopt,
      .distance = distance,
      .kind = kind,
      .key = std::string(candidate_key),
  });
}

std::optional<FuzzyHit> fuzzy_match(const MarkerVocabulary& vocabulary, std::string_view key) {
  const std::u32string query = unicode::to_code_points(key);
  if (query.size() < 3) return std::nullopt;
  if (vocabulary.detector_pattern.is_match(key)) return std::nullopt;
  const std::string digits = digit_sequence(key);

  std::vector<FuzzyHit> hits;
  for (const auto& [candidate, identity] : vocabulary.markers)
    fuzzy_candidate(digits, query, candidate, identity, FuzzyKind::Marker, hits);
  for (const auto& [candidate, identity] : vocabulary.viability)
    fuzzy_candidate(digits, query, candidate, identity, FuzzyKind::Viability, hits);
  // The fluorophore keys in list order (the set's elements): longest first, so ties between two
  // dye keys are reported the same way on every platform.
  for (const std::string& candidate : vocabulary.fluorophore_keys)
    fuzzy_candidate(digits, query, candidate, std::nullopt, FuzzyKind::Fluorophore, hits);
  if (hits.empty()) return std::nullopt;

  std::size_t best_distance = hits.front().distance;
  for (const FuzzyHit& hit : hits) best_distance = std::min(best_distance, hit.distance);
  const FuzzyHit* first = nullptr;
  for (const FuzzyHit& hit : hits) {
    if (hit.distance != best_distance) continue;
    // Several keys may lead to the same identity, and such a tie is no conflict. Fluorophore hits
    // carry no canonical identity, so two dyes compare equal and the first in list order is
    // returned; a marker tied with a dye differs in kind and gives no match.
    if (first == nullptr) {
      first = &hit;
    } else if (hit.kind != first->kind || hit.canonical != first->canonical) {
      return std::nullopt;  // the closest candidates name two different identities
    }
  }
  return *first;
}

}  // namespace morvantix::marker_vocab
