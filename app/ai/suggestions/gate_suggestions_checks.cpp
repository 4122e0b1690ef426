// The checks of a suggestion reply: each suggested gate placed under its parent (a gate suggested
// earlier in the reply first, then the workspace's gates), put through the gate-argument checks of
// the Copilot's gate requests and, for a singlet gate on a pulse pair, compared with the singlet
// corridor of its parent's events (and held to leave out the corridor's doublet side). One file load, one table of
// channel ranges and one store of corridor observations serve the whole reply.
#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <variant>

#include "app/ai/proposers/singlet_corridor.hpp"
#include "app/ai/suggestions/gate_suggestions.hpp"
#include "app/ai/tooling/gate_validation.hpp"
#include "app/ai/tooling/tool_call.hpp"

namespace morvantix::ai {

namespace {

using gate_validation::ClaimSet;
using json::Json;

// The events a gate selects, as a later suggestion of the reply would filter them.
struct WholeFile {};
// A parent whose events cannot be selected is not in itself a reason to withhold: only the singlet
// check needs the events, and there the text in why ends up inside the reason code.
struct Unavailable {
  std::string why;
};
using GatePopulation = std::variant<WholeFile, gating::GateSpec, Unavailable>;

// One suggestion already checked: an accepted one carries its population and gated claims.
struct ReplyGate {
  // Later suggestions find their parent by this name. Withheld gates are kept in the list too, so
  // a child of one is reported as parent_withheld instead of being matched to a workspace gate of
  // the same name.
  std::string name;
  bool withheld = false;
  GatePopulation population;
  ClaimSet claims;
};

// Built once per reply and passed through every check. The path, counts, channels and compensation
// stay fixed after the setup, while ranges and corridors are filled as suggestions are checked.
// The workspace pointer is borrowed from the caller and must stay valid for the whole reply.
struct CheckContext {
  std::string path;
  std::uint64_t parameter_count = 0;
  std::uint64_t event_count = 0;
  std::vector<gate_validation::PanelChannel> channels;
  singlet_corridor::CompensationState compensation;
  gate_validation::ChannelRanges ranges;
  singlet_corridor::CorridorCache corridors;
  const WorkspaceContext* workspace = nullptr;
};

// When codes is not empty, the population is only a placeholder and must not be used. Claims are
// none for a top-level gate as well as for a parent that could not be placed.
struct ParentPlacement {
  std::vector<std::string> codes;
  GatePopulation population;
  std::optional<ClaimSet> claims;
};

// The flat arguments gate validation reads for a gate request (no parent key).
Json gate_arguments(const GateSuggestion& suggestion) {
  Json arguments = Json::object();
  arguments["name"] = suggestion.name;
  arguments["gate_type"] = suggestion.gate_type;
  arguments["x_parameter_index"] = suggestion.x_parameter_index;
  // A one-dimensional gate leaves the key out altogether instead of carrying a null.
  if (suggestion.y_parameter_index) arguments["y_parameter_index"] = *suggestion.y_parameter_index;
  arguments["coordinates"] = suggestion.coordinates;
  return arguments;
}

// Returns every exact match, so that callers can insist on exactly one. The pointers refer into
// workspace.gates and are valid only as long as that list is unchanged.
std::vector<const GateContextEntry*> workspace_gates_named(const WorkspaceContext& workspace, std::string_view name) {
  std::vector<const GateContextEntry*> found;
  for (const GateContextEntry& gate : workspace.gates) {
    if (gate.name == name) found.push_back(&gate);
  }
  return found;
}

// The reply takes precedence over the workspace, and only suggestions listed before this one
// count. A parent listed further down is looked up in the workspace and, if no gate there has its
// name, ends as parent_unresolved.
ParentPlacement place_under_parent(const std::optional<std::string>& parent, std::span<const ReplyGate> earlier,
                                   const CheckContext& context) {
  if (!parent) return {{}, WholeFile{}, std::nullopt};
  const std::string& name = *parent;
  const auto in_reply = std::ranges::count(earlier, name, &ReplyGate::name);
  // Withheld gates count as well: with two earlier gates named "Cells", one of them withheld, a
  // child of "Cells" is still ambiguous.
  if (in_reply > 1) return {{fmt::format("parent_ambiguous:{}", name)}, WholeFile{}, std::nullopt};
  if (in_reply == 1) {
    const ReplyGate& gate = *std::ranges::find(earlier, name, &ReplyGate::name);
    if (gate.withheld) return {{fmt::format("parent_withheld:{}", name)}, WholeFile{}, std::nullopt};
    return {{}, gate.population, gate.claims};
  }
  const auto named = workspace_gates_named(*context.workspace, name);
  // No match and several matches give the same code, because neither tells which gate is meant.
  if (named.size() != 1) return {{fmt::format("parent_unresolved:{}", name)}, WholeFile{}, std::nullopt};
  const GateContextEntry& gate = *named.front();
  ClaimSet claims;
  // The claims are threaded through the lineage, each step starting from what the previous one
  // returned, so the suggestion is later checked against what all these gates claim together.
  for (const auto& step : gate_validation::gate_lineage(gate, context.workspace->gates)) {
    claims = gate_validation::check_name_markers_on_axes(std::move(claims), step, context.channels);
  }
  // Missing events do not fail the placement: the codes stay empty, and the child can still be
  // accepted if it is not a singlet gate.
  GatePopulation population = Unavailable{fmt::format("population of existing gate '{}' was not sent", name)};
  if (gate.population_gate) population = *gate.population_gate;
  return {{}, std::move(population), std::move(claims)};
}

// A parent whose events cannot be selected still serves the corridor when the workspace knows it
// holds at least a fifth of the file: its singlets then lie on the whole file's corridor.
GatePopulation corridor_population(const GatePopulation& population, const std::optional<std::string>& parent,
                                   const CheckContext& context) {
  const auto* unavailable = std::get_if<Unavailable>(&population);
  if (!unavailable) return population;
  if (parent) {
    const auto named = workspace_gates_named(*context.workspace, *parent);
    if (named.size() == 1 && named.front()->event_count) {
      const std::uint64_t count = *named.front()->event_count;
      // The product is capped at the largest value, since a wrapped product could make a large
      // parent look tiny.
      const std::uint64_t fifths = count > std::numeric_limits<std::uint64_t>::max() / 5
                                       ? std::numeric_limits<std::uint64_t>::max()
                                       : count * 5;
      // Equivalent to event_count <= count * 5, with the zero test keeping the subtraction from
      // wrapping. For a file of 10000 events, a parent of 2000 gives 9999 < 10000 and passes,
      // while one of 1999 gives 9999 < 9995 and does not.
      if (context.event_count > 0 && context.event_count - 1 < fifths) return WholeFile{};
    }
  }
  return Unavailable{fmt::format(
      "parent population unavailable ({}), and the parent is not known to hold a fifth of the file", unavailable->why)};
}

std::vector<std::string> singlet_codes(const Json& arguments, std::pair<std::uint64_t, std::uint64_t> pair,
                                       const GatePopulation& parent_population,
                                       const std::optional<std::string>& parent, CheckContext& context) {
  const GatePopulation population = corridor_population(parent_population, parent, context);
  const auto shape = gate_validation::gate_coordinates_from_args(arguments);
  if (const auto* unavailable = std::get_if<Unavailable>(&population)) {
    // The "singlet_" prefix matters: withheld_reason_of turns this code into Singlet, not
    // Unverifiable, which this file uses only when the dataset fails to load.
    return {fmt::format("singlet_geometry_unverifiable:{}", unavailable->why)};
  }
  if (!shape) return {"singlet_geometry_unverifiable:shape unreadable"};
  // An empty filter stands for the whole file.
  std::optional<gating::GateSpec> filter;
  if (const auto* gate = std::get_if<gating::GateSpec>(&population)) filter = *gate;
  auto codes = singlet_corridor::singlet_shape_issues(*shape, pair.first, pair.second, context.channels, context.path,
                                                      filter, context.corridors, context.compensation);
  if (!codes) return {fmt::format("singlet_geometry_unverifiable:{}", codes.error())};
  return std::move(*codes);
}

// Builds what a child of this gate will be filtered by. An unavailable parent makes all its
// descendants unavailable; otherwise the intersections nest, so A, then B in A, then C in B gives
// And(And(A, B), C).
GatePopulation accepted_population(const GatePopulation& parent, const std::optional<gating::GateSpec>& shape,
                                   std::string_view name) {
  if (std::holds_alternative<Unavailable>(parent)) return parent;
  if (!shape) return Unavailable{fmt::format("shape of '{}' unreadable", name)};
  if (std::holds_alternative<WholeFile>(parent)) return *shape;
  gating::BooleanSpec both;
  both.operation = gating::BooleanOp::And;
  both.operands = {std::get<gating::GateSpec>(parent), *shape};
  return gating::GateSpec(std::move(both));
}

}  // namespace

CheckedGateSuggestions parse_gate_suggestions(std::string_view reply, std::string_view file_path,
                                              const WorkspaceContext& workspace) {
  CheckedGateSuggestions checked;
  auto suggestions = read_gate_suggestion_block(reply);
  // Returning here spares the file load when there is nothing to check.
  if (!suggestions || suggestions->empty()) return checked;

  auto info = load_dataset_blocking(file_path);
  if (!info) {
    for (auto& suggestion : *suggestions) {
      checked.withheld.push_back({std::move(suggestion.name), WithheldReason::Unverifiable});
    }
    return checked;
  }
  CheckContext context;
  context.path = std::string(file_path);
  context.parameter_count = info->parameter_count;
  context.event_count = info->total_events;
  context.channels = channel_marker_labels(info->parameters, workspace);
  context.compensation = check_compensation_context(workspace);
  context.workspace = &workspace;

  std::vector<ReplyGate> earlier;
  earlier.reserve(suggestions->size());
  // Reply order is essential, as each pass appends its gate to earlier, where the following
  // suggestions look for their parent.
  for (auto& suggestion : *suggestions) {
    const Json arguments = gate_arguments(suggestion);
    ParentPlacement parent = place_under_parent(suggestion.parent_gate_name, earlier, context);
    std::vector<std::string> codes = std::move(parent.codes);

    // Both the outer state and the value inside it must be set before the double dereference
    // below. Otherwise no ranges are loaded for this suggestion.
    if (context.compensation && *context.compensation) {
      const auto axes = gate_validation::read_axis_indices(arguments, context.parameter_count);
      gate_validation::load_channel_ranges(context.path, axes, **context.compensation, context.ranges);
    }
    const gate_validation::GateCheckInput input{arguments,
                                                context.path,
                                                context.channels,
                                                context.ranges,
                                                context.parameter_count,
                                                parent.claims ? &*parent.claims : nullptr};
    // Runs even if the parent could not be placed, so codes can mix several kinds;
    // withheld_reason_of then picks the one that outranks the others.
    auto issues = gate_validation::check_gate_args(input);
    codes.insert(codes.end(), std::make_move_iterator(issues.blocking.begin()),
                 std::make_move_iterator(issues.blocking.end()));

    // The corridor is consulted only for a suggestion without any code so far. This also keeps the
    // placeholder population of a failed parent from being taken for the whole file.
    if (codes.empty()) {
      if (const auto pair = singlet_corridor::suggestion_is_singlet_pair(arguments, context.channels)) {
        codes = singlet_codes(arguments, *pair, parent.population, suggestion.parent_gate_name, context);
      }
    }

    if (!codes.empty()) {
      // The name is copied here because the next line moves it away.
      earlier.push_back({suggestion.name, true, WholeFile{}, {}});
      checked.withheld.push_back({std::move(suggestion.name), withheld_reason_of(codes)});
      continue;
    }
    const auto axes = gate_validation::read_axis_indices(arguments, context.parameter_count);
    const gate_validation::GateLineageStep own{suggestion.name, axes, std::nullopt};
    // A child inherits the parent's claims plus those of this gate's own name and axes; a
    // top-level gate starts from an empty set.
    ClaimSet claims = gate_validation::check_name_markers_on_axes(parent.claims.value_or(ClaimSet{}), own,
                                                                  context.channels);
    const auto shape = gate_validation::gate_coordinates_from_args(arguments);
    earlier.push_back(
        {suggestion.name, false, accepted_population(parent.population, shape, suggestion.name), std::move(claims)});
    // Must come last, since the move empties the suggestion whose name and arguments were needed
    // above.
    checked.suggestions.push_back(std::move(suggestion));
  }
  return checked;
}

}  // namespace morvantix::ai
