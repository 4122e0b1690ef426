/*
 * Turns a YAML vocabulary text into lookup tables from normalised keys to canonical identities,
 * with the patterns compiled beside them. The built-in text passes through line-end conversion,
 * the YAML reader and build(), and the result or its error text then rests in one static that
 * callers share by reference. A lookup can match only when the searched text has gone through the
 * same normalize_key as the keys here.
 */
#include "core/marker_vocab/vocabulary.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <fmt/format.h>

#include "core/common/embedded.hpp"
#include "core/common/line_ends.hpp"
#include "core/marker_vocab/normalize.hpp"

MORVANTIX_EMBEDDED(marker_vocabulary)

namespace morvantix::marker_vocab {
namespace {

// The patterns are fixed texts; one that does not compile is a fault of the program itself.
unicode::Regex compile_fixed(std::string_view pattern) {
  auto compiled = unicode::Regex::compile(pattern, unicode::Regex::WordBoundary::WordCharacters);
  if (!compiled) {
    std::fprintf(stderr, "[morvantix-core] internal fault: %s\n", compiled.error().c_str());
    std::abort();
  }
  return std::move(*compiled);
}

// Different names can normalise to one key. Sorting puts equal keys side by side, which
// std::unique needs in order to drop the repeats: the keys pe, apc, pe, fitc end as fitc, apc, pe.
std::vector<std::string> sorted_fluorophore_keys(const std::vector<std::string>& names) {
  std::vector<std::string> keys;
  keys.reserve(names.size());
  for (const std::string& name : names) {
    std::string key = normalize_key(name);
    // An empty string is a prefix of every text, so a name with nothing left after normalising
    // gives no key.
    if (!key.empty()) keys.push_back(std::move(key));
  }
  std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  });
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

MarkerVocabulary build(const VocabFile& file) {
  std::vector<std::string> fluorophore_keys = sorted_fluorophore_keys(file.fluorophores);
  // The set copies the keys while the vector still holds them; the vector is moved away in the
  // return below, so this must come first.
  KeySet fluorophore_set(fluorophore_keys.begin(), fluorophore_keys.end());
  return MarkerVocabulary{
      .fluorophore_keys = std::move(fluorophore_keys),
      .markers = build_section_map(file.markers, /*include_cd=*/true),
      .scatter = build_section_map(file.scatter, false),
      .technical = build_section_map(file.technical, false),
      .viability = build_section_map(file.viability, false),
      .fluorophore_set = std::move(fluorophore_set),
      .bracket_pattern = compile_fixed(kBracketPattern),
      .filter_pattern = compile_fixed(kFilterPattern),
      .wavelength_pattern = compile_fixed(kWavelengthPattern),
      .suffix_pattern = compile_fixed(kSuffixPattern),
      .costain_pattern = compile_fixed(kCostainPattern),
      .token_pattern = compile_fixed(kTokenPattern),
      .dump_pattern = compile_fixed(kDumpPattern),
      .detector_pattern = compile_fixed(kDetectorPattern),
  };
}

}  // namespace

KeyMap build_section_map(const Section& section, bool include_cd) {
  KeyMap map;
  for (const auto& [identity, entry] : section) {
    map.insert_or_assign(normalize_key(identity), identity);
    // An alias listed by two entries leads to the later one: if A and then B list x, x ends as B.
    for (const std::string& alias : entry.aliases) map.insert_or_assign(normalize_key(alias), identity);
    if (include_cd && entry.cd) map.insert_or_assign(normalize_key(*entry.cd), identity);
  }
  return map;
}

std::expected<MarkerVocabulary, std::string> parse_vocabulary(std::string_view yaml_text) {
  std::expected<VocabFile, std::string> file = read_vocab_file(yaml_text);
  if (!file) return std::unexpected(fmt::format("parsing vocab: {}", file.error()));
  try {
    return build(*file);
  } catch (const std::exception& error) {  // allocation failure
    return std::unexpected(fmt::format("parsing vocab: {}", error.what()));
  }
}

std::string_view embedded_vocabulary_text() {
  // The conversion runs once, and the returned view points into this static, so callers may keep
  // it for the life of the process.
  static const std::string text = [] {
    const auto bytes = embedded_marker_vocabulary();
    return text::lf_line_ends(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }();
  return text;
}

std::size_t embedded_vocabulary_size() { return embedded_vocabulary_text().size(); }

std::uint32_t embedded_vocabulary_crc32() {
  const std::string_view text = embedded_vocabulary_text();
  // zlib returns uLong, which is 64 bits wide on some platforms; the checksum fills 32 of them, so
  // the cast loses nothing.
  return static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

std::expected<MarkerVocabulary, std::string> load_embedded_vocabulary() {
  return parse_vocabulary(embedded_vocabulary_text());
}

const std::expected<MarkerVocabulary, std::string>& vocabulary() {
  // A function-local static is initialised exactly once; concurrent first callers wait for it.
  static const std::expected<MarkerVocabulary, std::string> outcome = load_embedded_vocabulary();
  return outcome;
}

}  // namespace morvantix::marker_vocab
