// The body of apply_model_gates: which of GX-4's usable gates the call asks for, where each goes
// (under its model parent, else at the deepest quality-control place that keeps its populations),
// and the text that reports the model's counts beside the counts inside that place.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "app/ai/gating_model/gating_model_tools.hpp"
#include "app/data/dataset_cache.hpp"
#include "core/common/number_text.hpp"
#include "core/compensation/matrix.hpp"

namespace morvantix::ai {

namespace {

using json::Json;
using numbers::format_fixed;
using SuggestedGate = app::gating_model::SuggestedGate;
using Gates = std::vector<const SuggestedGate*>;

ProposedGate polygon_definition(const SuggestedGate& gate) {
  Json vertices = Json::array();
  for (const auto& [x, y] : gate.vertices) {
    vertices.push_back(
        Json::array({std::isfinite(x) ? Json(x) : Json(nullptr), std::isfinite(y) ? Json(y) : Json(nullptr)}));
  }
  ProposedGate definition;
  definition.name = gate.label;
  definition.gate_type = "polygon";
  definition.x_parameter_index = static_cast<std::uint64_t>(gate.x_param_index);
  definition.y_parameter_index = static_cast<std::uint64_t>(gate.y_param_index);
  definition.coordinates = Json{{"vertices", std::move(vertices)}};
  definition.source = "gx-4";
  return definition;
}

gating::GateSpec polygon_spec(const SuggestedGate& gate) {
  gating::GateSpec::Polygon polygon;
  polygon.x_param_index = gate.x_param_index;
  polygon.y_param_index = gate.y_param_index;
  polygon.vertices = gate.vertices;
  return gating::GateSpec(std::move(polygon));
}

// The file's own spillover for the counts, when it is usable and names channels of the file.
std::optional<SpilloverInput> file_spillover(std::string_view path) {
  auto file = on_blocking_pool([path = std::string(path)] { return app::dataset_cache::get_or_open(path); });
  if (!file || !(*file)->text.spillover) return std::nullopt;
  const fcs::Spillover& spillover = *(*file)->text.spillover;
  if (!compensation::CompensationMatrix::from_spillover(spillover)) return std::nullopt;
  for (const std::string& channel : spillover.channels) {
    if (!fcs::find_parameter((*file)->text.parameters, channel)) return std::nullopt;
  }
  return SpilloverInput{spillover.channels, spillover.values};
}

std::string percent_of(std::uint64_t part, double whole) {
  return format_fixed(static_cast<double>(part) * 100 / whole, 1);
}

// ---- the request and its prediction ----

// The populations the call names, in the model's own names; none when it names none.
std::optional<std::vector<std::string>> requested_populations(const Json& arguments) {
  if (!arguments.is_object()) return std::nullopt;
  const auto it = arguments.find("populations");
  if (it == arguments.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> names;
  for (const Json& v : *it) {
    if (v.is_string()) names.push_back(v.get<std::string>());
  }
  if (names.empty()) return std::nullopt;
  return resolve_requested_populations(names);
}

// The latest prediction for the file when it answers the request (every requested population
// evaluated or outside the model's repertoire; with none requested, one that drew gates or
// abstained), else one obtained now.
std::expected<ModelPrediction, std::string> prediction_for(std::string_view path,
                                                           const std::optional<std::vector<std::string>>& requested) {
  if (auto latest = cached_model_prediction(path)) {
    const auto answers = [&](const std::string& name) {
      return std::ranges::any_of(latest->populations, [&](const auto& p) { return p.population == name; }) ||
             std::ranges::find(latest->not_trained, name) != latest->not_trained.end();
    };
    const bool reuse = requested ? std::ranges::all_of(*requested, answers)
                                 : !latest->suggested_gates.empty() || latest->verdict == "abstain";
    if (reuse) return std::move(*latest);
  }
  auto obtained = obtain_prediction(path, requested);
  if (!obtained) return std::unexpected(std::move(obtained.error()));
  return std::move(obtained->prediction);
}

// ---- the selection ----

const SuggestedGate* gate_of(std::span<const SuggestedGate* const> gates, std::string_view population) {
  const auto it = std::ranges::find_if(gates, [&](const SuggestedGate* g) { return g->population == population; });
  return it == gates.end() ? nullptr : *it;
}

// The usable gates asked for, with the model's parents of them, in the model's order; every usable
// gate when none is asked for.
Gates select_gates(const ModelPrediction& p, const std::optional<std::vector<std::string>>& requested) {
  Gates usable;
  for (const SuggestedGate& g : p.suggested_gates) {
    if (g.usable) usable.push_back(&g);
  }
  if (!requested) return usable;
  Gates selection;
  for (const SuggestedGate* g : usable) {
    if (std::ranges::find(*requested, g->population) == requested->end()) continue;
    if (!gate_of(selection, g->population)) selection.push_back(g);
    for (const SuggestedGate* current = g; current->parent_population;) {
      const SuggestedGate* up = gate_of(usable, *current->parent_population);
      if (!up || gate_of(selection, up->population)) break;
      selection.push_back(up);
      current = up;
    }
  }
  auto position = [&](const SuggestedGate* g) {
    return std::ranges::find_if(p.suggested_gates,
                                [&](const SuggestedGate& s) { return s.population == g->population; }) -
           p.suggested_gates.begin();
  };
  std::ranges::stable_sort(selection, {}, position);
  return selection;
}

std::string nothing_drawable_text(const ModelPrediction& p) {
  std::vector<std::string> unusable;
  for (const SuggestedGate& g : p.suggested_gates) {
    if (!g.usable) {
      unusable.push_back(
          fmt::format("{} ({}% contamination)", g.label, format_fixed(g.contamination_fraction * 100, 0)));
    }
  }
  return fmt::format(
      "the model reported populations but none of the requested ones can be drawn safely in two dimensions on this "
      "file{}. Say so rather than substituting your own geometry; find_threshold can propose a data-driven cut on "
      "the marker instead.",
      unusable.empty() ? std::string() : fmt::format(": {}", fmt::join(unusable, ", ")));
}

// A gate with its selected model ancestors, nearest first: the last is the topmost.
Gates model_chain(std::span<const SuggestedGate* const> selection, const SuggestedGate* g) {
  Gates chain{g};
  std::unordered_set<std::string> walked{g->population};
  for (const SuggestedGate* up = g->parent_population ? gate_of(selection, *g->parent_population) : nullptr;
       up && walked.insert(up->population).second;
       up = up->parent_population ? gate_of(selection, *up->parent_population) : nullptr) {
    chain.push_back(up);
  }
  return chain;
}

// The chain's polygons inside the level (the whole file when there is none).
gating::GateSpec within(const gating::GateSpec* level, std::span<const SuggestedGate* const> chain) {
  gating::GateSpec::Boolean all;
  all.operation = gating::BooleanOp::And;
  if (level) all.operands.push_back(*level);
  for (const SuggestedGate* g : chain) all.operands.push_back(polygon_spec(*g));
  if (all.operands.size() == 1) return std::move(all.operands.front());
  return gating::GateSpec(std::move(all));
}

// ---- the places a top-level gate can go ----

struct EventCounter {
  std::string_view path;
  std::optional<SpilloverInput> spillover;

  std::optional<std::uint64_t> operator()(std::size_t index, const gating::GateSpec& population) const {
    return count_population_events(path, index, population, spillover);
  }
};

struct Place {
  const std::string* name = nullptr;  // none: the top level
  const gating::GateSpec* population = nullptr;
  std::optional<std::uint64_t> count;  // events of the place, once counted
  bool counted = false;
};

// From the top level down to the quality-control parent; none when the parent's population is not known.
std::vector<Place> places_under(const std::optional<QcParent>& parent) {
  std::vector<Place> places;
  if (!parent || !parent->population_gate) return places;
  places.push_back({});
  for (auto it = parent->ancestors.rbegin(); it != parent->ancestors.rend(); ++it) {
    if (it->population_gate) places.push_back({&it->name, &*it->population_gate, std::nullopt, false});
  }
  places.push_back({&parent->name, &*parent->population_gate, std::nullopt, false});
  return places;
}

struct Placement {
  std::size_t place = 0;
  std::string reason;  // why not under the quality-control parent; empty when it is there
};

// A top-level gate goes, with the gates under it, to the deepest place whose every step down keeps
// at least half of the events of each of them: a parent that leaves a population out cannot hold
// its gate.
constexpr double kKeptAtEachStep = 0.5;

Placement placement_of_root(const SuggestedGate* root, std::span<const SuggestedGate* const> selection,
                            std::span<const Place> places, const EventCounter& count) {
  std::vector<Gates> members;
  for (const SuggestedGate* g : selection) {
    auto chain = model_chain(selection, g);
    if (chain.back() == root) members.push_back(std::move(chain));
  }
  std::vector<std::optional<std::uint64_t>> held(members.size());
  for (std::size_t m = 0; m < members.size(); ++m) {
    held[m] = count(members[m].front()->x_param_index, within(nullptr, members[m]));
  }
  for (std::size_t k = 1; k < places.size(); ++k) {
    std::optional<std::string> left_out;
    for (std::size_t m = 0; m < members.size() && !left_out; ++m) {
      if (!held[m]) continue;
      const auto kept = count(members[m].front()->x_param_index, within(places[k].population, members[m]));
      if (!kept) {
        held[m].reset();
        continue;
      }
      if (*held[m] > 0 && static_cast<double>(*kept) < kKeptAtEachStep * static_cast<double>(*held[m])) {
        left_out = fmt::format("'{}' holds only {} of the {} events of {}{}", *places[k].name, *kept, *held[m],
                               members[m].front()->label,
                               k == 1 ? std::string() : fmt::format(" in '{}'", *places[k - 1].name));
      }
      held[m] = kept;
    }
    if (left_out) return {k - 1, std::move(*left_out)};
  }
  return {places.size() - 1, {}};
}

// The placement of each selected gate that has no selected model parent, by its population.
std::unordered_map<std::string, Placement> place_roots(std::span<const SuggestedGate* const> selection,
                                                       std::span<const Place> places, const EventCounter& count) {
  std::unordered_map<std::string, Placement> placements;
  if (places.size() < 2) return placements;
  for (const SuggestedGate* root : selection) {
    if (root->parent_population && gate_of(selection, *root->parent_population)) continue;
    placements.insert_or_assign(root->population, placement_of_root(root, selection, places, count));
  }
  return placements;
}

// ---- the placed gates and their lines ----

struct PlacementRun {
  const ModelPrediction& p;
  const std::optional<QcParent>& parent;
  Gates selection;
  EventCounter count;
  std::vector<Place> places;  // empty unless the parent's population is known
  std::unordered_map<std::string, Placement> placement_of_root;
  std::unordered_map<std::string, std::uint64_t> counts_in_parent;  // events each placed gate selects
  double n_total = 1;

  bool counted_parent() const { return !places.empty(); }
};

// Where one selected gate goes: under its selected model parent, else at its root's place.
struct GatePlace {
  const SuggestedGate* model_parent = nullptr;
  std::size_t place = 0;
  const std::string* parent_name = nullptr;  // the place's gate; none at the top level
};

GatePlace place_of(const PlacementRun& run, const SuggestedGate* g) {
  GatePlace at;
  at.model_parent = g->parent_population ? gate_of(run.selection, *g->parent_population) : nullptr;
  if (run.counted_parent()) {
    const auto found = run.placement_of_root.find(model_chain(run.selection, g).back()->population);
    at.place = found == run.placement_of_root.end() ? run.places.size() - 1 : found->second.place;
    at.parent_name = run.places[at.place].name;
  } else if (run.parent) {
    at.parent_name = &run.parent->name;
  }
  return at;
}

ProposedGate placed_definition(const SuggestedGate& g, const GatePlace& at) {
  ProposedGate definition = polygon_definition(g);
  if (at.model_parent) {
    definition.parent_gate_name = at.model_parent->label;
  } else if (at.parent_name) {
    definition.parent_gate_name = *at.parent_name;
  }
  return definition;
}

// The gate's axes, place, fidelity and the model's own count.
std::string model_count_text(const PlacementRun& run, const SuggestedGate& g, const GatePlace& at) {
  const auto population = std::ranges::find(run.p.populations, g.population,
                                            &app::gating_model::PopulationPrediction::population);
  const std::uint64_t model_count = population != run.p.populations.end() ? population->event_count
                                                                          : g.n_model_positive;
  std::string note;
  if (g.parent_population) {
    note = fmt::format(", under {}", at.model_parent ? at.model_parent->label : *g.parent_population);
  } else if (at.parent_name) {
    note = fmt::format(", under '{}'", *at.parent_name);
  }
  return fmt::format(
      "  {} ({} x {}){}: captures {}% of the cells GX-4 selected, {}% contamination. GX-4 called {} cells ({}% of all "
      "events).",
      g.label, model_text(g.x_name), model_text(g.y_name), note, format_fixed(g.captured_fraction * 100, 0),
      format_fixed(g.contamination_fraction * 100, 0), model_count, percent_of(model_count, run.n_total));
}

// Why a top-level gate sits above the quality-control parent; empty when it is under it.
std::string moved_text(const PlacementRun& run, const SuggestedGate& g, const GatePlace& at) {
  if (at.model_parent) return {};
  const auto moved = run.placement_of_root.find(g.population);
  if (moved == run.placement_of_root.end() || moved->second.reason.empty()) return {};
  return fmt::format(" Placed {} rather than under '{}': {}, so it leaves that population out.",
                     at.parent_name ? fmt::format("under '{}'", *at.parent_name) : std::string("at the top level"),
                     run.parent->name, moved->second.reason);
}

std::optional<std::uint64_t> place_events(PlacementRun& run, std::size_t k) {
  Place& place = run.places[k];
  if (!place.counted) {
    place.count = place.population ? run.count(run.selection.front()->x_param_index, *place.population)
                                   : std::optional<std::uint64_t>(run.p.n_cells);
    place.counted = true;
  }
  return place.count;
}

// The events the gate with its model ancestors selects in its place, counted on the file, as a
// share of its model parent's, of the place's and of all events; empty when nothing is counted.
std::string drawn_counts_text(PlacementRun& run, const SuggestedGate& g, const GatePlace& at) {
  if (!run.counted_parent()) return {};
  const auto in_place = place_events(run, at.place);
  if (!in_place) return {};
  const auto inside = run.count(g.x_param_index,
                                within(run.places[at.place].population, model_chain(run.selection, &g)));
  if (!inside) return {};
  std::string share;
  if (at.model_parent) {
    if (const auto known = run.counts_in_parent.find(at.model_parent->population);
        known != run.counts_in_parent.end()) {
      share = fmt::format("{}% of its parent '{}', ",
                          percent_of(*inside, static_cast<double>(std::max<std::uint64_t>(known->second, 1))),
                          at.model_parent->label);
    }
  }
  run.counts_in_parent[g.population] = *inside;
  if (at.parent_name) {
    return fmt::format(" Drawn under '{}', these gates select {} ({}{}% of '{}', {}% of all events).", *at.parent_name,
                       *inside, share, percent_of(*inside, static_cast<double>(std::max<std::uint64_t>(*in_place, 1))),
                       *at.parent_name, percent_of(*inside, run.n_total));
  }
  return fmt::format(" Drawn at the top level, these gates select {} ({}{}% of all events).", *inside, share,
                     percent_of(*inside, run.n_total));
}

std::string placed_gates_text(const ModelPrediction& p, const std::optional<std::vector<std::string>>& requested,
                              std::size_t placed, std::span<const std::string> lines) {
  std::vector<std::string> not_drawn;
  for (const SuggestedGate& g : p.suggested_gates) {
    if (g.usable) continue;
    if (requested && std::ranges::find(*requested, g.population) == requested->end()) continue;
    not_drawn.push_back(g.label);
  }
  std::string text = fmt::format(
      "Placed {} gate(s) from GX-4's own boundaries (verdict: {}), PENDING the analyst's approval:\n{}", placed,
      p.verdict, fmt::join(lines, "\n"));
  if (p.verdict == "qualified" && !p.calibration_caveat.empty()) {
    text += fmt::format("\nCaveat to state with these numbers: {}", p.calibration_caveat);
  }
  if (!not_drawn.empty()) {
    text += fmt::format(
        "\nNot drawn: {}. A 2D boundary there would be more wrong than right. Report the population, do not draw a "
        "substitute.",
        fmt::join(not_drawn, ", "));
  }
  text += "\nDo not call apply_model_gates again for these, and do not re-create them with create_gate.";
  return text;
}

}  // namespace

ToolResult run_gating_model_tool(const std::optional<QcParent>& parent, const ToolCall& call,
                                 const WorkspaceContext& context) {
  if (!context.active_file_path) return tool_error_result(kNoFileMessage);
  const std::string& path = *context.active_file_path;
  const auto requested = requested_populations(call.arguments);
  const auto prediction = prediction_for(path, requested);
  if (!prediction) return tool_error_result(prediction.error());
  const ModelPrediction& p = *prediction;
  if (p.verdict == "abstain") {
    return tool_error_result(fmt::format(
        "the model ABSTAINED on this file, so it proposed no gates ({}). Do not draw them yourself: tell the user the "
        "model declined and why.",
        p.headline));
  }
  Gates selection = select_gates(p, requested);
  if (selection.empty()) return tool_error_result(nothing_drawable_text(p));

  PlacementRun run{p,
                   parent,
                   std::move(selection),
                   {path, file_spillover(path)},
                   places_under(parent),
                   {},
                   {},
                   p.n_cells == 0 ? 1.0 : static_cast<double>(p.n_cells)};
  run.placement_of_root = place_roots(run.selection, run.places, run.count);

  ToolResult result;
  result.tool_call_id = call.id;
  std::vector<std::string> lines;
  for (const SuggestedGate* g : run.selection) {
    const GatePlace at = place_of(run, g);
    result.actions.emplace_back(CreateGateAction{placed_definition(*g, at)});
    std::string line = model_count_text(run, *g, at);
    line += moved_text(run, *g, at);
    line += drawn_counts_text(run, *g, at);
    lines.push_back(std::move(line));
  }
  result.content = placed_gates_text(p, requested, result.actions.size(), lines);
  return result;
}

}  // namespace morvantix::ai
