// find_threshold: where one marker channel divides a population into negative and positive events,
// measured on the events themselves and offered as two range gates; the channel classifiers and
// marker resolution it starts from; the channel's asinh scale; and the note on the gating model's
// own cut of the same channel.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "app/ai/gating_model/gating_model_tools.hpp"
#include "app/ai/proposers/proposal_floor.hpp"
#include "app/ai/proposers/proposers.hpp"
#include "app/ai/tooling/tool_call.hpp"
#include "app/data/dataset_cache.hpp"
#include "app/data/event_columns.hpp"
#include "core/common/quantiles.hpp"
#include "core/common/sort_values.hpp"
#include "core/common/unicode.hpp"
#include "core/model/preprocess.hpp"

namespace morvantix::ai::proposers {

namespace {

using gate_validation::PanelChannel;
using json::Json;

// NaN is caught first and spelled out, because describe_fit_method passes NaN for a mode the fit
// did not supply; other values go through format_magnitude.
std::string number_text(double v) { return std::isnan(v) ? "NaN" : format_magnitude(v); }

// Every path that ends without gates returns through here, so the caller gets the explanation with
// an empty proposal list.
ProposerOutcome refusal(std::string text) { return {std::move(text), {}, true}; }

// The channels a marker text asks for by what they are rather than by a marker: a viability dye
// ("viability", "live/dead", "dead cells") or a dump channel.
std::vector<std::uint64_t> channels_of_kind(std::string_view marker, std::span<const PanelChannel> channels) {
  // "viab" and "dump" match anywhere in the text, while "live" and "dead" count only at its start:
  // "Fixable viability" and "Live/Dead" both ask for the dye.
  const std::string lowered = unicode::ascii_to_lower(marker);
  const bool viability = lowered.contains("viab") || lowered.starts_with("live") || lowered.starts_with("dead");
  const bool dump = lowered.contains("dump");
  std::vector<std::uint64_t> found;
  // Empty for an ordinary marker text, which lets resolve_marker_channel go on to report that the
  // marker is not measured.
  if (!viability && !dump) return found;
  for (std::size_t c = 0; c < channels.size(); ++c) {
    // Viability wins when the text names both kinds: "viability dump" yields only the viability
    // channels.
    if (viability ? is_viability_channel(channels[c]) : is_dump_channel(channels[c])) found.push_back(c);
  }
  return found;
}

constexpr std::string_view kMarkerRequired =
    "parameter_index is required (or name the marker, e.g. \"marker\": \"CD4\")";

}  // namespace

// Names both sides of a cut. Dump is tested first, so a viability channel that carries more than
// one marker is named as a dump channel and not as Dead/Live. On a pure viability channel the
// positive side is "Dead", since dead cells take up the dye. A channel with no marker, or with
// several, falls back to its own name: "FL3" gives "FL3+" and "FL3-".
CutNames cut_names(const PanelChannel& channel) {
  const bool dump = is_dump_channel(channel) ||
                    (is_viability_channel(channel) && gate_validation::channel_marker_set(channel).size() > 1);
  if (dump) return {"Dump", "Dump+", "Dump-"};
  if (is_viability_channel(channel)) return {"Viability", "Dead", "Live"};
  const std::string marker = single_marker_of_channel(channel).value_or(channel.name);
  return {marker, marker + "+", marker + "-"};
}

// Yields the channel index, or a message that find_threshold passes on as its refusal. The marker
// and the index can both be given: a marker found on exactly one channel wins over the index,
// otherwise an index within range stands.
std::variant<std::uint64_t, std::string> resolve_marker_channel(const Json& arguments,
                                                                std::span<const PanelChannel> channels) {
  if (!arguments.is_object() || arguments.empty()) return std::string(kMarkerRequired);
  const auto index = index_argument(arguments, "parameter_index");
  std::optional<std::string> marker;
  // A marker of nothing but spaces counts as not given, so the call then rests on the index alone.
  if (const std::string* text = text_argument(arguments, "marker"); text && !unicode::trim(*text).empty()) {
    marker = std::string(unicode::trim(*text));
  }
  std::vector<std::uint64_t> candidates;
  if (marker) {
    std::set<std::string> claimed;
    // Only the marker of each claim is kept, not its sign. The whole text in upper case is tried
    // as well, so "cd4" still finds a channel whose marker is "CD4" when the parser returns no
    // claim for it.
    for (const auto& claim : gate_validation::parse_name_claims(*marker)) claimed.insert(claim.marker);
    const std::string whole = unicode::ascii_to_upper(*marker);
    for (std::size_t c = 0; c < channels.size(); ++c) {
      const auto set = gate_validation::channel_marker_set(channels[c]);
      // A channel with several markers cannot give a threshold for one of them, and one with no
      // marker has nothing to match, so both are passed over.
      if (set.size() != 1) continue;
      if (claimed.contains(*set.begin()) || *set.begin() == whole) candidates.push_back(c);
    }
    // The viability and dump words are tried only after the marker match found nothing, so a
    // channel that carries the named marker takes precedence.
    if (candidates.empty()) candidates = channels_of_kind(*marker, channels);
  }
  // With marker "CD4" on channel 5 alone and parameter_index 7, the result is 5. If CD4 sits on
  // channels 5 and 7, the index settles it and the result is 7.
  if (index && *index < channels.size()) {
    if (marker && candidates.size() == 1) return candidates.front();
    return *index;
  }
  // An index out of range ends up here when a marker was also given, so a bad number does not
  // spoil a marker that resolves by itself.
  if (marker) {
    if (candidates.empty()) {
      return fmt::format(
          "No channel in this file carries {} on its own, so no threshold can be found for it. Tell the user it is not "
          "measured here.",
          *marker);
    }
    if (candidates.size() == 1) return candidates.front();
    return fmt::format("Several channels carry {}; pass parameter_index (one of [{}]).", *marker,
                       fmt::join(candidates, ", "));
  }
  // Reached only with an index out of range and no marker. The test for an empty channel list
  // keeps the unsigned size() - 1 from wrapping round to a huge number in the message.
  if (index) {
    return fmt::format("parameter_index {} is not a channel of this file (0-{}). Call list_parameters.", *index,
                       channels.empty() ? 0 : channels.size() - 1);
  }
  return std::string(kMarkerRequired);
}

// Tells marker channels from scatter and technical ones by name alone, after trimming and
// upper-casing: "Time", "Event_length" and "HDR-T" are rejected, "FL1" is accepted. "TIME",
// "EVENT" and "WIDTH" are prefixes, but "HDR-T" must match in full. Names shorter than four
// characters cannot hold any of these and pass early.
bool is_marker_channel(std::string_view name) {
  if (is_scatter_channel(name)) return false;
  const std::string upper = unicode::ascii_to_upper(unicode::trim(name));
  if (upper.size() < 4) return true;
  if (upper.starts_with("TIME")) return false;
  if (upper.size() == 4) return true;
  return !(upper.starts_with("EVENT") || upper == "HDR-T" || upper.starts_with("WIDTH"));
}

// No marker and several markers both give nullopt; callers that need a label then use the
// channel's name.
std::optional<std::string> single_marker_of_channel(const PanelChannel& channel) {
  const auto set = gate_validation::channel_marker_set(channel);
  if (set.size() != 1) return std::nullopt;
  return *set.begin();
}

// Takes no population, so the values are not limited to the scope's one. A read that returns no
// column gives an empty vector and not an error, and channel_scale copes with that.
std::expected<std::vector<double>, std::string> load_channel_values(
    std::string_view path, std::uint64_t index, const std::optional<app::SpilloverInput>& compensation) {
  auto columns = run_analysis_blocking(path, {static_cast<std::size_t>(index)}, std::nullopt, compensation);
  if (!columns) return std::unexpected(columns.error());
  if (columns->columns.empty()) return std::vector<double>{};
  return std::move(columns->columns.front());
}

// Derives the data limits, the top of the scale and the asinh cofactor from the file's values
// under the scope's compensation. The scope's population plays no part, so gates drawn in
// different populations of one file share the same outer limits and cofactor.
std::expected<ChannelScale, std::string> channel_scale(const MeasurementScope& scope, std::uint64_t index) {
  auto values = load_channel_values(scope.path, index, scope.compensation);
  if (!values) return std::unexpected(fmt::format("Could not read the channel: {}", values.error()));
  // Stands in when the file cannot be opened from the cache or lists no such parameter; neither
  // case is treated as a failure.
  double range = 262144;
  if (auto file = app::dataset_cache::get_or_open(scope.path); file && index < (*file)->text.parameters.size()) {
    range = (*file)->text.parameters[index].range;
  }
  return on_blocking_pool([values = std::move(*values), range]() -> std::expected<ChannelScale, std::string> {
    ChannelScale scale;
    // Both limits start inverted so that the first finite value replaces them. Non-finite values
    // are skipped below, and if there is no finite value the limits stay at +infinity and
    // -infinity.
    scale.min = std::numeric_limits<double>::infinity();
    scale.max = -scale.min;
    std::vector<double> finite, negatives;
    for (const double v : values) {
      if (!std::isfinite(v)) continue;
      finite.push_back(v);
      scale.min = std::min(scale.min, v);
      scale.max = std::max(scale.max, v);
      // Stored as magnitudes, so the median taken from them further down is a positive spread.
      if (v < 0) negatives.push_back(-v);
    }
    scale.top = 262144;
    if (!finite.empty()) {
      // Beyond kFitSampleLimit events the sample is spread evenly over the whole list and not cut
      // from its start. With three times the limit, k * n / kFitSampleLimit picks 0, 3, 6 and so
      // on, and the last index stays below n.
      const std::size_t n = finite.size(), kept = std::min(n, kFitSampleLimit);
      auto matrix = fcs::EventMatrix::uninitialized(kept, 1);
      if (!matrix) return std::unexpected(std::string(matrix.error().display()));
      for (std::size_t k = 0; k < kept; ++k)
        matrix->at(k, 0) = finite[n > kFitSampleLimit ? k * n / kFitSampleLimit : k];
      // Floored at 1 so that the cap on the cofactor below never drops to zero or under it.
      scale.top = std::max(model::preprocess::estimate_channel_scale(*matrix, 0).second, 1.0);
    }
    // Scales the smallest cofactor with the channel's declared range: 262144 gives 150, and 1024
    // gives about 0.59. A range that is not finite, or is 1 or less, falls back to 150, which also
    // keeps the clamp bounds below positive and in order.
    const double base = std::isfinite(range) && range > 1 ? 150 * range / 262144 : 150;
    double noise = 0;
    // Fewer than 20 negative values say too little about the spread around zero; noise then stays
    // 0 and the clamp lifts the cofactor to base.
    if (negatives.size() >= 20) {
      sort_nan_last_parallel(negatives);
      noise = 2.9 * quantiles::interpolated(negatives, 0.5);
    }
    // With base 150 the cofactor lies between 150 and 600: a median negative magnitude of 100
    // gives 290, one of 300 gives 870 and is held at 600. The cap by top comes last and may go
    // under base: a top of 100 gives a cofactor of 100.
    scale.cofactor = std::min(std::clamp(noise, base, 4 * base), std::max(scale.top, 1.0));
    return scale;
  });
}

// Takes the values by their own copy and moves them into the task. A caller that still needs its
// data passes it plainly, as find_quadrant_thresholds does to count events later; the others move
// theirs in.
std::expected<ThresholdFit, std::string> run_threshold_fit(std::vector<double> values, double cofactor, double top) {
  return on_blocking_pool([values = std::move(values), cofactor, top] { return fit_threshold(values, cofactor, top); });
}

std::string describe_fit_method(const ThresholdFit& fit) {
  // The fit may hold fewer modes than a sentence mentions; the bounds test prints "NaN" for the
  // missing one and avoids a read past the end.
  auto mode = [&](std::size_t i) { return number_text(i < fit.modes.size() ? fit.modes[i] : std::nan("")); };
  const auto one_decimal = [](std::optional<double> v) { return fmt::format("{:.1f}", v.value_or(std::nan(""))); };
  if (fit.method == "valley") {
    return fmt::format("at the density valley between modes near {} and {} (valley/peak density {:.2f}{})", mode(0),
                       mode(1), fit.valley_to_peak.value_or(std::nan("")),
                       fit.separation ? fmt::format(", mixture separation D {:.1f}", *fit.separation) : std::string());
  }
  if (fit.method == "mixture") {
    return fmt::format(
        "where a two-component mixture separates populations near {} and {} (separation D {}; the histogram shows a "
        "shoulder, not a valley)",
        mode(0), mode(1), one_decimal(fit.separation));
  }
  if (fit.method == "lower_tail") {
    return fmt::format(
        "ONE mode only (near {}), taken as the positives with a dim tail below: the cut is a provisional lower edge of "
        "that mode, not a valley",
        mode(0));
  }
  // Any method other than the three tested above ends here and is described as an upper-tail cut,
  // so a new method needs its own branch before this line.
  return fmt::format("ONE mode only (near {}): the cut is a provisional upper tail of it, not a valley", mode(0));
}

// Builds the provenance attached to each proposed gate. The cuts list holds one entry for a range
// gate and two for a rectangle, while the counts, modes and separation describe the single fit
// passed in.
Json threshold_evidence(const ThresholdFit& fit, const MeasurementScope& scope,
                        std::span<const std::pair<std::uint64_t, double>> cuts, double cofactor) {
  Json evidence = Json::object();
  evidence["source"] = "data-driven";
  evidence["tool"] = "find_threshold";
  evidence["method"] = fit.method;
  evidence["confidence"] = fit.confidence;
  evidence["measuredIn"] = scope.parent_name ? Json(*scope.parent_name) : Json(nullptr);
  Json list = Json::array();
  for (const auto& [parameter, value] : cuts)
    list.push_back({{"parameter", parameter}, {"value", rounded_coordinate(value)}});
  evidence["cuts"] = std::move(list);
  evidence["transform"] = fmt::format("asinh, cofactor {}", number_text(cofactor));
  evidence["analyzed"] = fit.analyzed;
  evidence["above"] = fit.above;
  Json modes = Json::array();
  for (const double m : fit.modes) modes.push_back(rounded_coordinate(m));
  evidence["modes"] = std::move(modes);
  // Kept to two decimals, so 2.3456 becomes 2.35. A missing or non-finite separation becomes null,
  // because JSON has no number for NaN or infinity.
  evidence["separation"] = fit.separation && std::isfinite(*fit.separation)
                               ? Json(std::round(*fit.separation * 100) / 100)
                               : Json(nullptr);
  return evidence;
}

// Returns either an empty string or text that begins with a line break, so find_threshold can
// append it directly to the end of a sentence. The cut is only reported for comparison and does
// not influence the fit.
std::string model_cut_note(std::string_view path, std::uint64_t index, const std::optional<std::string>& marker) {
  std::vector<std::string> entries;
  if (auto prediction = cached_model_prediction(path); prediction && prediction->verdict != "abstain") {
    for (const auto& proposal : prediction->chain_proposals) {
      for (const auto& step : proposal.steps) {
        // Both optionals are dereferenced in the entry below, so a step that lacks either one is
        // skipped.
        if (!step.threshold || !step.marker) continue;
        // Either match is enough: the index finds the step when the channel has no single marker,
        // and the marker finds it when the step has no index or another one.
        const bool by_index = step.x_param_index && *step.x_param_index == index;
        const bool by_marker = marker && *step.marker == *marker;
        if (!by_index && !by_marker) continue;
        std::string entry = fmt::format(
            "{} ({}, {} step of GX-4's {} chain, fitted at the {:.0f}th percentile of the cells GX-4 selected)",
            number_text(*step.threshold), step.direction.value_or("high"), *step.marker, proposal.label,
            proposal.percentile);
        // Duplicates are judged on the finished text, so two steps merge only if value, direction,
        // marker, chain label and percentile all print alike. The same cut in two differently
        // labelled chains is listed twice.
        if (std::ranges::find(entries, entry) == entries.end()) entries.push_back(std::move(entry));
      }
    }
  }
  if (!entries.empty()) {
    return fmt::format("\nGX-4's own cut on this channel: {} (GX-4 fitted it in the file's acquisition compensation).",
                       fmt::join(entries, "; "));
  }
  constexpr std::string_view kModelled[] = {"CD3", "CD4", "CD8", "CD14", "CD16", "CD20", "CD56"};
  // Reached when there is no prediction, when it abstained, or when none of its steps touches this
  // channel. Without a single marker there is nothing to look up and the note stays empty.
  if (marker && std::ranges::find(kModelled, *marker) != std::end(kModelled)) {
    return "\nGX-4 also models this marker; predict_populations reports its call for comparison.";
  }
  return {};
}

// Shared by the side-scatter and quadrant routes. It rounds the limits but does not widen them, so
// callers pass the outer ones already widened.
Json rectangle_proposal(std::string_view name, std::uint64_t x, std::uint64_t y, double x_min, double x_max,
                        double y_min, double y_max, std::string_view confidence, const MeasurementScope& scope) {
  Json gate = proposal_gate_object(name, "rectangle", x, y, scope);
  gate["confidence"] = confidence;
  gate["coordinates"] = {{"x_min", rounded_coordinate(x_min)},
                         {"x_max", rounded_coordinate(x_max)},
                         {"y_min", rounded_coordinate(y_min)},
                         {"y_max", rounded_coordinate(y_max)}};
  return gate;
}

namespace {

// A cut that leaves one side almost empty found no separate population on that side: neither gate
// is offered.
std::optional<std::string> one_sided_cut(const ThresholdFit& fit, const CutNames& names) {
  // The inner min keeps the unsigned subtraction from wrapping should above exceed analyzed: 1000
  // analyzed with 1200 above gives 0 below.
  const std::uint64_t below = fit.analyzed - std::min(fit.above, fit.analyzed);
  const bool empty_above = below_proposal_floor(fit.above, fit.analyzed);
  if (!empty_above && !below_proposal_floor(below, fit.analyzed)) return std::nullopt;
  // If both sides fall under the floor, the positive one is reported.
  const std::string& side = empty_above ? names.positive : names.negative;
  return fmt::format(
      "No threshold found: the fit found no separate {} population at its cut {} ({}). Nothing is proposed; tell the "
      "user what was found.",
      fmt::format("'{}'", side), number_text(fit.threshold),
      floor_finding("it would hold", empty_above ? fit.above : below, fit.analyzed));
}

constexpr std::string_view kProvisional =
    "A data-driven cut is provisional; an FMO or other control is the reference when one exists.";

// Moves an outer limit away from the data by 0.1% plus 1, so the most extreme event does not lie
// on the gate's edge: 1000 becomes 1002. The absolute value keeps the step upward for negative
// limits too (-500 becomes -498.5), and the constant 1 still moves a limit of 0.
double widened_up(double v) { return v + (std::abs(v) * 0.001 + 1); }
// The mirror image for lower limits: -500 becomes -501.5.
double widened_down(double v) { return v - (std::abs(v) * 0.001 + 1); }

// The population's values of two channels with the scales of both, or the refusal.
struct MeasuredPair {
  std::vector<double> x, y;
  ChannelScale x_scale, y_scale;
};
// The values come from the scope's population, the two scales from channel_scale and so from
// outside it. The first failure stops the work and is already a finished refusal, which the
// callers return as it is.
std::expected<MeasuredPair, ProposerOutcome> measure_pair(const MeasurementScope& scope, std::uint64_t x,
                                                          std::uint64_t y) {
  auto pairs = load_scope_pair_events(scope, x, y);
  if (!pairs) return std::unexpected(refusal(fmt::format("Could not read the population: {}", pairs.error())));
  auto x_scale = channel_scale(scope, x);
  if (!x_scale) return std::unexpected(refusal(x_scale.error()));
  auto y_scale = channel_scale(scope, y);
  if (!y_scale) return std::unexpected(refusal(y_scale.error()));
  return MeasuredPair{std::move(pairs->first), std::move(pairs->second), *x_scale, *y_scale};
}

// Cuts the marker only among events of the lowest side-scatter cluster, so cells with higher side
// scatter cannot shift the fit. Both gates are rectangles that share the cluster's upper edge and
// meet at the marker cut.
ProposerOutcome find_threshold_low_scatter(const MeasurementScope& scope, std::uint64_t& counter, std::uint64_t x,
                                           std::uint64_t y) {
  const auto& channels = scope.channels;
  auto measured = measure_pair(scope, x, y);
  if (!measured) return std::move(measured.error());
  const auto& marker_values = measured->x;
  const auto& side = measured->y;
  const ChannelScale* x_scale = &measured->x_scale;
  const ChannelScale* y_scale = &measured->y_scale;
  const auto edge = low_scatter_edge(side);
  if (!edge) {
    return refusal(fmt::format(
        "No low-side-scatter cluster found in {}; call find_threshold without y_parameter_index for a 1-D cut.",
        scope.label));
  }
  std::vector<double> low;
  // Position i must mean the same event in both columns, so the loop stops at the shorter one.
  const std::size_t count = std::min(marker_values.size(), side.size());
  for (std::size_t i = 0; i < count; ++i) {
    // An event exactly on the edge is kept; one whose side scatter is NaN fails the comparison and
    // is left out.
    if (side[i] <= *edge) low.push_back(marker_values[i]);
  }
  // The size is read before low is moved into the fit, because the vector can no longer be relied
  // on to hold it afterwards.
  const std::size_t low_count = low.size(), total = marker_values.size();
  auto fit = run_threshold_fit(std::move(low), x_scale->cofactor, x_scale->top);
  if (!fit) return refusal(fmt::format("No threshold found: {}.", fit.error()));
  const CutNames names = cut_names(channels[x]);
  if (auto finding = one_sided_cut(*fit, names)) return refusal(std::move(*finding));
  // Ids are drawn only after the last possible refusal, so a refused call leaves the shared
  // counter untouched.
  const std::string positive_id = fmt::format("P{}", ++counter);
  const std::string negative_id = fmt::format("P{}", ++counter);
  const std::string& marker_name = names.marker;
  const std::string &positive_name = names.positive, &negative_name = names.negative;
  // Both cuts go into the evidence and into each proposal's measured list, since a gate here
  // depends on the marker threshold and on the side-scatter edge alike.
  const std::pair<std::uint64_t, double> cuts[] = {{x, fit->threshold}, {y, *edge}};
  Json provenance = threshold_evidence(*fit, scope, cuts, x_scale->cofactor);
  provenance["sideScatterMax"] = rounded_coordinate(*edge);
  // The lower side is open in effect: it lies just under the channel's minimum, so only the edge
  // above limits the gate in side scatter.
  const double y_min = widened_down(y_scale->min);
  auto proposal = [&](const std::string& id, const std::string& name, double lo, double hi) {
    MeasuredProposal p;
    p.id = id;
    p.measured = {cuts[0], cuts[1]};
    p.tool = "find_threshold";
    p.gate = rectangle_proposal(name, x, y, lo, hi, y_min, *edge, fit->confidence, scope);
    p.gate["provenance"] = provenance;
    return p;
  };
  // Returns 0 for an empty whole, which avoids a division by zero in the percentages.
  const auto share = [](std::uint64_t part, std::uint64_t whole) {
    return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
  };
  ProposerOutcome outcome;
  // The text quotes the marker's measured minimum and maximum, while the gates below receive the
  // widened ones, so the two differ slightly. The share above the cut refers to the fitted
  // low-scatter events, not to the whole population.
  outcome.text = fmt::format(
      "Threshold for {} on {} x {} in {}: {} ({}), {}. Confidence: {}.\nMeasured among the {} low-side-scatter events "
      "({} <= {}, the upper edge of the lowest side-scatter cluster; {:.1f}% of the {} analyzed): the {:.1f}% with "
      "higher side scatter are left out. Above the cut: {:.1f}% of them.\nProposals: {} = '{}' rectangle {} [{}, {}] x SSC "
      "[{}, {}]; {} = '{}' rectangle {} [{}, {}] x SSC [{}, {}].\n{} {}",
      marker_name, proposer_channel_label(channels, x), proposer_channel_label(channels, y), scope.label,
      number_text(fit->threshold), scope.compensation ? "compensated" : "raw, no compensation applied",
      describe_fit_method(*fit), fit->confidence, low_count, channels[y].name, number_text(*edge),
      share(low_count, total), total, share(total - low_count, total), share(fit->above, fit->analyzed), positive_id,
      positive_name, marker_name, number_text(fit->threshold), number_text(x_scale->max), number_text(y_min),
      number_text(*edge), negative_id, negative_name, marker_name, number_text(x_scale->min),
      number_text(fit->threshold), number_text(y_min), number_text(*edge),
      from_proposal_hint(positive_id, positive_name, scope), kProvisional);
  outcome.proposals.push_back(proposal(positive_id, positive_name, fit->threshold, widened_up(x_scale->max)));
  outcome.proposals.push_back(proposal(negative_id, negative_name, widened_down(x_scale->min), fit->threshold));
  return outcome;
}

}  // namespace

// Fits each marker on its own over the whole population and crosses the two cuts into four
// rectangles. Either fit failing refuses the whole request. There is no floor on a quadrant's size
// here: an empty one is still proposed and shows 0.0% in the text.
ProposerOutcome find_quadrant_thresholds(const MeasurementScope& scope, std::uint64_t& counter, std::uint64_t x,
                                         std::uint64_t y) {
  const auto& channels = scope.channels;
  auto measured = measure_pair(scope, x, y);
  if (!measured) return std::move(measured.error());
  const auto& xs = measured->x;
  const auto& ys = measured->y;
  const ChannelScale* x_scale = &measured->x_scale;
  const ChannelScale* y_scale = &measured->y_scale;
  auto x_fit = run_threshold_fit(xs, x_scale->cofactor, x_scale->top);
  if (!x_fit) return refusal(fmt::format("No threshold found: {}.", x_fit.error()));
  auto y_fit = run_threshold_fit(ys, y_scale->cofactor, y_scale->top);
  if (!y_fit) return refusal(fmt::format("No threshold found: {}.", y_fit.error()));
  const double cx = x_fit->threshold, cy = y_fit->threshold;
  // The gates are only as certain as the weaker axis: "high" with "moderate" gives "moderate". Any
  // other label ranks lowest, and on a tie the x label is kept.
  const auto rank = [](const std::string& c) { return c == "high" ? 2 : c == "moderate" ? 1 : 0; };
  const std::string confidence = rank(y_fit->confidence) < rank(x_fit->confidence) ? y_fit->confidence
                                                                                   : x_fit->confidence;
  const double x_lo = widened_down(x_scale->min), x_hi = widened_up(x_scale->max);
  const double y_lo = widened_down(y_scale->min), y_hi = widened_up(y_scale->max);
  const std::string x_axis = single_marker_of_channel(channels[x]).value_or(channels[x].name);
  const std::string y_axis = single_marker_of_channel(channels[y]).value_or(channels[y].name);
  struct Quadrant {
    std::string name;
    double x_min, x_max, y_min, y_max;
    std::uint64_t count = 0;
  };
  // The order is fixed by the index arithmetic in the counting loop: 0 is +-, 1 is -+, 2 is ++ and
  // 3 is --. Reordering this list without that expression would attach counts to the wrong names.
  std::array<Quadrant, 4> quadrants{{{x_axis + "+" + y_axis + "-", cx, x_hi, y_lo, cy},
                                     {x_axis + "-" + y_axis + "+", x_lo, cx, cy, y_hi},
                                     {x_axis + "+" + y_axis + "+", cx, x_hi, cy, y_hi},
                                     {x_axis + "-" + y_axis + "-", x_lo, cx, y_lo, cy}}};
  const std::size_t n = std::min(xs.size(), ys.size());
  for (std::size_t i = 0; i < n; ++i) {
    // An event exactly on a cut counts as negative, and so does a NaN, because the comparison is
    // then false.
    const bool above_x = xs[i] > cx, above_y = ys[i] > cy;
    ++quadrants[above_x ? (above_y ? 2 : 0) : (above_y ? 1 : 3)].count;
  }
  const std::pair<std::uint64_t, double> cuts[] = {{x, cx}, {y, cy}};
  // The shared fields (counts, modes, separation, transform) come from the x fit. Method and
  // confidence are then overwritten for the pair, and "axes" records what each fit said by itself.
  Json evidence = threshold_evidence(*x_fit, scope, cuts, x_scale->cofactor);
  evidence["method"] = "quadrants";
  evidence["confidence"] = confidence;
  evidence["axes"] = Json::array(
      {Json{{"parameter", x},
            {"method", x_fit->method},
            {"confidence", x_fit->confidence},
            {"transform", fmt::format("asinh, cofactor {}", number_text(x_scale->cofactor))}},
       Json{{"parameter", y},
            {"method", y_fit->method},
            {"confidence", y_fit->confidence},
            {"transform", fmt::format("asinh, cofactor {}", number_text(y_scale->cofactor))}}});
  const std::size_t total = xs.size();
  ProposerOutcome outcome;
  std::vector<std::string> lines;
  // Ids follow the quadrant order, so after P4 the four gates become P5 to P8, with P5 the
  // x-positive, y-negative one that the closing hint refers to.
  for (const Quadrant& q : quadrants) {
    MeasuredProposal p;
    p.id = fmt::format("P{}", ++counter);
    p.measured = {cuts[0], cuts[1]};
    p.tool = "find_threshold";
    p.gate = rectangle_proposal(q.name, x, y, q.x_min, q.x_max, q.y_min, q.y_max, confidence, scope);
    p.gate["provenance"] = evidence;
    const double share = total == 0 ? 0.0 : 100.0 * static_cast<double>(q.count) / static_cast<double>(total);
    lines.push_back(fmt::format("{} = '{}' ({:.1f}%)", p.id, q.name, share));
    outcome.proposals.push_back(std::move(p));
  }
  outcome.text = fmt::format(
      "Quadrants of {} x {} in {} ({} events, {}):\n- {} cut {}, {}. Confidence: {}.\n- {} cut {}, {}. Confidence: "
      "{}.\nProposals: {}.\n{} {}",
      proposer_channel_label(channels, x), proposer_channel_label(channels, y), scope.label, total,
      scope.compensation ? "compensated" : "raw, no compensation applied", x_axis, number_text(cx),
      describe_fit_method(*x_fit), x_fit->confidence, y_axis, number_text(cy), describe_fit_method(*y_fit),
      y_fit->confidence, fmt::join(lines, "; "),
      from_proposal_hint(outcome.proposals.front().id, quadrants.front().name, scope), kProvisional);
  return outcome;
}

// Settles the marker channel first, then an optional second axis, which picks the route: none
// gives two range gates, side scatter gives the low-scatter cut, and another marker gives
// quadrants. The counter is shared with the caller and moves on by two or four ids on success.
ProposerOutcome find_threshold(const Json& arguments, const MeasurementScope& scope, std::uint64_t& counter) {
  const auto& channels = scope.channels;
  const auto resolved = resolve_marker_channel(arguments, channels);
  if (const auto* message = std::get_if<std::string>(&resolved)) return refusal(*message);
  const std::uint64_t x = std::get<std::uint64_t>(resolved);
  const std::string x_label = proposer_channel_label(channels, x);
  // Tested after resolving, so a scatter or time channel chosen by index is turned away as well.
  if (!is_marker_channel(channels[x].name)) {
    return refusal(fmt::format(
        "{} is a scatter or technical channel; find_threshold is for marker channels. Use propose_scatter_gate or "
        "propose_singlet_gate for scatter.",
        x_label));
  }
  std::optional<std::uint64_t> y;
  if (arguments.is_object()) {
    const std::string* y_marker = text_argument(arguments, "y_marker");
    const std::string_view trimmed = y_marker ? unicode::trim(*y_marker) : std::string_view();
    // A y_marker that is not blank takes precedence; y_parameter_index is read only without one.
    if (!trimmed.empty()) {
      if (unicode::ascii_to_upper(trimmed).starts_with("SSC") || unicode::ascii_to_lower(trimmed).starts_with("side")) {
        const auto ssc = find_scatter_channel(channels, "SSC");
        if (!ssc) return refusal("This file has no side-scatter channel.");
        y = *ssc;
      } else {
        // A fresh object with just the second marker is resolved. Passing the original arguments
        // would bring in parameter_index and marker, which belong to the x axis.
        const auto other = resolve_marker_channel(Json{{"marker", std::string(trimmed)}}, channels);
        if (const auto* message = std::get_if<std::string>(&other)) return refusal(*message);
        y = std::get<std::uint64_t>(other);
      }
    } else if (const auto index = index_argument(arguments, "y_parameter_index")) {
      if (*index >= channels.size()) {
        return refusal(fmt::format("y_parameter_index {} is not a channel of this file (0-{}).", *index,
                                   channels.empty() ? 0 : channels.size() - 1));
      }
      y = *index;
    }
  }
  if (y) {
    // Comes before the routing, because crossing a channel with itself would otherwise reach the
    // quadrant route.
    if (*y == x) return refusal("The two axes are the same channel; omit y_parameter_index for a 1-D cut.");
    // Decided by the channel's name, so an SSC channel picked by index takes the same route as
    // y_marker "SSC". Forward scatter matches neither this test nor the next and is refused.
    if (unicode::ascii_to_upper(unicode::trim(channels[*y].name)).starts_with("SSC")) {
      return find_threshold_low_scatter(scope, counter, x, *y);
    }
    if (is_marker_channel(channels[*y].name)) return find_quadrant_thresholds(scope, counter, x, *y);
    return refusal(fmt::format("{} cannot be the second axis: use side scatter (SSC) or another marker channel.",
                               proposer_channel_label(channels, *y)));
  }

  auto scale = channel_scale(scope, x);
  if (!scale) return refusal(scale.error());
  // Loads the scope's population, unlike the scale above. The lambda captures by reference, which
  // works because its result is in hand before this function moves on.
  auto values = on_blocking_pool([&] {
    return app::load_event_columns(scope.path, std::vector<std::size_t>{static_cast<std::size_t>(x)}, scope.population,
                                   scope.compensation);
  });
  if (!values) return refusal(fmt::format("Could not read the population: {}", values.error()));
  std::vector<double> column = values->columns.empty() ? std::vector<double>{} : std::move(values->columns.front());
  auto fit = run_threshold_fit(std::move(column), scale->cofactor, scale->top);
  if (!fit) return refusal(fmt::format("No threshold found: {}.", fit.error()));
  const auto marker = single_marker_of_channel(channels[x]);
  const CutNames names = cut_names(channels[x]);
  // Stops before any id is drawn when one side holds almost nothing, so neither gate of the pair
  // is offered.
  if (auto finding = one_sided_cut(*fit, names)) return refusal(std::move(*finding));

  const std::string positive_id = fmt::format("P{}", ++counter);
  const std::string negative_id = fmt::format("P{}", ++counter);
  const std::string &positive_name = names.positive, &negative_name = names.negative;
  // The same margin as widened_up and widened_down: limits of -500 and 1000 become -501.5 and
  // 1002.
  const double upper = scale->max + (std::abs(scale->max) * 0.001 + 1);
  const double lower = scale->min - (std::abs(scale->min) * 0.001 + 1);
  const std::pair<std::uint64_t, double> cut{x, fit->threshold};
  const Json provenance = threshold_evidence(*fit, scope, std::span(&cut, 1), scale->cofactor);
  // Both range gates carry the same evidence and confidence and differ only in id, name and
  // limits; the missing y channel makes them one-dimensional.
  auto proposal = [&](const std::string& id, const std::string& name, double lo, double hi) {
    MeasuredProposal p;
    p.id = id;
    p.measured = {cut};
    p.tool = "find_threshold";
    p.gate = proposal_gate_object(name, "range", x, std::nullopt, scope);
    p.gate["confidence"] = fit->confidence;
    p.gate["provenance"] = provenance;
    p.gate["coordinates"] = {{"min", rounded_coordinate(lo)}, {"max", rounded_coordinate(hi)}};
    return p;
  };
  // Divides by the number of events the fit analyzed, not by the column's length, so the shares
  // above and below add up to 100. With nothing analyzed the share above is 0.
  const double above = fit->analyzed == 0
                           ? 0.0
                           : 100.0 * static_cast<double>(fit->above) / static_cast<double>(fit->analyzed);
  ProposerOutcome outcome;
  outcome.text = fmt::format(
      "Threshold for {} in {}: {} ({}), {}. Confidence: {}. Fitted in asinh with cofactor {} (the plot's own transform "
      "may differ; the cut value is in data units either way).\nAbove the cut: {:.1f}% of {} analyzed events; below: "
      "{:.1f}%.{}\nProposals: {} = '{}' range [{}, {}]; {} = '{}' range [{}, {}].\n{} {}",
      x_label, scope.label, number_text(fit->threshold),
      scope.compensation ? "compensated" : "raw, no compensation applied", describe_fit_method(*fit), fit->confidence,
      number_text(scale->cofactor), above, fit->analyzed, 100 - above, model_cut_note(scope.path, x, marker),
      positive_id, positive_name, number_text(fit->threshold), number_text(scale->max), negative_id, negative_name,
      number_text(scale->min), number_text(fit->threshold), from_proposal_hint(positive_id, positive_name, scope),
      "A data-driven cut is provisional; an FMO or other control is the reference when one exists.");
  // The gates meet at the threshold and reach past the data on their outer sides, so together they
  // span the channel's whole measured range.
  outcome.proposals.push_back(proposal(positive_id, positive_name, fit->threshold, upper));
  outcome.proposals.push_back(proposal(negative_id, negative_name, lower, fit->threshold));
  return outcome;
}

}  // namespace morvantix::ai::proposers
