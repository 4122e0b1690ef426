/*
 * Finds a channel's identity by trying its label and then its name, from strict to loose attempts,
 * and stops at the first that succeeds. resolve_channel picks the text, resolve_label handles dump
 * and co-stain texts around the ladder in resolve_text, and piece_identities sends the parts of a
 * split text back through that ladder. Results come from a few small builders; a set channel class
 * is what marks one as resolved. Approximate matches are also reported on stderr.
 */
#include "core/marker_vocab/resolve.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "core/common/unicode.hpp"
#include "core/marker_vocab/fuzzy.hpp"
#include "core/marker_vocab/normalize.hpp"

namespace morvantix::marker_vocab {
namespace {

constexpr std::string_view kMethodExact = "exact";
constexpr std::string_view kMethodConfigStripped = "config-stripped";
constexpr std::string_view kMethodFluorStripped = "fluor-stripped";
constexpr std::string_view kMethodFuzzyFluor = "fuzzy-fluor";
constexpr std::string_view kMethodFuzzy = "fuzzy";
constexpr std::string_view kMethodDump = "dump";
// Compared with normalised pieces, so "Dump" and "DUMP" count as well.
constexpr std::string_view kDumpKey = "dump";

// One whole line per approximate identification; the file's text is escaped so that it can
// never start a line of its own.
void report_fuzzy_match(std::string_view text, std::string_view key) {
  const std::string line = fmt::format("[morvantix-core] fuzzy-matched {} -> {}, verify\n",
                                       unicode::escape_for_log(text), unicode::escape_for_log(key));
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// The pieces of the split whose trimmed text is not empty, untrimmed.
std::vector<std::string> nonempty_pieces(const unicode::Regex& pattern, std::string_view text) {
  std::vector<std::string> pieces = pattern.split(text);
  std::erase_if(pieces, [](const std::string& piece) { return unicode::trim(piece).empty(); });
  return pieces;
}

bool in_any_section(const MarkerVocabulary& vocabulary, std::string_view key) {
  return vocabulary.markers.contains(key) || vocabulary.scatter.contains(key) || vocabulary.technical.contains(key) ||
         vocabulary.viability.contains(key);
}

char32_t fold_ascii(char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// A label such as "---", "xxx" or "- - -": at least three characters besides white space, all
// the same one (ASCII letters compared without case).
bool is_placeholder(std::string_view label) {
  std::u32string characters = unicode::to_code_points(label);
  std::erase_if(characters, unicode::is_white_space);
  // The length test also guards the front() call below against a label of white space only.
  if (characters.size() < 3) return false;
  const char32_t first = fold_ascii(characters.front());
  return std::ranges::all_of(characters, [&](char32_t c) { return fold_ascii(c) == first; });
}

// A dye alone identifies no channel, so a fluorophore hit has no class and the caller treats the
// text as unresolved.
std::optional<ChannelClass> class_of(FuzzyKind kind) {
  switch (kind) {
    case FuzzyKind::Marker: return ChannelClass::Marker;
    case FuzzyKind::Viability: return ChannelClass::Viability;
    case FuzzyKind::Fluorophore: break;
  }
  return std::nullopt;
}

}  // namespace

ChannelResolution resolved_result(std::string_view raw, std::string_view source, std::string_view method,
                                  std::string_view canonical, ChannelClass channel_class) {
  return ChannelResolution{
      .raw = std::string(raw),
      .source = std::string(source),
      .method = std::string(method),
      .stripped_fluorophores = {},
      .dump_members = {},
      .canonical = std::string(canonical),
      .channel_class = channel_class,
  };
}

// Leaves method empty and both canonical and channel_class absent, which makes resolved() false;
// the text is kept only to report what was tried.
ChannelResolution unresolved_result(std::string_view text, std::string_view source) {
  ChannelResolution result;
  result.raw = std::string(text);
  result.source = std::string(source);
  return result;
}

ChannelResolution dump_result(std::string_view text, std::string_view source, std::vector<std::string> identities) {
  // std::unique drops only neighbouring duplicates, hence the sort: "CD3", "CD19", "CD3" becomes
  // "CD19", "CD3". Callers may therefore pass identities in any order and with repeats.
  std::ranges::sort(identities);
  identities.erase(std::unique(identities.begin(), identities.end()), identities.end());
  ChannelResolution result = resolved_result(unicode::trim(text), source, kMethodDump, "DUMP", ChannelClass::Dump);
  result.dump_members = std::move(identities);
  return result;
}

std::optional<ChannelResolution> lookup_exact(const MarkerVocabulary& vocabulary, std::string_view key,
                                              std::string_view raw, std::string_view source, std::string_view method) {
  // The order decides when a key stands in more than one map: the first map that holds it wins, so
  // a viability entry takes precedence over a marker with the same key.
  const std::pair<const KeyMap*, ChannelClass> maps[] = {
      {&vocabulary.viability, ChannelClass::Viability},
      {&vocabulary.scatter, ChannelClass::Scatter},
      {&vocabulary.technical, ChannelClass::Technical},
      {&vocabulary.markers, ChannelClass::Marker},
  };
  for (const auto& [map, channel_class] : maps) {
    const auto found = map->find(key);
    if (found != map->end()) return resolved_result(raw, source, method, found->second, channel_class);
  }
  return std::nullopt;
}

// Each step runs only when the stricter ones before it found nothing, and the method field records
// which step succeeded. Apart from the misspelt-dye step, a result's raw field holds the whole
// trimmed text, not the shortened key that matched.
ChannelResolution resolve_text(const MarkerVocabulary& vocabulary, std::string_view text, std::string_view source,
                               bool allow_tokens) {
  const std::string_view trimmed = unicode::trim(text);
  const std::string key = normalize_key(trimmed);

  if (auto exact = lookup_exact(vocabulary, key, trimmed, source, kMethodExact)) return std::move(*exact);

  const std::string stripped_key = normalize_key(strip_config_text(vocabulary, trimmed));
  // A text made of configuration alone, such as one pair of brackets, strips to an empty key; the
  // full key is then kept for the next step. An unchanged key would only repeat the lookup above.
  const bool config_changed = !stripped_key.empty() && stripped_key != key;
  if (config_changed) {
    if (auto found = lookup_exact(vocabulary, stripped_key, trimmed, source, kMethodConfigStripped)) {
      return std::move(*found);
    }
  }

  const std::string& base = config_changed ? stripped_key : key;
  StrippedKey peeled = strip_fluorophores(vocabulary.fluorophore_keys, base);
  // What remains after peeling is looked up among the markers only, so a dye name next to a
  // scatter, technical or viability key does not resolve here.
  if (!peeled.key.empty() && peeled.key != base) {
    const auto marker = vocabulary.markers.find(peeled.key);
    if (marker != vocabulary.markers.end()) {
      ChannelResolution result = resolved_result(trimmed, source, kMethodFluorStripped, marker->second,
                                                 ChannelClass::Marker);
      result.stripped_fluorophores = std::move(peeled.stripped);
      return result;
    }
  }

  // The call further down that passes allow_tokens = false ends here, so the token step never
  // nests and the rejoined text gets exact attempts only.
  if (!allow_tokens) return unresolved_result(trimmed, source);

  // A misspelt dye among the tokens: resolve what remains without it.
  std::vector<std::string> kept;
  bool dye_dropped = false;
  for (std::string& token : nonempty_pieces(vocabulary.token_pattern, trimmed)) {
    const std::string token_key = normalize_key(token);
    // A correctly spelt dye is dropped without setting dye_dropped: the retry below is worth
    // making only if some token was taken for a misspelt dye.
    if (token_key.empty() || vocabulary.fluorophore_set.contains(token_key)) continue;
    // A token that is itself a vocabulary key must not be mistaken for a dye one letter away from
    // it.
    if (!in_any_section(vocabulary, token_key)) {
      const std::optional<FuzzyHit> hit = fuzzy_match(vocabulary, token_key);
      if (hit && hit->kind == FuzzyKind::Fluorophore) {
        report_fuzzy_match(token, hit->key);
        dye_dropped = true;
        continue;
      }
    }
    kept.push_back(std::move(token));
  }
  // With "fitc" in the list, "CD3 FTIC" keeps "CD3" and drops "FTIC" as a swap of two letters,
  // provided no other identity is equally close. "CD3" is then resolved alone, and the result's
  // raw field holds that rejoined text.
  if (dye_dropped && !kept.empty()) {
    std::string joined = kept.front();
    for (std::size_t i = 1; i < kept.size(); ++i) joined.append(" ").append(kept[i]);
    ChannelResolution rest = resolve_text(vocabulary, joined, source, /*allow_tokens=*/false);
    if (rest.resolved()) {
      rest.method = std::string(kMethodFuzzyFluor);
      rest.stripped_fluorophores.clear();  // the list is only kept for method "fluor-stripped"
      return rest;
    }
  }

  // A channel's short name is a detector or filter name (YL2-A, BL1-A, 530/30): one letter away
  // from a marker is no evidence of that marker, so only a stain label is ever approximated.
  if (source == kSourceName) return unresolved_result(trimmed, source);
  // Uses the key without configuration text even when it is empty, since fuzzy_match refuses keys
  // under three characters.
  const std::optional<FuzzyHit> hit = fuzzy_match(vocabulary, stripped_key);
  if (hit) {
    // This test also protects the dereference of canonical below: marker and viability hits carry
    // an identity, fluorophore hits do not.
    if (const std::optional<ChannelClass> channel_class = class_of(hit->kind)) {
      report_fuzzy_match(trimmed, hit->key);
      return resolved_result(trimmed, source, kMethodFuzzy, *hit->canonical, *channel_class);
    }
  }
  return unresolved_result(trimmed, source);
}

std::vector<std::string> piece_identities(const MarkerVocabulary& vocabulary, std::span<const std::string> pieces,
                                          std::string_view source) {
  std::vector<std::string> identities;
  for (const std::string& piece : pieces) {
    // The word "dump" announces the list and is not a member of it.
    if (normalize_key(piece) == kDumpKey || unicode::trim(piece).empty()) continue;
    ChannelResolution r = resolve_text(vocabulary, piece, source, /*allow_tokens=*/true);
    // Scatter and technical matches are left out along with unresolved pieces. A result with a
    // class also has a canonical identity, which the move relies on.
    if (r.channel_class == ChannelClass::Marker || r.channel_class == ChannelClass::Viability) {
      identities.push_back(std::move(*r.canonical));
    }
  }
  return identities;
}

ChannelResolution resolve_label(const MarkerVocabulary& vocabulary, std::string_view text, std::string_view source) {
  // Dump detection comes before the ladder, so that a text like "dump CD3/CD19" is not resolved as
  // a single marker. The word has to be a piece of its own: "dumpCD3" does not count.
  const std::vector<std::string> dump_pieces = nonempty_pieces(vocabulary.dump_pattern, text);
  if (std::ranges::any_of(dump_pieces, [](const std::string& piece) { return normalize_key(piece) == kDumpKey; })) {
    return dump_result(text, source, piece_identities(vocabulary, dump_pieces, source));
  }

  ChannelResolution result = resolve_text(vocabulary, text, source, /*allow_tokens=*/true);
  if (result.resolved()) return result;

  // Splitting waits until the whole text has failed, so a name that contains a separator but
  // resolves as a whole is not torn apart.
  const std::vector<std::string> pieces = nonempty_pieces(vocabulary.costain_pattern, text);
  if (pieces.size() >= 2) {
    std::vector<std::string> identities = piece_identities(vocabulary, pieces, source);
    std::ranges::sort(identities);
    if (std::unique(identities.begin(), identities.end()) - identities.begin() >= 2) {
      return dump_result(text, source, std::move(identities));
    }
  }
  return result;
}

ChannelResolution resolve_channel(const MarkerVocabulary& vocabulary, std::string_view name, std::string_view label) {
  const std::string_view trimmed_label = unicode::trim(label);
  const std::string_view trimmed_name = unicode::trim(name);

  // A placeholder label counts as not given: the name is tried instead, and is also the text
  // reported if that fails.
  const bool label_tried = !trimmed_label.empty() && !is_placeholder(trimmed_label);
  if (label_tried) {
    ChannelResolution r = resolve_label(vocabulary, trimmed_label, kSourceLabel);
    if (r.resolved()) return r;
  }
  if (!trimmed_name.empty()) {
    ChannelResolution r = resolve_label(vocabulary, trimmed_name, kSourceName);
    if (r.resolved()) return r;
  }
  // When nothing resolved, a label that was tried is reported before the name. The last return
  // covers an empty name with an empty or placeholder label: label "---" without a name gives raw
  // "---" with source "PnN".
  if (label_tried) return unresolved_result(trimmed_label, kSourceLabel);
  if (!trimmed_name.empty()) return unresolved_result(trimmed_name, kSourceName);
  return unresolved_result(trimmed_label, kSourceName);
}

ChannelResolution resolve_channel(const MarkerVocabulary& vocabulary, const fcs::FcsParameter& parameter) {
  // The temporary string for an absent label lives until the call returns, and the result owns
  // copies of its texts, so no view outlives it.
  return resolve_channel(vocabulary, parameter.name, parameter.label.value_or(std::string()));
}

}  // namespace morvantix::marker_vocab
