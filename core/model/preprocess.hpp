#pragma once
// Turns one opened FCS file into the gating model's inputs: compensated events, channels resolved
// to canonical markers, transforms fitted on the sample, the readability check, channels that
// recorded nothing set apart, settled duplicate identities and the model's marker tokens with one
// value per cell and token.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "core/common/error.hpp"
#include "core/fcs/types.hpp"
#include "core/marker_vocab/resolve.hpp"
#include "core/marker_vocab/vocabulary.hpp"
#include "core/model/blank_channels.hpp"
#include "core/model/bundle.hpp"

namespace morvantix::model::preprocess {

enum class ChannelCategory : std::uint8_t { Marker, Scatter, Technical, Viability, Dump, Unresolved };

inline constexpr std::string_view kLinearPercentile = "linear-pctl";
inline constexpr std::string_view kAsinhData = "asinh-data";
inline constexpr std::string_view kRaw = "raw";

inline constexpr double kUpperPercentile = 99.9 / 100;
inline constexpr double kLowerPercentile = 2.5 / 100;
inline constexpr double kDefaultCofactor = 1000;
inline constexpr double kDefaultTop = 262144;
inline constexpr std::size_t kMinimumMarkerSet = 3;

inline constexpr std::string_view kControlTubeReason =
    "this looks like a compensation or single-stain control tube, not a biological sample";
inline constexpr std::string_view kNoMarkerNamesReason =
    "this file's fluorescence channels have no $PnS marker names, so there is nothing to identify markers by";
inline constexpr std::string_view kTooFewMarkersReason =
    "too few of this panel's channels resolve to known markers to form a usable marker set";

struct PanelChannel {
  std::size_t position = 0;  // parameter index and event-matrix column
  std::string key;           // "c0", "c1", ...
  std::string name;          // $PnN
  std::string stain;         // $PnS, empty when absent
  marker_vocab::ChannelResolution resolution;
  std::optional<std::string> identity;
  ChannelCategory category = ChannelCategory::Unresolved;
  bool usable = false;  // marker, scatter, viability or dump
  std::string transform;
  std::string acquisition;  // "log" or "linear"
  std::optional<double> log_decades;
  std::optional<double> percentile_scale;                     // "linear-pctl"
  std::optional<std::pair<double, double>> asinh_parameters;  // "asinh-data": (cofactor, top)
};

// A channel the model would read on which every event holds one value: it recorded nothing, and the
// panel is read as one without its marker. The channel keeps its place and its values, without an
// identity, so nothing reads it as that marker.
struct BlankChannel {
  std::size_t position = 0;
  std::string label;   // "{stain} ({name})", or the name of a channel without a stain
  std::string marker;  // the identity it resolved to
  OneValue held;
};

struct PanelInputs {
  std::vector<PanelChannel> channels;
  bool compensated = false;
  std::uint64_t n_cells = 0;
  std::vector<std::uint64_t> tokens;         // one per model marker, in position order
  std::vector<std::size_t> token_positions;  // the parameter position of each token's channel
  std::vector<float> values;                 // n_cells x tokens, cell after cell
  std::vector<std::string> markers_read;     // identities of the tokens, in token order
  std::vector<std::string> markers_without_embedding;
  std::vector<BlankChannel> blank_channels;  // in position order
  std::vector<float> transformed;            // n_cells x channels: every channel in the model scale
};

// A panel the model will not read, with its reasons in their fixed order.
struct Unreadable {
  std::vector<std::string> reasons;
};
using PanelProblem = std::variant<Unreadable, CoreError>;

// Runs every step on the file's events. `source_path` is the path the file was opened from (its
// file name takes part in the control-tube check).
std::expected<PanelInputs, PanelProblem> prepare_panel(const fcs::FcsFile& file,
                                                       const marker_vocab::MarkerVocabulary& vocabulary,
                                                       const ModelBundle& bundle,
                                                       std::optional<std::string_view> source_path = std::nullopt);

// (cofactor, top) of an arcsinh channel fitted on one column of the events.
std::pair<double, double> estimate_channel_scale(const fcs::EventMatrix& events, std::size_t column);

// The usable channels with an identity that the model reads, one per identity (every dump channel),
// sorted by position.
std::vector<const PanelChannel*> resolve_duplicate_identities(std::span<const PanelChannel> channels);

// "{stain} ({name})" for every stained channel that resolved to nothing.
std::vector<std::string> unresolved_channel_labels(std::span<const PanelChannel> channels);

struct PanelCoverage {
  std::vector<std::string> requested_populations;
  std::vector<std::string> in_repertoire_populations;
  std::vector<std::string> not_in_repertoire_populations;
  std::vector<std::string> markers_read;
  std::vector<std::string> markers_without_embedding;
  std::vector<std::string> unmatched_channels;
  std::vector<BlankChannel> blank_channels;  // channels of the file read as missing markers
  // In-repertoire populations whose chain needs markers the panel lacks, in the order of the
  // in-repertoire list, with those markers.
  std::vector<std::pair<std::string, std::vector<std::string>>> missing_required_markers;
};

PanelCoverage panel_coverage(const ModelBundle& bundle, std::span<const std::string> targets,
                             std::vector<std::string> markers_read, std::vector<std::string> markers_without_embedding,
                             std::vector<std::string> unmatched_channels,
                             std::vector<BlankChannel> blank_channels = {});

// Every canonical identity the vocabulary defines (markers, scatter, technical, viability).
std::unordered_set<std::string> vocabulary_identities(const marker_vocab::MarkerVocabulary& vocabulary);

// The chain of gates a target population runs through: the cascade's entry, else the gate named by
// the target in lower case; none when the model knows neither.
std::optional<std::vector<std::string>> population_chain(const ModelBundle& bundle, std::string_view target);

}  // namespace morvantix::model::preprocess
