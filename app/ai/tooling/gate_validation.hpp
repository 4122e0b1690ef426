#pragma once
// What gate validation knows about the markers of a panel and of gate names, and about where a
// requested gate sits in the hierarchy:
//   - name claims: the CD markers a population name asserts, with their expression level
//     ('CD3+ CD4+', 'CD45RAneg', 'non-CD3 CD56 bright', 'CD4 CD8 double negative');
//   - marker sets: the canonical markers each channel carries (from its display label, else its
//     name), combined dump/lineage channels, pulse measures, and the marker notes for the model;
//   - parent references and lineages of the workspace's gates;
//   - the refusal text for the blocking reason codes of a refused gate.
// Every marker name is canonical (the vocabulary's name) in ASCII upper case, or the written name
// in ASCII upper case when the vocabulary does not know it. All operations are pure functions of
// their arguments and the process-wide marker vocabulary.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ai/tooling/workspace_context.hpp"
#include "app/data/spillover_input.hpp"
#include "core/common/json_reader.hpp"
#include "core/gating/gate_definition.hpp"

namespace morvantix::ai::gate_validation {

// ---- name claims ----

// The codes fix the sort order.
enum class ExpressionLevel : std::uint8_t { Positive = 0, Dim = 1, Negative = 2 };

struct NameClaim {
  std::string marker;
  ExpressionLevel level = ExpressionLevel::Positive;
  bool stated = false;  // false: the name gives no level, and `level` is Positive without meaning
};

using MarkerSet = std::set<std::string>;  // canonical markers (and "VIABILITY"), byte order
using ClaimSet = std::set<std::pair<std::string, ExpressionLevel>>;

// The claims of a text in order of appearance; with a panel set, ambiguous CD suffixes are read
// the way the panel's markers are written.
std::vector<NameClaim> parse_name_claims(std::string_view text, const MarkerSet* panel = nullptr);

// The ordered set of (marker, level) claims of a text: the claims of parse_name_claims, sorted by
// marker (byte order) and level, without repeats.
ClaimSet name_claim_set(std::string_view text);

// "positive", "pos", "high", "hi", "bright"; "intermediate", "int", "mid", "dim", "low", "lo";
// "negative", "neg" (ASCII letter case ignored).
std::optional<ExpressionLevel> expression_level_of_word(std::string_view word);

// The vocabulary's canonical name of a single biological marker that the text names exactly (or
// with configuration or fluorophores stripped), in ASCII upper case.
std::optional<std::string> canonical_marker(std::string_view text);

// Whether the first k letters belong to the marker name "CD{digits}{letters}".
bool is_cd_suffix(std::string_view base, const MarkerSet* panel, std::string_view letters, std::size_t k);

// Whether the word "non" stands before the CD group starting at `start` ('non-CD3', 'Non CD19').
bool preceded_by_non(std::u32string_view text, std::size_t start);

// ---- panel marker sets ----

struct PanelChannel {
  std::string name;   // $PnN
  std::string label;  // the analyst's alias or the file's $PnS, empty when none
};

struct PanelMarkers {
  std::vector<MarkerSet> per_channel;
  MarkerSet all;
};

MarkerSet marker_tokens_of_text(std::string_view text);
MarkerSet channel_marker_set(const PanelChannel& channel);
PanelMarkers panel_marker_sets(std::span<const PanelChannel> channels);
// The canonical markers of the parts of a combined channel's text, in text order.
std::vector<std::string> combined_channel_parts(std::string_view text);

// The name's claims against the panel, sorted by (marker, level) without repeats.
std::vector<NameClaim> claims_for_name(const PanelMarkers& panel, std::string_view name);

// Whether the channel at `index` (inside the list) shows `marker` alone: its set holds only that
// marker, or the name claims every marker of the set.
bool combined_channel_fully_claimed(std::span<const MarkerSet> per_channel, std::size_t index, std::string_view marker,
                                    const MarkerSet* claimed);

// Whether one of the axis channels shows the claim (indices beyond the list are ignored).
bool claim_shown_on_axes(std::span<const MarkerSet> per_channel, std::span<const std::uint64_t> axes,
                         std::string_view marker, ExpressionLevel level, const MarkerSet& claimed);

// ---- lineage ----

struct GateLineageStep {
  std::string name;
  std::vector<std::uint64_t> axis_indices;
  std::optional<std::string> axes;
};
using Lineage = std::vector<GateLineageStep>;  // the starting gate first, then its ancestors

// The running set extended by the claims of the step's name that its own axes show.
ClaimSet check_name_markers_on_axes(ClaimSet running, const GateLineageStep& step,
                                    std::span<const PanelChannel> channels);

enum class PulseMeasure : std::uint8_t { Area, Height, Width };
// 'FSC-A' -> (fsc, area); 'SSC Height' -> (ssc, height); 'Time' -> none.
std::optional<std::pair<std::string, PulseMeasure>> split_pulse_suffix(std::string_view name);

// Empty when no channel carries a marker; otherwise "\n\nMarker notes:", a line for every combined
// channel and the closing line about markers that are not annotated.
std::string panel_marker_notes(std::span<const PanelChannel> channels);

struct ParentReference {
  std::optional<std::string> id;  // trimmed, never empty
  std::optional<std::string> name;
};

// Resolved with the parent's lineage (empty: no parent named), or the reference text that matched
// no gate, or several gates by name.
struct ParentResolution {
  std::optional<Lineage> lineage;
  std::string unresolved;
  bool resolved() const { return lineage.has_value(); }
};

ParentReference read_parent_reference(const json::Json& arguments);
ParentResolution resolve_parent_gate(const json::Json& arguments, std::span<const GateContextEntry> gates);
// The gate, then its parents up to the root; stops at a missing parent and at a repeated id.
Lineage gate_lineage(const GateContextEntry& gate, std::span<const GateContextEntry> gates);

// ---- refusals ----

// The text for the model for the blocking reason codes of one refused gate.
std::string describe_rejection(std::span<const std::string> codes);

// What the checks of a gate found: codes that refuse it, and warnings that let it through.
struct GateArgIssues {
  std::vector<std::string> blocking;
  std::vector<std::string> warnings;  // only "coords_look_like_0_100_default:..." codes
};

// ---- data ranges of channels ----

// Channel index -> (minimum, maximum) of its finite values over all events of the file. Lives for
// one check; the first writer of an entry wins.
using ChannelRanges = std::map<std::uint64_t, std::pair<double, double>>;

// Adds the compensated range of every listed channel that has no entry yet (nothing without a
// compensation); a channel that cannot be loaded, or has no finite value, is left without one.
void load_channel_ranges(std::string_view path, std::span<const std::uint64_t> indices,
                         const std::optional<app::SpilloverInput>& compensation, ChannelRanges& ranges);

// The channel's range from the table, else read uncompensated (and recorded); none when the
// channel cannot be read. A channel without any finite value has the range (+inf, -inf).
std::optional<std::pair<double, double>> channel_data_range(std::string_view path, ChannelRanges& ranges,
                                                            std::uint64_t index);

// ---- the checks of a described gate ----

struct GateCheckInput {
  const json::Json& arguments;
  std::string_view path;                   // the active file
  std::span<const PanelChannel> channels;  // one per parameter, display labels
  ChannelRanges& ranges;
  std::uint64_t parameter_count = 0;
  const ClaimSet* parent_claims = nullptr;  // what the parent gates already selected
};

// Every problem of a gate's flat arguments against the active file, in a fixed order: channel
// indices, coordinates, coordinates against the channels' data, the markers the name claims, the
// axes of a singlet gate. Never fails: every defect is a reason code. Non-finite coordinates count
// as missing.
GateArgIssues check_gate_args(const GateCheckInput& input);

// x_parameter_index, then y_parameter_index, each when it is a non-negative integer below `limit`.
std::vector<std::uint64_t> read_axis_indices(const json::Json& arguments, std::uint64_t limit);

// The gate the flat arguments describe (range, rectangle, ellipse, polygon, quadrant), or none; no
// bounds or orderings are tested.
std::optional<gating::GateSpec> gate_coordinates_from_args(const json::Json& arguments);

// "[{index}] {name} ({label})".
std::string channel_text(std::span<const PanelChannel> channels, std::uint64_t index);

// ---- words of a chat message ----

// The words of a message: runs of letters, numbers and the characters ' - /, with hyphens trimmed
// from both ends (a piece made only of hyphens is an empty word). Case and characters unchanged.
std::vector<std::string> split_message_words(std::string_view text);

}  // namespace morvantix::ai::gate_validation
