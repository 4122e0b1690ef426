/*
 * Turns gating-model predictions into the text and tool results the Copilot reads. A predict call
 * has its population names collected, then the stored results are asked before a run is started or
 * joined, and the prediction is written out as one report. Gate placement is handed to
 * run_gating_model_tool, which comes back here for predictions, name matching and event counts. No
 * state is kept here: stored results live behind app::gating_model. A failed prediction travels as
 * a string and ends as a tool error result.
 */
#include "app/ai/gating_model/gating_model_tools.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "app/ai/gating_model/gating_model.hpp"
#include "core/common/number_text.hpp"
#include "core/common/unicode.hpp"
#include "core/model/bundle.hpp"

namespace morvantix::ai {

namespace {

using json::Json;
using numbers::format_fixed;
using SuggestedGate = app::gating_model::SuggestedGate;

constexpr std::string_view kModelTaskFailed = "the gating model task failed to complete";

}  // namespace

std::optional<ModelPrediction> cached_model_prediction(std::string_view path) {
  return app::gating_model::latest_prediction(path);
}

std::expected<ObtainedPrediction, std::string> obtain_prediction(
    std::string_view path, const std::optional<std::vector<std::string>>& requested) {
  // The try spans both calls because predict rethrows an exception of its run to every waiter;
  // callers here get text instead.
  try {
    // Asked separately from predict, whose outcome does not tell a stored result from a new one.
    // The job holds its own copy of the path.
    auto reused = platform::Runtime::get().run_blocking(
        [path = std::string(path), requested] { return app::gating_model::reuse_prediction(path, requested); });
    if (reused) return ObtainedPrediction{std::move(*reused), true};
    // The flag stays false for whatever predict returns, including the outcome of a run it joined.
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

// The index only chooses which column is loaded; the count is that column's length. An empty
// column gives 0, whereas a failed load or a result without columns gives none, so callers can
// tell "no events" from "not known".
std::optional<std::uint64_t> count_population_events(std::string_view path, std::size_t index,
                                                     const std::optional<gating::GateSpec>& population,
                                                     const std::optional<SpilloverInput>& spillover) {
  auto columns = run_analysis_blocking(path, {index}, population, spillover);
  if (!columns || columns->columns.empty()) return std::nullopt;
  return columns->columns.front().size();
}

std::string gating_model_result_text(const ModelPrediction& p) {
  std::string out = fmt::format("GX-4 gating model — sample {} ({} events)\nMODEL: {}\n\n", model_text(p.sample_id),
                                p.n_cells, p.model_provenance);
  out += fmt::format("COMPETENCE VERDICT: {}\n{}\n", unicode::ascii_to_upper(p.verdict), p.headline);
  // novel_fraction is a share of 1, so 0.034 is shown as 3.4%.
  out += fmt::format("Distributional fit: {} ({}% of cells outside the trained region; ~1% is normal).\n",
                     p.distribution_status, format_fixed(static_cast<double>(p.novel_fraction * 100.0f), 1));
  if (!p.reasons.empty()) {
    out += "Why:\n";
    for (const std::string& reason : p.reasons) out += fmt::format("  - {}\n", reason);
  }
  out += fmt::format("\nRECOMMENDED ACTION: {}\n", p.recommended_action);
  if (!p.suggested_gates.empty()) {
    // The heading tells the Copilot to call apply_model_gates, so it appears only when at least
    // one gate can be placed.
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
    // A second pass keeps the refusals together after the placeable gates, and outside the check
    // above, so they are listed even when no gate is usable.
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
  // Tested before the verdict: an abstention without populations gets this line, not an empty
  // withheld list.
  if (p.populations.empty()) {
    out += "\nNo populations were evaluated.\n";
  } else if (p.verdict == "abstain") {
    out +=
        "\nThe model ABSTAINED. The figures below are what it WOULD have reported and must NOT be presented to the user "
        "as results or written into gates:\n";
    // Withheld figures are cut down to label and percentage; cell counts, probabilities and
    // thresholds are left out.
    for (const auto& population : p.populations) {
      out += fmt::format("  (withheld) {}: {}% of events\n", population.label,
                         format_fixed(population.percent_of_total, 2));
    }
  } else {
    out += "\nPopulations:\n";
    for (const auto& population : p.populations) {
      std::vector<std::string> chain;
      // The steps are joined in stored order, so thresholds 0.5 on CD3 and 0.7 on CD4 read as
      // [CD3>=0.5 & CD4>=0.7].
      for (const auto& [marker, threshold] : population.threshold_chain) {
        chain.push_back(fmt::format("{}>={}", marker, numbers::format_f32(threshold)));
      }
      // percent_of_total is already a percentage and is not multiplied by 100, unlike the gate
      // fractions above.
      out += fmt::format("  {}: {}% of events ({} cells), mean probability {} [{}]\n", population.label,
                         format_fixed(population.percent_of_total, 2), population.event_count,
                         format_fixed(population.mean_probability, 3), fmt::join(chain, " & "));
    }
  }
  // Stands outside the verdict branches, so these populations are named after an abstention too.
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
  // Stays unset when the call has no "populations" array, which asks for the whole cascade. Items
  // that are not strings are skipped, and the names go on as typed.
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
  // The note goes ahead of the report so that repeated figures are not taken for a second,
  // independent run.
  if (obtained->reused) {
    result.content =
        "(GX-4's prediction for this file from earlier in this session, reused: same file, same populations; "
        "no new inference.)\n" +
        result.content;
  }
  return result;
}

// Without a quality-control parent, gates that have no selected model parent go to the top level,
// and the report gives the model's own counts without counts inside a place.
ToolResult apply_model_gates(const ToolCall& call, const WorkspaceContext& context) {
  return run_gating_model_tool(std::nullopt, call, context);
}

}  // namespace tool_arms

}  // namespace morvantix::ai
