// A create_quadrant_gates call of the model becomes one pending quadrant set: four quadrants
// around a measured or a checked typed crosshair, approved or skipped as one step.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>

#include "app/ai/proposals/pending_proposals.hpp"
#include "app/ai/tooling/tool_call.hpp"
#include "core/common/unicode.hpp"
#include "core/gating/uuid.hpp"

namespace morvantix::ai::pending_proposals {

using json::Json;

namespace {

// The position is the quadrant_index, counterclockwise from the upper right. Requested names,
// final names and ids use the same order, so reordering one of them would attach names to the
// wrong quadrants.
constexpr std::array<std::string_view, 4> kWords = {"upper-right", "upper-left", "lower-left", "lower-right"};

// JSON has no text for NaN or infinity. A centre that is not finite becomes null here, json_number
// then reads it as missing, and the call is refused at the crosshair check.
Json number_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// Integers are converted to double; a number sent as text counts as missing.
std::optional<double> json_number(const Json& arguments, const char* key) {
  if (!arguments.is_object()) return std::nullopt;
  const auto it = arguments.find(key);
  if (it == arguments.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// The name comes before the id, so references.front() in the refusal below quotes the name when
// both are given. Blank references are dropped and count as no parent at all.
std::vector<std::string> parent_references(const Json& arguments) {
  std::vector<std::string> r;
  for (const char* key : {"parent_gate_name", "parent_gate_id"}) {
    if (const std::string* text = text_argument(arguments, key)) {
      const std::string_view trimmed = unicode::trim(*text);
      if (!trimmed.empty()) r.emplace_back(trimmed);
    }
  }
  return r;
}

// Builds both the stored quadrants and the key used to look for a duplicate set. Both must come
// from here: a field added to only one of them would change its signature, and repeated sets would
// no longer be found.
Json quadrant_arguments(const Json& call_arguments, std::string_view name, std::uint64_t x, std::uint64_t y, double cx,
                        double cy, int index) {
  Json a{{"name", std::string(name)},
         {"gate_type", "quadrant"},
         {"x_parameter_index", x},
         {"y_parameter_index", y},
         {"coordinates", {{"center_x", number_or_null(cx)}, {"center_y", number_or_null(cy)}}},
         {"quadrant_index", index}};
  for (const char* key : {"parent_gate_id", "parent_gate_name"}) {
    if (call_arguments.is_object() && call_arguments.contains(key)) a[key] = call_arguments.at(key);
  }
  return a;
}

// The index is not checked here, so call this only after both axes have been compared with the
// channel count.
std::string channel_name(const TurnDataset& dataset, std::uint64_t index) {
  return quoted_text(dataset.channels[index].name);
}

}  // namespace

// Works on its own copy of the arguments, fills in the crosshair and parent from a measured
// proposal when one is named, then validates typed and measured crosshairs along one path. Every
// refusal returns before the first proposal_from_call, so a pending set is never left half
// recorded. Success adds four records to the state but returns one action for the whole set.
ToolCallOutcome create_quadrant_gates(RequestProposalState& state, const ToolCall& call,
                                      const WorkspaceContext& workspace) {
  const auto dataset = load_turn_dataset(workspace);
  if (!dataset) return refused_outcome(call, "Nothing was proposed: no FCS file is loaded, or it cannot be read.");
  // Arguments that are not an object become an empty one, so the lookups and writes below work and
  // the call ends in the refusal for a missing crosshair.
  Json arguments = call.arguments.is_object() ? call.arguments : Json::object();

  // Step 2: the crosshair of a measured quadrant proposal.
  std::optional<std::string> computed_by;
  std::optional<Json> provenance;
  if (const std::string* from = text_argument(arguments, "from_proposal")) {
    const std::string id(unicode::trim(*from));
    // Ids are matched after trimming and without regard to ASCII case, so a slightly altered copy
    // of an id still finds its proposal.
    const auto found = std::ranges::find_if(state.measured_proposals, [&](const proposers::MeasuredProposal& r) {
      return same_id_ignoring_case(r.id, id);
    });
    if (found == state.measured_proposals.end()) {
      return refused_outcome(
          call, fmt::format("Nothing was proposed: '{}' is not a proposal from this conversation. Call "
                            "find_threshold with marker and y_marker first; any of the four quadrant proposals "
                            "it returns gives the crosshair.",
                            quoted_text(id)));
    }
    // A crosshair carries two measured values, the x axis first and the y axis second; a single
    // cut carries one. The reads of measured[0] and measured[1] below depend on this check.
    if (found->measured.size() != 2) {
      return refused_outcome(
          call, fmt::format("Nothing was proposed: {} is a single cut, not a crosshair. Call find_threshold with "
                            "marker and y_marker (two markers) and pass one of its quadrant proposals.",
                            found->id));
    }
    const Json& gate = found->gate;
    std::optional<std::string> measured_parent;
    // The id is consulted only when the parent_gate_name key is absent. A key that is present but
    // null leaves measured_parent empty, which the refusal below words as the whole file.
    if (gate.is_object() && gate.contains("parent_gate_name")) {
      if (gate.at("parent_gate_name").is_string()) measured_parent = gate.at("parent_gate_name").get<std::string>();
    } else if (const std::string* id_text = text_argument(gate, "parent_gate_id")) {
      measured_parent = *id_text;
    }
    const auto references = parent_references(arguments);
    if (!references.empty()) {
      // A cut belongs to the population it was measured in, so a parent named in the call must be
      // that same population. One matching reference, name or id, is enough; a cut measured in the
      // whole file matches no named parent.
      const bool matches = measured_parent && std::ranges::any_of(references, [&](const std::string& r) {
                             return same_parent_reference(*measured_parent, r, state.proposals, workspace.gates);
                           });
      if (!matches) {
        return refused_outcome(
            call, fmt::format(
                      "Nothing was proposed: proposal {} was measured in {}, not in '{}'. Call "
                      "find_threshold again inside that parent and pass the new id.",
                      found->id,
                      measured_parent
                          ? fmt::format("'{}'", parent_display_name(*measured_parent, state.proposals, workspace.gates))
                          : std::string("the whole file"),
                      parent_display_name(references.front(), state.proposals, workspace.gates)));
      }
    }
    // The measured axes and centres replace any typed in the same call, so from_proposal wins over
    // hand-written numbers.
    arguments["x_parameter_index"] = found->measured[0].first;
    arguments["y_parameter_index"] = found->measured[1].first;
    arguments["center_x"] = number_or_null(found->measured[0].second);
    arguments["center_y"] = number_or_null(found->measured[1].second);
    // Without a parent in the call, the set takes over the one the crosshair was measured in.
    if (references.empty()) {
      for (const char* key : {"parent_gate_name", "parent_gate_id"}) {
        if (gate.is_object() && gate.contains(key)) arguments[key] = gate.at(key);
      }
    }
    // Runs after the parent has been taken over, so an inherited reference is resolved just like a
    // typed one.
    if (auto refusal = resolve_parent_reference(state.proposals, arguments, workspace.gates)) {
      return refused_outcome(call, std::move(*refusal));
    }
    // A set computed_by also marks the crosshair as measured, which lets it skip the tracing check
    // in step 7.
    computed_by = found->tool;
    if (gate.is_object() && gate.contains("provenance")) provenance = gate.at("provenance");
  }

  // Steps 3 and 4: the crosshair and its axes.
  const auto x = index_argument(arguments, "x_parameter_index");
  const auto y = index_argument(arguments, "y_parameter_index");
  const auto cx = json_number(arguments, "center_x");
  const auto cy = json_number(arguments, "center_y");
  if (!x || !y || !cx || !cy) {
    return refused_outcome(
        call,
        "Nothing was proposed: give x_parameter_index, y_parameter_index, center_x and center_y (data "
        "units), or from_proposal with a find_threshold quadrant proposal id.");
  }
  const std::uint64_t n = dataset->channels.size();
  // This check makes the later indexing of dataset->channels by x and y valid. With no channels
  // every index is refused, and the text shows 0 because n - 1 would wrap around in unsigned
  // arithmetic.
  if (*x == *y || *x >= n || *y >= n) {
    return refused_outcome(
        call, fmt::format("Nothing was proposed: the axes must be two different parameters from list_parameters "
                          "(0-{}).",
                          n == 0 ? 0 : n - 1));
  }

  // Steps 5 and 6: the centres inside the data.
  gate_validation::ChannelRanges ranges;
  // When the compensation context has an error, no ranges are loaded here. An axis for which no
  // range is found is passed over below instead of being refused.
  if (const auto compensation = check_compensation_context(workspace)) {
    const std::uint64_t axes[] = {*x, *y};
    gate_validation::load_channel_ranges(dataset->path, axes, *compensation, ranges);
  }
  // An axis without a known range keeps the largest double as its maximum. That is finite, so it
  // stays a number in the rectangle of step 7 instead of turning into null.
  double maxima[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
  const std::uint64_t axis[2] = {*x, *y};
  const double centre[2] = {*cx, *cy};
  for (int i = 0; i < 2; ++i) {
    const auto range = gate_validation::channel_data_range(dataset->path, ranges, axis[i]);
    if (!range) continue;
    // Both ends are excluded, since a cut on the edge of the data would not split it. With data
    // from -120 to 4000, a centre of 4000 is refused and 3999 passes.
    if (!(range->first < centre[i] && centre[i] < range->second)) {
      return refused_outcome(
          call, fmt::format("Nothing was proposed: {} {} is outside the data on [{}] {} ({} to {}), so the "
                            "quadrants would not split it. Measure the cut (find_threshold) and use it.",
                            i == 0 ? "center_x" : "center_y", format_data_value(centre[i]), axis[i],
                            channel_name(*dataset, axis[i]), format_data_value(range->first),
                            format_data_value(range->second)));
    }
    maxima[i] = range->second;
  }

  // Step 7: a typed crosshair on a marker axis must be traced to a measurement.
  if (!computed_by) {
    // The crosshair is checked as its upper-right quadrant, so the check for typed rectangles can
    // be reused. A centre of (500, 300) with maxima 4000 and 9000 becomes x 500 to 4000 and y 300
    // to 9000.
    Json rectangle{
        {"name", "quadrants"},
        {"gate_type", "rectangle"},
        {"x_parameter_index", *x},
        {"y_parameter_index", *y},
        {"coordinates",
         {{"x_min", *cx}, {"x_max", number_or_null(maxima[0])}, {"y_min", *cy}, {"y_max", number_or_null(maxima[1])}}}};
    const TypedGateVerdict verdict = check_typed_singlet_gate(state, rectangle, *dataset, workspace);
    if (!verdict.accepted) {
      return refused_outcome(
          call,
          untraced_boundaries_text(
              verdict, fmt::format("A crosshair typed by hand is not accepted on a marker axis. Call find_threshold "
                                   "with {{\"parameter_index\": {}, \"y_parameter_index\": {}}} (inside the "
                                   "parent), then create_quadrant_gates with {{\"from_proposal\": \"<any of its "
                                   "four ids>\"}}.",
                                   *x, *y)));
    }
  }

  // Step 8: the four names.
  const auto x_marker = proposers::single_marker_of_channel(dataset->channels[*x]);
  const auto y_marker = proposers::single_marker_of_channel(dataset->channels[*y]);
  std::array<std::string, 4> requested;
  if (const auto it = arguments.find("names"); it != arguments.end() && it->is_array()) {
    std::vector<std::string> given;
    // Elements that are not strings are skipped before counting. Four names and a stray number are
    // accepted, while three names and a null count as three and are refused.
    for (const Json& element : *it) {
      if (element.is_string()) given.emplace_back(unicode::trim(element.get_ref<const std::string&>()));
    }
    if (given.size() != 4 || std::ranges::any_of(given, [](const std::string& s) { return s.empty(); })) {
      return refused_outcome(call,
                             "Nothing was proposed: names must be four non-empty names in quadrant order (upper-right, "
                             "upper-left, lower-left, lower-right), or omitted.");
    }
    std::ranges::copy(given, requested.begin());
  } else if (x_marker && y_marker) {
    // With CD4 on x and CD8 on y this gives "CD4+ CD8+", "CD4- CD8+", "CD4- CD8-" and "CD4+ CD8-",
    // in the order of kWords.
    requested = {fmt::format("{}+ {}+", *x_marker, *y_marker), fmt::format("{}- {}+", *x_marker, *y_marker),
                 fmt::format("{}- {}-", *x_marker, *y_marker), fmt::format("{}+ {}-", *x_marker, *y_marker)};
  } else {
    // Used when either axis lacks a single marker, because a plus or minus name needs both.
    requested = {"Q1: UR", "Q2: UL", "Q3: LL", "Q4: LR"};
  }

  // Step 9: the parent.
  const auto lineage = proposal_parent_lineage(state.proposals, arguments, workspace.gates);
  if (!lineage.resolved()) {
    return refused_outcome(
        call, fmt::format("Nothing was proposed: parent '{}' is neither a gate proposed earlier in this "
                          "conversation nor exactly one existing gate. Omit it for the whole file, or pass its "
                          "id as parent_gate_id.",
                          quoted_text(lineage.unresolved)));
  }

  // Step 10: each name claims only markers the axes or the parents select.
  std::set<std::string> selected;
  if (x_marker) selected.insert(*x_marker);
  if (y_marker) selected.insert(*y_marker);
  // Markers claimed by the names of the parent and its ancestors count as selected too, so a
  // quadrant may repeat them in its own name.
  for (const auto& step : *lineage.lineage) {
    for (const auto& claim : name_claim_set(step.name)) selected.insert(claim.first);
  }
  for (const std::string& name : requested) {
    std::vector<std::string> unselected;
    for (const auto& claim : name_claim_set(name)) {
      // Only the marker is compared, not whether it is claimed as positive or negative. On CD4 and
      // CD8 axes, a name claiming CD19 is refused unless an ancestor's name claims CD19 as well.
      if (!selected.contains(claim.first) && std::ranges::find(unselected, claim.first) == unselected.end()) {
        unselected.push_back(claim.first);
      }
    }
    if (unselected.empty()) continue;
    return refused_outcome(
        call, fmt::format("Nothing was proposed: the name '{}' claims {} but these quadrants are on [{}] {} vs "
                          "[{}] {} and their parents do not select it. Name each quadrant for its own axes, or "
                          "omit names.",
                          quoted_text(name), fmt::join(unselected, ", "), *x, channel_name(*dataset, *x), *y,
                          channel_name(*dataset, *y)));
  }

  // Step 11: the same quadrant set already pending.
  const std::string signature = argument_signature(quadrant_arguments(arguments, "", *x, *y, *cx, *cy, 0));
  const std::string* parent_id_text = text_argument(arguments, "parent_gate_id");
  const std::optional<std::string> parent_id = parent_id_text ? std::optional(*parent_id_text) : std::nullopt;
  for (const PendingProposal& p : state.proposals) {
    // The parent id is compared separately because the signature leaves it out.
    if (p.signature == signature && p.parent_gate_id == parent_id) {
      return {
          call.id,
          fmt::format("Not proposed again: this quadrant set is already pending the analyst's approval (its "
                      "upper-right quadrant is '{}' [{}]). Continue with the next distinct gate the user asked for, "
                      "or finish your reply.",
                      quoted_text(p.name), quoted_text(p.id)),
          false,
          {},
          true};
    }
  }

  // Step 12: unique names.
  const auto in_use = [&](std::string_view candidate) {
    return std::ranges::any_of(workspace.gates, [&](const GateContextEntry& g) { return g.name == candidate; }) ||
           std::ranges::any_of(state.proposals, [&](const PendingProposal& p) { return p.name == candidate; });
  };
  std::array<std::string, 4> final_names = requested;
  std::vector<std::string> given_names;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!in_use(requested[i])) continue;
    bool reused = false;
    // Quadrants that were given the same name keep sharing it after a rename. For names A, B, B, C
    // with B already in use, the second quadrant becomes "B (2)" and the third takes that name
    // over instead of "B (3)".
    for (std::size_t k = 0; k < i; ++k) {
      if (requested[k] == requested[i] && final_names[k] != requested[k]) {
        final_names[i] = final_names[k];
        reused = true;
        break;
      }
    }
    if (reused) continue;
    // Counts up from 2 until the name is free among gates, proposals, the four requested names and
    // the new names already given out. If "B (2)" is itself one of the requested names, B becomes
    // "B (3)".
    for (std::uint64_t counter = 2;; ++counter) {
      std::string candidate = fmt::format("{} ({})", requested[i], counter);
      if (in_use(candidate) || std::ranges::find(requested, candidate) != requested.end() ||
          std::ranges::find(given_names, candidate) != given_names.end()) {
        continue;
      }
      final_names[i] = candidate;
      given_names.push_back(std::move(candidate));
      break;
    }
  }

  // Steps 13 to 15: ids, the set's definition and the four proposals.
  std::array<std::string, 4> ids;
  // The ids are made before the set and its records so that both carry the same ones, and a child
  // can name a quadrant that is still pending.
  for (auto& id : ids) id = new_gate_id();
  const auto axis_label = [&](std::uint64_t index, const std::optional<std::string>& marker) {
    return marker ? *marker : dataset->channels[index].name;
  };
  // This single definition goes into the action, with names and ids listed in quadrant order. The
  // group id is written here only, not into the four records.
  Json set{{"name", fmt::format("{} vs {} quadrants", axis_label(*x, x_marker), axis_label(*y, y_marker))},
           {"gate_type", "quadrant"},
           {"x_parameter_index", *x},
           {"y_parameter_index", *y},
           {"coordinates", {{"center_x", number_or_null(*cx)}, {"center_y", number_or_null(*cy)}}},
           {"names", final_names},
           {"gate_ids", ids},
           {"quadrant_group_id", gating::Uuid::random_v4().to_string()}};
  // Read from the working arguments rather than from the call, so a parent taken over from the
  // measured proposal is included.
  for (const char* key : {"parent_gate_id", "parent_gate_name"}) {
    if (arguments.contains(key)) set[key] = arguments.at(key);
  }
  if (computed_by) set["computed_by"] = *computed_by;
  if (provenance) set["provenance"] = *provenance;

  const std::span<const gate_validation::PanelChannel> channels(dataset->channels);
  std::vector<std::string> items;
  std::vector<std::string> renamed;
  for (int i = 0; i < 4; ++i) {
    Json q = quadrant_arguments(arguments, final_names[i], *x, *y, *cx, *cy, i);
    // With an id given, proposal_from_call keeps it instead of making a new one.
    q["gate_id"] = ids[i];
    if (final_names[i] != requested[i]) {
      // Keeps the name the model asked for beside the final one, so the record can still be
      // matched by its requested key.
      q["requested_name"] = requested[i];
      renamed.push_back(fmt::format("'{}' is named '{}'", quoted_text(requested[i]), quoted_text(final_names[i])));
    }
    proposal_from_call(state.proposals, q, workspace.gates, channels);
    items.push_back(fmt::format("{} '{}' = {}", kWords[i], quoted_text(final_names[i]), ids[i]));
  }

  // Step 16: the text for the model.
  const std::string* parent_name = text_argument(arguments, "parent_gate_name");
  std::string content = fmt::format(
      "Quadrant set proposed on [{}] {} vs [{}] {}, crosshair at ({}, {}){}: {}. It is PENDING the analyst's approval as "
      "one step (four linked gates), so list_gates will not show it yet. A child names one quadrant by its id as "
      "parent_gate_id. Do not propose it again.",
      *x, channel_name(*dataset, *x), *y, channel_name(*dataset, *y), format_data_value(*cx), format_data_value(*cy),
      parent_name ? fmt::format(", under '{}'", quoted_text(*parent_name)) : std::string(), fmt::join(items, ", "));
  if (!renamed.empty()) {
    content += fmt::format(" Renamed because a gate of that name already exists: {}.", fmt::join(renamed, ", "));
  }
  ToolCallOutcome outcome{call.id, std::move(content), false, {}, false};
  outcome.actions.emplace_back(CreateGateAction{proposed_gate_from_json(set)});
  return outcome;
}

}  // namespace morvantix::ai::pending_proposals
