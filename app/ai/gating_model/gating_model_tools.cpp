#include "app/ai/gating_model/gating_model_tools.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "app/ai/gating_model/gating_model.hpp"
#include "app/data/dataset_cache.hpp"
#include "core/common/number_text.hpp"
#include "core/common/unicode.hpp"
#include "core/compensation/matrix.hpp"
#include "core/model/bundle.hpp"

namespace morvantix::ai {

namespace {

using json::Json;
using numbers::format_fixed;
using SuggestedGate = app::gating_model::SuggestedGate;

constexpr std::string_view kModelTaskFailed = "the gating model task failed to complete";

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

}  // namespace

std::optional<ModelPrediction> cached_model_prediction(std::string_view path) {
  return app::gating_model::latest_prediction(path);
}

std::expected<ObtainedPrediction, std::string> obtain_prediction(
    std::string_view path, const std::optional<std::vector<std::string>>& requested) {
  try {
    auto reused = platform::Runtime::get().run_blocking(
        [path = std::string(path), requested] { return app::gating_model::reuse_prediction(path, requested); });
    if (reused) return ObtainedPrediction{std::move(*reused), true};
    auto outcome = app::gating_model::predict(path, requested);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    return ObtainedPrediction{std::move(*outcome), false};
  } catch (...) {
    return std::unexpected(blocking_failure_text(kModelTaskFailed, std::current_exception()));
  }
}

std::vector<std::string> resolve_requested_populations(std::span<const std::string> requested) {
  const auto& bundle = model::bundle::get();
  if (!bundle) return {requested.begin(), requested.end()};
  return app::gating_model::match_requested_populations(*bundle, requested);
}

std::optional<std::uint64_t> count_population_events(std::string_view path, std::size_t index,
                                                     const std::optional<gating::GateSpec>& population,
                                                     const std::optional<SpilloverInput>& spillover) {
  auto columns = run_analysis_blocking(path, {index}, population, spillover);
  if (!columns || columns->columns.empty()) return std::nullopt;
  return columns->columns.front().size();
}

ToolResult run_gating_model_tool(const std::optional<QcParent>& parent, const ToolCall& call,
                                 const WorkspaceContext& context) {
  if (!context.active_file_path) return tool_error_result(kNoFileMessage);
  const std::string& path = *context.active_file_path;

  std::optional<std::vector<std::string>> requested;
  if (call.arguments.is_object()) {
    const auto it = call.arguments.find("populations");
    if (it != call.arguments.end() && it->is_array()) {
      std::vector<std::string> names;
      for (const Json& v : *it) {
        if (v.is_string()) names.push_back(v.get<std::string>());
      }
      if (!names.empty()) requested = resolve_requested_populations(names);
    }
  }

  std::optional<ModelPrediction> prediction;
  if (auto latest = cached_model_prediction(path)) {
    bool reuse = false;
    if (!requested) {
      reuse = !latest->suggested_gates.empty() || latest->verdict == "abstain";
    } else {
      reuse = std::ranges::all_of(*requested, [&](const std::string& name) {
        return std::ranges::any_of(latest->populations, [&](const auto& p) { return p.population == name; }) ||
               std::ranges::find(latest->not_trained, name) != latest->not_trained.end();
      });
    }
    if (reuse) prediction = std::move(*latest);
  }
  if (!prediction) {
    auto obtained = obtain_prediction(path, requested);
    if (!obtained) return tool_error_result(obtained.error());
    prediction = std::move(obtained->prediction);
  }
  const ModelPrediction& p = *prediction;

  if (p.verdict == "abstain") {
    return tool_error_result(fmt::format(
        "the model ABSTAINED on this file, so it proposed no gates ({}). Do not draw them yourself: tell the user the "
        "model declined and why.",
        p.headline));
  }

  // Selection: the usable gates asked for, with the model's parents of them, in the model's order.
  std::vector<const SuggestedGate*> usable;
  for (const SuggestedGate& g : p.suggested_gates) {
    if (g.usable) usable.push_back(&g);
  }
  auto usable_of = [&](std::string_view population) -> const SuggestedGate* {
    const auto it = std::ranges::find_if(usable, [&](const SuggestedGate* g) { return g->population == population; });
    return it == usable.end() ? nullptr : *it;
  };
  std::vector<const SuggestedGate*> selection;
  auto selected = [&](std::string_view population) {
    return std::ranges::any_of(selection, [&](const SuggestedGate* g) { return g->population == population; });
  };
  if (!requested) {
    selection = usable;
  } else {
    for (const SuggestedGate* g : usable) {
      if (std::ranges::find(*requested, g->population) == requested->end()) continue;
      if (!selected(g->population)) selection.push_back(g);
      const SuggestedGate* current = g;
      while (current->parent_population) {
        const SuggestedGate* up = usable_of(*current->parent_population);
        if (!up || selected(up->population)) break;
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
  }

  if (selection.empty()) {
    std::vector<std::string> unusable;
    for (const SuggestedGate& g : p.suggested_gates) {
      if (!g.usable) {
        unusable.push_back(
            fmt::format("{} ({}% contamination)", g.label, format_fixed(g.contamination_fraction * 100, 0)));
      }
    }
    return tool_error_result(fmt::format(
        "the model reported populations but none of the requested ones can be drawn safely in two dimensions on this "
        "file{}. Say so rather than substituting your own geometry; find_threshold can propose a data-driven cut on "
        "the marker instead.",
        unusable.empty() ? std::string() : fmt::format(": {}", fmt::join(unusable, ", "))));
  }

  const std::optional<SpilloverInput> spillover = file_spillover(path);
  const double n_total = p.n_cells == 0 ? 1.0 : static_cast<double>(p.n_cells);
  const bool counted_parent = parent && parent->population_gate;

  auto selected_gate = [&](std::string_view population) -> const SuggestedGate* {
    const auto it = std::ranges::find_if(selection,
                                         [&](const SuggestedGate* g) { return g->population == population; });
    return it == selection.end() ? nullptr : *it;
  };
  // A gate's polygon with those of its selected model ancestors, and the topmost of them.
  auto model_chain = [&](const SuggestedGate* g) {
    std::vector<const SuggestedGate*> chain{g};
    std::unordered_set<std::string> walked{g->population};
    for (const SuggestedGate* up = g->parent_population ? selected_gate(*g->parent_population) : nullptr;
         up && walked.insert(up->population).second;
         up = up->parent_population ? selected_gate(*up->parent_population) : nullptr) {
      chain.push_back(up);
    }
    return chain;
  };
  auto within = [](const gating::GateSpec* level, std::span<const SuggestedGate* const> chain) {
    gating::GateSpec::Boolean all;
    all.operation = gating::BooleanOp::And;
    if (level) all.operands.push_back(*level);
    for (const SuggestedGate* g : chain) all.operands.push_back(polygon_spec(*g));
    if (all.operands.size() == 1) return std::move(all.operands.front());
    return gating::GateSpec(std::move(all));
  };

  // The places a top-level gate can go, from the top level down to the quality-control parent.
  struct Place {
    const std::string* name = nullptr;  // none: the top level
    const gating::GateSpec* population = nullptr;
    std::optional<std::uint64_t> count;  // events of the place, once counted
    bool counted = false;
  };
  std::vector<Place> places;
  if (counted_parent) {
    places.push_back({});
    for (auto it = parent->ancestors.rbegin(); it != parent->ancestors.rend(); ++it) {
      if (it->population_gate) places.push_back({&it->name, &*it->population_gate, std::nullopt, false});
    }
    places.push_back({&parent->name, &*parent->population_gate, std::nullopt, false});
  }
  auto place_count = [&](std::size_t k, std::size_t index) -> std::optional<std::uint64_t> {
    Place& place = places[k];
    if (!place.counted) {
      place.count = place.population ? count_population_events(path, index, *place.population, spillover)
                                     : std::optional<std::uint64_t>(p.n_cells);
      place.counted = true;
    }
    return place.count;
  };

  // Each top-level gate goes, with the gates under it, to the deepest place whose every step down
  // keeps at least half of the events of each of them: a parent that leaves a population out
  // cannot hold its gate.
  constexpr double kKeptAtEachStep = 0.5;
  struct Placement {
    std::size_t place = 0;
    std::string reason;  // why not under the quality-control parent; empty when it is there
  };
  std::unordered_map<std::string, Placement> placement_of_root;
  if (counted_parent && places.size() > 1) {
    for (const SuggestedGate* root : selection) {
      if (root->parent_population && selected_gate(*root->parent_population)) continue;
      std::vector<std::vector<const SuggestedGate*>> members;
      for (const SuggestedGate* g : selection) {
        auto chain = model_chain(g);
        if (chain.back() == root) members.push_back(std::move(chain));
      }
      std::vector<std::optional<std::uint64_t>> held(members.size());
      for (std::size_t m = 0; m < members.size(); ++m) {
        held[m] = count_population_events(path, members[m].front()->x_param_index, within(nullptr, members[m]),
                                          spillover);
      }
      Placement chosen{places.size() - 1, {}};
      for (std::size_t k = 1; k < places.size(); ++k) {
        std::optional<std::string> left_out;
        for (std::size_t m = 0; m < members.size() && !left_out; ++m) {
          if (!held[m]) continue;
          const auto kept = count_population_events(path, members[m].front()->x_param_index,
                                                    within(places[k].population, members[m]), spillover);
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
        if (left_out) {
          chosen = {k - 1, std::move(*left_out)};
          break;
        }
      }
      placement_of_root.insert_or_assign(root->population, std::move(chosen));
    }
  }
  auto place_of = [&](const SuggestedGate* g) {
    const auto found = placement_of_root.find(model_chain(g).back()->population);
    return found == placement_of_root.end() ? places.size() - 1 : found->second.place;
  };

  ToolResult result;
  result.tool_call_id = call.id;
  std::vector<std::string> lines;
  std::unordered_map<std::string, std::uint64_t> counts_in_parent;
  for (const SuggestedGate* g : selection) {
    ProposedGate definition = polygon_definition(*g);
    const SuggestedGate* model_parent = g->parent_population ? selected_gate(*g->parent_population) : nullptr;
    const std::size_t place = counted_parent ? place_of(g) : 0;
    const std::string* parent_name = counted_parent ? places[place].name : parent ? &parent->name : nullptr;
    if (model_parent) {
      definition.parent_gate_name = model_parent->label;
    } else if (parent_name) {
      definition.parent_gate_name = *parent_name;
    }
    result.actions.emplace_back(CreateGateAction{std::move(definition)});

    const auto population = std::ranges::find(p.populations, g->population,
                                              &app::gating_model::PopulationPrediction::population);
    const std::uint64_t model_count = population != p.populations.end() ? population->event_count : g->n_model_positive;
    std::string note;
    if (g->parent_population) {
      note = fmt::format(", under {}", model_parent ? model_parent->label : *g->parent_population);
    } else if (parent_name) {
      note = fmt::format(", under '{}'", *parent_name);
    }
    std::string line = fmt::format(
        "  {} ({} x {}){}: captures {}% of the cells GX-4 selected, {}% contamination. GX-4 called {} cells ({}% of all "
        "events).",
        g->label, model_text(g->x_name), model_text(g->y_name), note, format_fixed(g->captured_fraction * 100, 0),
        format_fixed(g->contamination_fraction * 100, 0), model_count,
        format_fixed(static_cast<double>(model_count) * 100 / n_total, 1));
    if (!model_parent) {
      if (const auto moved = placement_of_root.find(g->population);
          moved != placement_of_root.end() && !moved->second.reason.empty()) {
        line += fmt::format(" Placed {} rather than under '{}': {}, so it leaves that population out.",
                            parent_name ? fmt::format("under '{}'", *parent_name) : std::string("at the top level"),
                            parent->name, moved->second.reason);
      }
    }

    const auto place_events = counted_parent ? place_count(place, selection.front()->x_param_index) : std::nullopt;
    if (counted_parent && place_events) {
      const std::vector<const SuggestedGate*> chain = model_chain(g);
      if (auto inside = count_population_events(path, g->x_param_index, within(places[place].population, chain),
                                                spillover)) {
        std::string share;
        if (model_parent) {
          if (const auto known = counts_in_parent.find(model_parent->population); known != counts_in_parent.end()) {
            share = fmt::format("{}% of its parent '{}', ",
                                format_fixed(static_cast<double>(*inside) * 100 /
                                                 static_cast<double>(std::max<std::uint64_t>(known->second, 1)),
                                             1),
                                model_parent->label);
          }
        }
        if (parent_name) {
          line += fmt::format(" Drawn under '{}', these gates select {} ({}{}% of '{}', {}% of all events).",
                              *parent_name, *inside, share,
                              format_fixed(static_cast<double>(*inside) * 100 /
                                               static_cast<double>(std::max<std::uint64_t>(*place_events, 1)),
                                           1),
                              *parent_name, format_fixed(static_cast<double>(*inside) * 100 / n_total, 1));
        } else {
          line += fmt::format(" Drawn at the top level, these gates select {} ({}{}% of all events).", *inside, share,
                              format_fixed(static_cast<double>(*inside) * 100 / n_total, 1));
        }
        counts_in_parent[g->population] = *inside;
      }
    }
    lines.push_back(std::move(line));
  }

  std::vector<std::string> not_drawn;
  for (const SuggestedGate& g : p.suggested_gates) {
    if (g.usable) continue;
    if (requested && std::ranges::find(*requested, g.population) == requested->end()) continue;
    not_drawn.push_back(g.label);
  }
  result.content = fmt::format(
      "Placed {} gate(s) from GX-4's own boundaries (verdict: {}), PENDING the analyst's approval:\n{}",
      result.actions.size(), p.verdict, fmt::join(lines, "\n"));
  if (p.verdict == "qualified" && !p.calibration_caveat.empty()) {
    result.content += fmt::format("\nCaveat to state with these numbers: {}", p.calibration_caveat);
  }
  if (!not_drawn.empty()) {
    result.content += fmt::format(
        "\nNot drawn: {}. A 2D boundary there would be more wrong than right. Report the population, do not draw a "
        "substitute.",
        fmt::join(not_drawn, ", "));
  }
  result.content += "\nDo not call apply_model_gates again for these, and do not re-create them with create_gate.";
  return result;
}

std::string gating_model_result_text(const ModelPrediction& p) {
  std::string out = fmt::format("GX-4 gating model — sample {} ({} events)\nMODEL: {}\n\n", model_text(p.sample_id),
                                p.n_cells, p.model_provenance);
  out += fmt::format("COMPETENCE VERDICT: {}\n{}\n", unicode::ascii_to_upper(p.verdict), p.headline);
  out += fmt::format("Distributional fit: {} ({}% of cells outside the trained region; ~1% is normal).\n",
                     p.distribution_status, format_fixed(static_cast<double>(p.novel_fraction * 100.0f), 1));
  if (!p.reasons.empty()) {
    out += "Why:\n";
    for (const std::string& reason : p.reasons) out += fmt::format("  - {}\n", reason);
  }
  out += fmt::format("\nRECOMMENDED ACTION: {}\n", p.recommended_action);
  if (!p.suggested_gates.empty()) {
    if (std::ranges::any_of(p.suggested_gates, &SuggestedGate::usable)) {
      out +=
          "\nPROPOSED GATES - call `apply_model_gates` to place these. Do NOT hand-write geometry for these populations; "
          "the model's own boundaries are better than an estimate and carry measured fidelity:\n";
      for (const SuggestedGate& g : p.suggested_gates) {
        if (!g.usable) continue;
        out += fmt::format(
            "  {} ({} x {}){}: captures {}% of the cells the model selected; {}% of what it selects was NOT selected by "
            "the model\n",
            g.population, model_text(g.x_name), model_text(g.y_name),
            g.parent_population ? fmt::format(", nested under {}", *g.parent_population) : std::string(),
            format_fixed(g.captured_fraction * 100, 0), format_fixed(g.contamination_fraction * 100, 0));
      }
    }
    for (const SuggestedGate& g : p.suggested_gates) {
      if (g.usable) continue;
      out += fmt::format(
          "  NO usable gate for {}: a 2D boundary there would take in more cells the model rejected than cells it "
          "selected ({}% contamination). Do not draw one yourself to fill the gap - say the population is reported but "
          "not safely drawable in two dimensions.\n",
          g.population, format_fixed(g.contamination_fraction * 100, 0));
    }
    out += "\n";
  }
  if (p.populations.empty()) {
    out += "\nNo populations were evaluated.\n";
  } else if (p.verdict == "abstain") {
    out +=
        "\nThe model ABSTAINED. The figures below are what it WOULD have reported and must NOT be presented to the user "
        "as results or written into gates:\n";
    for (const auto& population : p.populations) {
      out += fmt::format("  (withheld) {}: {}% of events\n", population.label,
                         format_fixed(population.percent_of_total, 2));
    }
  } else {
    out += "\nPopulations:\n";
    for (const auto& population : p.populations) {
      std::vector<std::string> chain;
      for (const auto& [marker, threshold] : population.threshold_chain) {
        chain.push_back(fmt::format("{}>={}", marker, numbers::format_f32(threshold)));
      }
      out += fmt::format("  {}: {}% of events ({} cells), mean probability {} [{}]\n", population.label,
                         format_fixed(population.percent_of_total, 2), population.event_count,
                         format_fixed(population.mean_probability, 3), fmt::join(chain, " & "));
    }
  }
  if (!p.not_trained.empty()) {
    out += fmt::format("\nNOT ATTEMPTED (outside trained repertoire): {}\n", fmt::join(p.not_trained, ", "));
  }
  if (!p.markers_unreadable.empty()) {
    out += fmt::format("Markers in this panel the model cannot read: {}\n", fmt::join(p.markers_unreadable, ", "));
  }
  return out;
}

namespace tool_arms {

ToolResult predict_populations(const ToolCall& call, const WorkspaceContext& context) {
  if (!context.active_file_path) return tool_error_result(kNoFileMessage);
  std::optional<std::vector<std::string>> requested;
  if (call.arguments.is_object()) {
    const auto it = call.arguments.find("populations");
    if (it != call.arguments.end() && it->is_array()) {
      requested.emplace();
      for (const Json& v : *it) {
        if (v.is_string()) requested->push_back(v.get<std::string>());
      }
    }
  }
  auto obtained = obtain_prediction(*context.active_file_path, requested);
  if (!obtained) return tool_error_result(obtained.error());
  ToolResult result;
  result.tool_call_id = call.id;
  result.content = gating_model_result_text(obtained->prediction);
  if (obtained->reused) {
    result.content =
        "(GX-4's prediction for this file from earlier in this session, reused: same file, same populations; "
        "no new inference.)\n" +
        result.content;
  }
  return result;
}

ToolResult apply_model_gates(const ToolCall& call, const WorkspaceContext& context) {
  return run_gating_model_tool(std::nullopt, call, context);
}

}  // namespace tool_arms

}  // namespace morvantix::ai
