// The proposer tools that measure scatter and singlet gates in a population, and the pieces every
// proposal shares: scatter channel choice, event loading, the gate definition handed to
// create_gate and the sentence telling the model how to propose it.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "app/ai/proposers/proposal_floor.hpp"
#include "app/ai/proposers/proposers.hpp"
#include "app/ai/tooling/tool_call.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::proposers {

namespace {

using gate_validation::PanelChannel;
using gate_validation::PulseMeasure;
using json::Json;

std::string upper_trimmed(std::string_view name) { return unicode::ascii_to_upper(unicode::trim(name)); }

double percent(std::uint64_t part, std::uint64_t whole) { return share_percent(part, whole); }

// A fit whose gate would hold almost nothing found no such population.
std::string no_population_found(std::uint64_t inside, std::uint64_t analyzed) {
  // Starts in lower case because the callers put it in the middle of a refusal, after "No singlet
  // gate proposed: " or its scatter counterpart.
  return fmt::format("the fit found no such population ({})", floor_finding("the gate would hold", inside, analyzed));
}

// The empty list means a refusal carries no proposal. Both tools return through here before they
// raise the counter, so a refusal uses up no proposal id.
ProposerOutcome refusal(std::string text) { return {std::move(text), {}, true}; }

// The lineage markers that only lymphocytes carry among the cells scatter shows (T, B and NK cells).
constexpr std::string_view kLymphocyteMarkers[] = {"CD3", "CD19", "CD20", "CD56"};
// "CD3", "CD3 or CD19", "CD3, CD19 or CD56".
std::string markers_or(std::span<const std::string> markers) {
  // The guard comes first because back() on an empty span is undefined and size() - 1 would wrap
  // around. With three names, first(2) gives "CD3, CD19" and the last is added as " or CD56".
  if (markers.size() <= 1) return markers.empty() ? std::string() : markers.front();
  return fmt::format("{} or {}", fmt::join(markers.first(markers.size() - 1), ", "), markers.back());
}

// Fewer marked events than this leave the cluster to scatter alone.
constexpr std::size_t kLeastMarked = 200;
// The share of a lymphocyte scatter gate's events that must carry a lineage marker.
constexpr double kLeastMarkedInside = 0.9;

// The scatter pair of the scope's events and, where the panel marks every lymphocyte lineage (CD3,
// CD19 or CD20, and CD56), the events positive for any of them (each channel cut at its own
// density threshold).
struct ScatterEvents {
  // Parallel columns: position i in x, y and, when filled, marks is the same event.
  std::vector<double> x, y;
  // Either empty or exactly as long as x, holding 1 for a marked event and 0 otherwise.
  std::vector<std::uint8_t> marks;  // empty without marker channels or marked events
  // The markers whose thresholds went into marks, kept for the messages; filled only together with
  // marks.
  std::vector<std::string> markers;
};

// Reads the scatter pair and the marker channels in one call so that their rows line up, then cuts
// each marker column at its fitted threshold. A read failure is an error, while missing or
// unusable markers just leave marks empty, and the fit goes on with scatter.
std::expected<ScatterEvents, std::string> scatter_events(const MeasurementScope& scope, std::uint64_t x,
                                                         std::uint64_t y, bool lymphocytes) {
  // x and y hold places 0 and 1, so the marker channels added below start at column 2.
  std::vector<std::size_t> indices{static_cast<std::size_t>(x), static_cast<std::size_t>(y)};
  std::vector<std::string> markers;
  if (lymphocytes) {
    for (const std::string_view marker : kLymphocyteMarkers) {
      const auto found = resolve_marker_channel(Json{{"marker", marker}}, scope.channels);
      const auto* index = std::get_if<std::uint64_t>(&found);
      // A marker that does not resolve to one channel is passed over without an error, and a
      // channel already listed is not loaded twice. If CD19 and CD20 both resolve to the same
      // channel, it is kept under CD19, which comes first.
      if (!index || *index == x || *index == y || std::ranges::find(indices, *index) != indices.end()) continue;
      indices.push_back(static_cast<std::size_t>(*index));
      // Grows in step with indices, so markers[m] belongs to indices[m + 2].
      markers.emplace_back(marker);
    }
  }
  auto columns = run_analysis_blocking(scope.path, indices, scope.population, scope.compensation);
  if (!columns) return std::unexpected(columns.error());
  // Must come before the columns are indexed: the moves below and the m + 2 lookups rely on one
  // column for each requested index.
  if (columns->columns.size() != indices.size()) return std::unexpected(std::string("the columns are incomplete"));
  ScatterEvents out;
  out.x = std::move(columns->columns[0]);
  out.y = std::move(columns->columns[1]);
  // The usual way out for cells and leukocytes, for which no marker is looked up, and for panels
  // on which none resolves.
  if (markers.empty()) return out;
  std::vector<std::uint8_t> marks(out.x.size(), 0);
  std::vector<std::string> used;
  for (std::size_t m = 0; m < markers.size(); ++m) {
    const std::vector<double>& values = columns->columns[m + 2];
    const auto scale = channel_scale(scope, indices[m + 2]);
    // A marker without a scale or a threshold is dropped rather than failing the call. Its absence
    // from used can still make the lineage test below fail, which discards the other marks too.
    if (!scale) continue;
    const auto fit = run_threshold_fit(values, scale->cofactor, scale->top);
    if (!fit) continue;
    // The marks are a union: one positive marker is enough, and a later negative one does not
    // clear it. The comparison is strict, so an event exactly at the threshold stays unmarked.
    for (std::size_t i = 0; i < values.size() && i < marks.size(); ++i) marks[i] |= values[i] > fit->threshold ? 1 : 0;
    used.push_back(markers[m]);
  }
  // The marks stand for the lymphocytes only when they cover T, B and NK cells alike.
  const auto lineage = [&](std::initializer_list<std::string_view> any) {
    // True when at least one of the given names was really thresholded, not merely found on the
    // panel.
    return std::ranges::any_of(any, [&](std::string_view m) { return std::ranges::find(used, m) != used.end(); });
  };
  // Either CD19 or CD20 will do for the B cells. With CD3, CD20 and CD56 used this holds; with CD3
  // and CD56 alone it fails, since unmarked B cells would then count as foreign events in the
  // gate.
  const bool every_lineage = lineage({"CD3"}) && lineage({"CD19", "CD20"}) && lineage({"CD56"});
  // At 199 marked events the marks are thrown away, at 200 they are kept. Marks and names are
  // handed over together so that one never appears without the other.
  if (every_lineage && static_cast<std::size_t>(std::ranges::count(marks, 1)) >= kLeastMarked) {
    out.marks = std::move(marks);
    out.markers = std::move(used);
  }
  return out;
}

// Reads a single index; the caller tests that both axes are present.
std::optional<std::uint64_t> both_given(const Json& arguments, std::string_view key) {
  return index_argument(arguments, key);
}

// Lower ranks are preferred, and -1 rules the parameter out. The bases are matched in lower case:
// exact "fsc" is 0, a longer name starting with it 1, and side scatter follows with 2 and 3.
int singlet_rank_area_height(std::string_view base) {
  if (base == "fsc") return 0;
  if (base.starts_with("fsc")) return 1;
  if (base == "ssc") return 2;
  if (base.starts_with("ssc")) return 3;
  return -1;
}

// Unlike the height ranking this rejects nothing: a parameter other than forward or side scatter
// gets rank 2, so it serves when neither of those has an area and width pair.
int singlet_rank_area_width(std::string_view base) {
  if (base.starts_with("fsc")) return 0;
  if (base.starts_with("ssc")) return 1;
  return 2;
}

// The automatic axes of a singlet gate: area against height of a scatter parameter, else area
// against width of any parameter.
std::optional<std::pair<std::uint64_t, std::uint64_t>> automatic_singlet_axes(std::span<const PanelChannel> channels) {
  // One parameter, with the positions of the first area and first height channel recorded for it.
  struct Entry {
    std::string base;
    std::optional<std::size_t> area, height;
  };
  std::vector<Entry> entries;
  std::vector<std::optional<std::pair<std::string, PulseMeasure>>> splits;
  for (std::size_t c = 0; c < channels.size(); ++c) {
    // Pushed before the suffix test, so splits keeps one element per channel, empty ones included,
    // and the width search below can index it by channel number.
    splits.push_back(gate_validation::split_pulse_suffix(channels[c].name));
    const auto& split = splits.back();
    if (!split) continue;
    auto it = std::ranges::find(entries, split->first, &Entry::base);
    if (it == entries.end()) it = entries.insert(entries.end(), Entry{split->first, {}, {}});
    // The first channel of each measure wins; later duplicates are ignored.
    if (split->second == PulseMeasure::Area && !it->area) it->area = c;
    if (split->second == PulseMeasure::Height && !it->height) it->height = c;
  }
  // Tuples compare by rank first and then by channel position, so the earlier channel breaks a
  // tie: {0, 3, 4} beats {2, 0, 1}, and {1, 2, 3} beats {1, 5, 6}.
  std::optional<std::tuple<int, std::size_t, std::size_t>> best;
  for (const Entry& e : entries) {
    const int rank = singlet_rank_area_height(e.base);
    if (!e.area || !e.height || rank < 0) continue;
    const std::tuple<int, std::size_t, std::size_t> candidate{rank, *e.area, *e.height};
    if (!best || candidate < *best) best = candidate;
  }
  // A height pair is taken even if a width pair exists. Returning here also means best is still
  // empty when the width search starts.
  if (best) return std::pair<std::uint64_t, std::uint64_t>{std::get<1>(*best), std::get<2>(*best)};
  for (std::size_t a = 0; a < channels.size(); ++a) {
    if (!splits[a] || splits[a]->second != PulseMeasure::Area) continue;
    for (std::size_t w = 0; w < channels.size(); ++w) {
      if (!splits[w] || splits[w]->second != PulseMeasure::Width || splits[w]->first != splits[a]->first) continue;
      const std::tuple<int, std::size_t, std::size_t> candidate{singlet_rank_area_width(splits[a]->first), a, w};
      if (!best || candidate < *best) best = candidate;
      // Later width channels of this parameter have higher positions and would lose the comparison
      // anyway.
      break;
    }
  }
  if (best) return std::pair<std::uint64_t, std::uint64_t>{std::get<1>(*best), std::get<2>(*best)};
  return std::nullopt;
}

}  // namespace

Json rounded_coordinate(double v) {
  // Large values keep one decimal and small ones four, by magnitude: 1234.567 becomes 1234.6 and
  // 0.123456 becomes 0.1235. Negative values follow the same rule through abs.
  const double r = std::abs(v) >= 100 ? std::round(v * 10) / 10 : std::round(v * 10000) / 10000;
  // Infinity and NaN are written as null, since JSON numbers cannot hold them.
  return std::isfinite(r) ? Json(r) : Json(nullptr);
}

bool is_scatter_channel(std::string_view name) {
  const std::string upper = upper_trimmed(name);
  // Tests the prefix alone, so area, height, width and unsuffixed channels all pass.
  return upper.size() >= 3 && (upper.starts_with("FSC") || upper.starts_with("SSC") || upper.starts_with("BSC"));
}

// Picks the channel with the lowest rank for a prefix, which must be given in upper case because
// the names are raised to upper case before the comparison.
std::optional<std::size_t> find_scatter_channel(std::span<const PanelChannel> channels, std::string_view prefix) {
  std::optional<std::pair<int, std::size_t>> best;
  for (std::size_t c = 0; c < channels.size(); ++c) {
    const std::string upper = upper_trimmed(channels[c].name);
    if (upper.size() < 3 || !upper.starts_with(prefix)) continue;
    const auto split = gate_validation::split_pulse_suffix(channels[c].name);
    // The rank for a name without a pulse suffix, which is used when no area or height channel
    // matches.
    int rank = 4;
    if (split) {
      // A three-letter base is the bare prefix. Area comes before height, and within each the bare
      // name comes before a longer one, giving ranks 0 to 3. Width channels are skipped
      // altogether.
      const bool plain = split->first.size() == 3;
      if (split->second == PulseMeasure::Width) continue;
      rank = split->second == PulseMeasure::Area ? (plain ? 0 : 1) : (plain ? 2 : 3);
    }
    // The strict comparison keeps the first of several channels with equal rank.
    if (!best || rank < best->first) best = std::pair{rank, c};
  }
  if (best) return best->second;
  return std::nullopt;
}

bool is_pulse_pair(std::uint64_t x, std::uint64_t y, std::span<const PanelChannel> channels) {
  if (x >= channels.size() || y >= channels.size()) return false;
  const auto a = gate_validation::split_pulse_suffix(channels[x].name);
  const auto b = gate_validation::split_pulse_suffix(channels[y].name);
  // The order of x and y does not matter here; callers that need area first must test that
  // themselves.
  return a && b && a->first == b->first && a->second != b->second;
}

bool is_width_channel(std::span<const PanelChannel> channels, std::uint64_t index) {
  if (index >= channels.size()) return false;
  const auto split = gate_validation::split_pulse_suffix(channels[index].name);
  return split && split->second == PulseMeasure::Width;
}

std::expected<std::pair<std::vector<double>, std::vector<double>>, std::string> load_scope_pair_events(
    const MeasurementScope& scope, std::uint64_t x, std::uint64_t y) {
  return singlet_corridor::load_channel_pair_events(scope.path, scope.population, scope.compensation, x, y);
}

// Builds the part of the definition that both tools share. The coordinates are left to the caller,
// and without y the gate has no second axis.
Json proposal_gate_object(std::string_view name, std::string_view gate_type, std::uint64_t x,
                          std::optional<std::uint64_t> y, const MeasurementScope& scope) {
  Json gate = Json::object();
  gate["name"] = name;
  gate["gate_type"] = gate_type;
  gate["x_parameter_index"] = x;
  if (y) gate["y_parameter_index"] = *y;
  // The name takes precedence over the id, and the two are never written together. With neither,
  // the gate carries no parent key.
  if (scope.parent_name) {
    gate["parent_gate_name"] = *scope.parent_name;
  } else if (scope.parent_gate_id) {
    gate["parent_gate_id"] = *scope.parent_gate_id;
  }
  return gate;
}

Json polygon_coordinates_object(std::span<const Point> vertices) {
  Json list = Json::array();
  // Keeps the vertices in the order given, which defines the polygon's outline.
  for (const auto& [x, y] : vertices) list.push_back(Json::array({rounded_coordinate(x), rounded_coordinate(y)}));
  return Json{{"vertices", std::move(list)}};
}

std::string from_proposal_hint(std::string_view id, std::string_view gate_name, const MeasurementScope& scope) {
  const std::string parent = scope.parent_name ? fmt::format(", \"parent_gate_name\": \"{}\"", *scope.parent_name)
                                               : std::string();
  // Doubled braces are fmt's escape for literal ones, so the "}}}" after the last placeholder
  // closes that placeholder and then prints one brace. The parent fragment brings its own leading
  // comma and is empty when no name is known.
  return fmt::format(
      "To propose it, call create_gate with {{\"from_proposal\": \"{}\", \"name\": \"{}\"{}}}. Do not retype the "
      "coordinates.",
      id, gate_name, parent);
}

std::string proposer_channel_label(std::span<const PanelChannel> channels, std::uint64_t index) {
  // An index outside the panel still yields a printable label, such as "[40]", instead of reading
  // past the end.
  if (index >= channels.size()) return fmt::format("[{}]", index);
  const PanelChannel& c = channels[index];
  if (unicode::trim(c.label).empty()) return fmt::format("[{}] {}", index, c.name);
  return fmt::format("[{}] {} ({})", index, c.name, c.label);
}

ProposerOutcome propose_singlet_gate(const Json& arguments, const MeasurementScope& scope, std::uint64_t& counter) {
  const auto& channels = scope.channels;
  std::uint64_t x = 0, y = 0;
  const auto given_x = both_given(arguments, "x_parameter_index");
  const auto given_y = both_given(arguments, "y_parameter_index");
  // Both axes are needed: a single given index is ignored and the pair is chosen automatically.
  if (given_x && given_y) {
    if (*given_x >= channels.size() || *given_y >= channels.size()) {
      return refusal(
          "x_parameter_index or y_parameter_index is not a channel of this file; call list_parameters, or omit both "
          "to let the tool pick FSC-A vs FSC-H.");
    }
    x = *given_x, y = *given_y;
  } else if (auto automatic = automatic_singlet_axes(channels)) {
    std::tie(x, y) = *automatic;
  } else {
    return refusal(
        "This file has no scatter parameter recorded as area (-A) with height (-H) or width (-W), so no singlet gate "
        "can be fitted. Tell the user doublet discrimination is not possible from the recorded channels.");
  }
  const std::string x_label = proposer_channel_label(channels, x), y_label = proposer_channel_label(channels, y);
  // This route needs the width on y and a different measure of the same parameter on x. A pair
  // with width on x goes to the orientation check instead.
  const bool width_route = is_pulse_pair(x, y, channels) && is_width_channel(channels, y) &&
                           !is_width_channel(channels, x);
  // Stays Other on the width route, whose fit does not take an orientation.
  singlet_corridor::PulseOrientation orientation = singlet_corridor::PulseOrientation::Other;
  if (!width_route) {
    orientation = singlet_corridor::pulse_orientation(x, y, channels);
    if (orientation == singlet_corridor::PulseOrientation::Other) {
      return refusal(fmt::format(
          "{} vs {} is not an area-vs-height pair of one parameter; this tool fits area vs height only (e.g. FSC-A vs "
          "FSC-H). Omit the indices to let it choose.",
          x_label, y_label));
    }
  }
  auto events = load_scope_pair_events(scope, x, y);
  if (!events) return refusal(fmt::format("Could not read the events: {}", events.error()));
  // The columns are moved into the task rather than copied, so events must not be read after this.
  auto band = on_blocking_pool([values = std::move(*events), width_route, orientation] {
    return width_route ? fit_width_singlet_gate(values.first, values.second)
                       : fit_singlet_band(values.first, values.second, orientation);
  });
  // Turns a successful fit into an error, so that a gate holding too little leaves through the
  // same refusal as a failed fit.
  if (band && below_proposal_floor(band->inside, band->analyzed)) {
    band = std::unexpected(no_population_found(band->inside, band->analyzed));
  }
  if (!band) {
    return refusal(fmt::format("No singlet gate proposed: {}. Do not draw one by hand; tell the user what was found.",
                               band.error()));
  }
  // Raised once a gate is certain, so ids run without gaps across calls that share the counter;
  // from 0, the first proposal is P1.
  ++counter;
  MeasuredProposal proposal;
  proposal.id = fmt::format("P{}", counter);
  proposal.tool = "propose_singlet_gate";
  proposal.gate = proposal_gate_object("Singlets", "polygon", x, y, scope);
  proposal.gate["coordinates"] = polygon_coordinates_object(band->vertices);
  std::vector<std::string> lines;
  if (!width_route) {
    lines.push_back(fmt::format("Proposal {}: 'Singlets', polygon on {} vs {}, measured in {}.", proposal.id, x_label,
                                y_label, scope.label));
    // The edges are natural logs of the ratio to the ridge, hence exp: a lower edge of -0.2 prints
    // as 18% below, an upper edge of 0.15 as 16% above. The intercept's sign is printed apart from
    // its magnitude to avoid "+ -".
    lines.push_back(fmt::format(
        "Singlet ridge: y = {:.5f}*x {} {}. Band: {:.0f}% below to {:.0f}% above the ridge; the doublet-side edge is {}.",
        band->slope, band->intercept < 0 ? "-" : "+", format_magnitude(std::abs(band->intercept)),
        (1 - std::exp(band->lower_edge)) * 100, (std::exp(band->upper_edge) - 1) * 100,
        band->valley ? "at the density valley between singlets and doublets"
                     : "3 robust SDs below the ridge (no separate doublet cloud was found)"));
    lines.push_back(fmt::format("Inside the band: {:.1f}% of the {} analyzed events. Doublet side (excluded): {:.1f}%.",
                                percent(band->inside, band->analyzed), band->analyzed,
                                percent(band->excluded, band->analyzed)));
    lines.emplace_back("The band follows the singlet diagonal and passes the singlet corridor check by construction.");
  } else {
    lines.push_back(fmt::format("Proposal {}: 'Singlets', on {} vs {} (width), measured in {}.", proposal.id, x_label,
                                y_label, scope.label));
    // On this route intercept holds the width cut itself, not the offset of a line.
    lines.push_back(fmt::format(
        "Width cut at {} ({}). Inside: {:.1f}% of the {} analyzed events; wider (doublets, excluded): {:.1f}%.",
        format_magnitude(band->intercept),
        band->valley ? "the density valley above the singlet width mode"
                     : "3 robust SDs above the singlet width mode; no separate doublet population was found",
        percent(band->inside, band->analyzed), band->analyzed, percent(band->excluded, band->analyzed)));
    // Records the cut under the y channel, the one that carries the width.
    proposal.measured.emplace_back(y, band->intercept);
  }
  // Must be built before the proposal is moved into the outcome below, as it reads the id.
  lines.push_back(from_proposal_hint(proposal.id, "Singlets", scope));
  ProposerOutcome outcome;
  outcome.text = fmt::format("{}", fmt::join(lines, "\n"));
  outcome.proposals.push_back(std::move(proposal));
  return outcome;
}

ProposerOutcome propose_scatter_gate(const Json& arguments, const MeasurementScope& scope, std::uint64_t& counter) {
  const auto& channels = scope.channels;
  const std::string* target_text = text_argument(arguments, "target");
  const std::string given = target_text ? *target_text : std::string("cells");
  // The cleaned text is used for matching only; the refusal quotes what was given.
  const std::string target = unicode::ascii_to_lower(unicode::trim(given));
  ScatterTarget kind;
  // The order of the tests decides mixed wording: "wbc without debris" is taken as leukocytes
  // because its prefix is tested before the search for "debris".
  if (target.starts_with("lymph")) {
    kind = ScatterTarget::Lymphocytes;
  } else if (target.starts_with("leuk") || target.starts_with("wbc") || target.starts_with("white")) {
    kind = ScatterTarget::Leukocytes;
  } else if (target.starts_with("cell") || target.contains("debris") || target == "intact") {
    kind = ScatterTarget::Cells;
  } else {
    return refusal(fmt::format(
        "target '{}' is not one of cells, lymphocytes, leukocytes. Scatter alone cannot identify other populations; "
        "use the marker tools for them.",
        given));
  }
  // Leukocytes get the name "Cells", in line with the closing sentence that scatter cannot
  // identify them.
  const std::string_view gate_name = kind == ScatterTarget::Lymphocytes ? "Lymphocytes" : "Cells";
  std::uint64_t x = 0, y = 0;
  const auto given_x = index_argument(arguments, "x_parameter_index");
  const auto given_y = index_argument(arguments, "y_parameter_index");
  // Unlike the singlet tool, an index outside the panel is not refused here; it leads to the
  // automatic pair, as does a missing one.
  if (given_x && given_y && *given_x < channels.size() && *given_y < channels.size()) {
    x = *given_x, y = *given_y;
  } else {
    const auto fsc = find_scatter_channel(channels, "FSC");
    const auto ssc = find_scatter_channel(channels, "SSC");
    if (!fsc || !ssc)
      return refusal("This file has no forward- and side-scatter pair, so no scatter gate can be fitted.");
    x = *fsc, y = *ssc;
  }
  const std::string x_label = proposer_channel_label(channels, x), y_label = proposer_channel_label(channels, y);
  // Matters for indices given by the caller, since the automatic pair was already found by its
  // scatter prefixes.
  if (!is_scatter_channel(channels[x].name) || !is_scatter_channel(channels[y].name)) {
    return refusal(fmt::format("{} vs {} are not forward and side scatter; omit the indices to use FSC vs SSC.",
                               x_label, y_label));
  }
  auto events = scatter_events(scope, x, y, kind == ScatterTarget::Lymphocytes);
  if (!events) return refusal(fmt::format("Could not read the events: {}", events.error()));
  // Copied before the events are moved into the fit, because the messages further down still name
  // the markers.
  const std::vector<std::string> markers = events->markers;
  auto fit = on_blocking_pool(
      [values = std::move(*events), kind] { return fit_scatter_gate(values.x, values.y, kind, values.marks); });
  if (fit && below_proposal_floor(fit->inside, fit->analyzed)) {
    fit = std::unexpected(no_population_found(fit->inside, fit->analyzed));
  }
  // With every lymphocyte lineage marked, the unmarked events are other cells: a cluster of which
  // more than a tenth carries no lineage marker is not the lymphocytes alone.
  if (fit && fit->marked > 0 &&
      static_cast<double>(fit->marked_inside) < kLeastMarkedInside * static_cast<double>(fit->inside)) {
    // With 10,000 events inside, 8,900 marked ones fall short of the 9,000 needed and the fit is
    // dropped; exactly 9,000 passes. Without marks this test does not apply.
    fit = std::unexpected(fmt::format(
        "only {:.1f}% of the events in the low side-scatter cluster carry {} (the lymphocyte lineages), so forward "
        "and side scatter do not set the lymphocytes apart on this sample; gate them on those markers instead "
        "(find_threshold)",
        percent(fit->marked_inside, fit->inside), markers_or(markers)));
  }
  if (!fit) {
    return refusal(fmt::format("No {} gate proposed: {}. Do not draw one by hand; tell the user what was found.",
                               gate_name, fit.error()));
  }
  ++counter;
  MeasuredProposal proposal;
  proposal.id = fmt::format("P{}", counter);
  proposal.tool = "propose_scatter_gate";
  proposal.gate = proposal_gate_object(gate_name, "polygon", x, y, scope);
  proposal.gate["coordinates"] = polygon_coordinates_object(fit->polygon);
  // Recorded whether or not debris was found; in the latter case it is the percentile edge
  // described below.
  proposal.measured.emplace_back(x, fit->debris_cut);
  const std::string& x_name = channels[x].name;
  const std::string debris =
      fit->debris_found
          ? fmt::format(
                "debris cut at {} = {} (the density valley above a low forward-scatter debris mode; {:.1f}% of "
                "events below it)",
                x_name, format_magnitude(fit->debris_cut), percent(fit->below_cut, fit->analyzed))
          : fmt::format("no separate debris population; the lower {} edge is the 0.5th percentile ({})", x_name,
                        format_magnitude(fit->debris_cut));
  const std::string_view closing =
      kind == ScatterTarget::Cells ? "It excludes debris and saturated events only; it does not select a cell type."
      : kind == ScatterTarget::Lymphocytes
          ? "It is the densest LOW side-scatter cluster, grown until density rises toward the next cluster. Scatter "
            "cannot tell PBMC from lysed whole blood, and small monocytes border this cluster; check it on the plot."
          : "Scatter cannot identify leukocytes (CD45 can); this is the same debris-exclusion geometry as 'cells'.";
  std::vector<std::string> lines{
      fmt::format("Proposal {}: '{}', polygon on {} vs {}, measured in {}.", proposal.id, gate_name, x_label, y_label,
                  scope.label),
      fmt::format("{}. Saturated events left out: {:.1f}%.", debris, percent(fit->saturated, fit->analyzed)),
      fmt::format("Inside: {:.1f}% of the {} analyzed events. {}", percent(fit->inside, fit->analyzed), fit->analyzed,
                  closing)};
  if (fit->marked > 0) {
    // The two shares have different bases. With 6,000 marked events, 5,000 events inside and 4,800
    // that are both, the text says that 80.0% of the marked events lie inside and that they make
    // up 96.0% of the gate.
    lines.push_back(fmt::format(
        "The cluster was found among the events positive for {} (the lymphocyte lineages): {:.1f}% of them lie "
        "inside, and they are {:.1f}% of the events inside.",
        markers_or(markers), percent(fit->marked_inside, fit->marked), percent(fit->marked_inside, fit->inside)));
  }
  lines.push_back(from_proposal_hint(proposal.id, gate_name, scope));
  ProposerOutcome outcome;
  outcome.text = fmt::format("{}", fmt::join(lines, "\n"));
  outcome.proposals.push_back(std::move(proposal));
  return outcome;
}

}  // namespace morvantix::ai::proposers
