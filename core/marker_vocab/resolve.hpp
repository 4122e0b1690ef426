#pragma once
// Channel resolution: which canonical identity of the marker vocabulary a channel carries, found
// from its label ($PnS) before its name ($PnN), exactly first and approximately last.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/fcs/types.hpp"
#include "core/marker_vocab/vocabulary.hpp"

namespace morvantix::marker_vocab {

enum class ChannelClass : std::uint8_t { Marker, Scatter, Technical, Viability, Dump };

inline constexpr std::string_view kSourceLabel = "PnS";
inline constexpr std::string_view kSourceName = "PnN";

struct ChannelResolution {
  std::string raw;     // the trimmed text the identity was found in (or the text reported as tried)
  std::string source;  // "PnS" or "PnN"
  // "exact", "config-stripped", "fluor-stripped", "fuzzy-fluor", "fuzzy" or "dump"; empty when unresolved
  std::string method;
  std::vector<std::string> stripped_fluorophores;  // method "fluor-stripped" only, in the order removed
  std::vector<std::string> dump_members;           // class Dump only: distinct identities, byte order
  std::optional<std::string> canonical;            // "DUMP" for class Dump; absent when unresolved
  std::optional<ChannelClass> channel_class;       // absent when unresolved

  bool resolved() const { return channel_class.has_value(); }
  friend bool operator==(const ChannelResolution&, const ChannelResolution&) = default;
};

// Resolves a channel from its name ($PnN) and label ($PnS, empty when absent). A free text is
// resolved with an empty name and the text as label. Never fails.
ChannelResolution resolve_channel(const MarkerVocabulary& vocabulary, std::string_view name, std::string_view label);
ChannelResolution resolve_channel(const MarkerVocabulary& vocabulary, const fcs::FcsParameter& parameter);

// One trimmed text: dump detection, the ladder of attempts, then co-stain splitting.
ChannelResolution resolve_label(const MarkerVocabulary& vocabulary, std::string_view text, std::string_view source);

// The ladder for one text: exact, configuration stripped, fluorophores stripped, then (with
// allow_tokens) misspelt dye tokens and an approximate whole-text match.
ChannelResolution resolve_text(const MarkerVocabulary& vocabulary, std::string_view text, std::string_view source,
                               bool allow_tokens);

// Looks the key up in the viability, scatter, technical and markers maps, in that order.
std::optional<ChannelResolution> lookup_exact(const MarkerVocabulary& vocabulary, std::string_view key,
                                              std::string_view raw, std::string_view source, std::string_view method);

// The marker and viability identities of the pieces, in order, duplicates kept.
std::vector<std::string> piece_identities(const MarkerVocabulary& vocabulary, std::span<const std::string> pieces,
                                          std::string_view source);

ChannelResolution dump_result(std::string_view text, std::string_view source, std::vector<std::string> identities);
ChannelResolution resolved_result(std::string_view raw, std::string_view source, std::string_view method,
                                  std::string_view canonical, ChannelClass channel_class);
ChannelResolution unresolved_result(std::string_view text, std::string_view source);

}  // namespace morvantix::marker_vocab
