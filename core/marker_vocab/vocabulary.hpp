#pragma once
// The built-in marker vocabulary: canonical markers, scatter, technical and viability channels
// and fluorophore names, keyed by normalised keys, with the compiled channel-text patterns.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/common/unicode.hpp"

namespace morvantix::marker_vocab {

// Hash that lets the maps be searched with a std::string_view.
struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};
using KeyMap = std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>>;
using KeySet = std::unordered_set<std::string, KeyHash, std::equal_to<>>;

// One entry of a section as written in the vocabulary file.
struct EntryMeta {
  std::vector<std::string> aliases;
  std::optional<std::string> cd;  // the CD synonym; only the markers section reads it
};
// A section: canonical identity -> entry, in file order.
using Section = std::vector<std::pair<std::string, EntryMeta>>;

// The vocabulary file as read; a missing section is empty.
struct VocabFile {
  Section markers;
  Section scatter;
  Section technical;
  Section viability;
  std::vector<std::string> fluorophores;
};

struct MarkerVocabulary {
  std::vector<std::string> fluorophore_keys;  // longest first, equal lengths in byte order, no duplicates
  KeyMap markers;                             // key -> canonical identity
  KeyMap scatter;
  KeyMap technical;
  KeyMap viability;
  KeySet fluorophore_set;  // the elements of fluorophore_keys
  unicode::Regex bracket_pattern;
  unicode::Regex filter_pattern;
  unicode::Regex wavelength_pattern;
  unicode::Regex suffix_pattern;
  unicode::Regex costain_pattern;
  unicode::Regex token_pattern;
  unicode::Regex dump_pattern;
  unicode::Regex detector_pattern;
};

// Reads one YAML document into the records above; the error is the reader's message.
// Duplicate keys in any mapping are refused.
std::expected<VocabFile, std::string> read_vocab_file(std::string_view yaml_text);

// Builds a vocabulary from a YAML text; fails with "parsing vocab: {reader's message}".
std::expected<MarkerVocabulary, std::string> parse_vocabulary(std::string_view yaml_text);

// Builds the built-in vocabulary (no file is read).
std::expected<MarkerVocabulary, std::string> load_embedded_vocabulary();

// The process-wide vocabulary, built on the first call from any thread and kept, with its error
// text if building failed, until the process ends. Read-only; no locking after the first call.
const std::expected<MarkerVocabulary, std::string>& vocabulary();

// Normalised key -> canonical identity for every entry, its aliases and (with include_cd) its
// CD synonym, in section order; a later insert of an existing key replaces its value.
KeyMap build_section_map(const Section& section, bool include_cd);

// The built-in vocabulary text with line ends as single line feeds, and its byte length and
// CRC-32 (zlib), which the gating model's bundle records.
std::string_view embedded_vocabulary_text();
std::size_t embedded_vocabulary_size();
std::uint32_t embedded_vocabulary_crc32();
inline constexpr std::size_t kEmbeddedVocabularySize = 7377;
inline constexpr std::uint32_t kEmbeddedVocabularyCrc32 = 0x4B14965F;

}  // namespace morvantix::marker_vocab
