// Commands that model a population or a series: the correlation matrix of parameters, the
// four-parameter dose-response fit and the dye-dilution proliferation model.

#include <array>

#include "app/analysis/correlation.hpp"
#include "app/commands/command_args.hpp"
#include "app/commands/stats_commands.hpp"
#include "app/data/event_columns.hpp"
#include "app/data/spillover_input.hpp"
#include "core/analysis/dose_response.hpp"
#include "core/analysis/proliferation.hpp"
#include "core/common/json_writer.hpp"

namespace morvantix::app {

namespace {

constexpr std::uint64_t kDefaultCorrelationEvents = 10'000;

CommandResult get_correlation_matrix(Call& call) {
  const auto path = call.arg<std::string>("path");
  const auto indices = call.arg<std::vector<std::size_t>>("parameterIndices");
  const auto max_events = call.optional_arg<std::uint64_t>("maxEvents");
  const auto spillover = optional_spillover_arg(call);
  const auto population = optional_gate_arg(call, "population");
  const auto scales = call.optional_arg<std::vector<std::string>>("scales");
  const auto method_text = call.optional_arg<std::string>("method");

  if (spillover) {
    if (auto sized = check_spillover_size(*spillover); !sized) return std::unexpected(sized.error());
  }
  auto loaded = load_event_columns(path, indices, population, spillover);
  if (!loaded) return std::unexpected(std::move(loaded.error()));

  const CorrelationMethod method = correlation_method(method_text ? std::optional<std::string_view>(*method_text)
                                                                  : std::nullopt);
  const std::uint64_t population_events = loaded->columns.empty() ? 0 : loaded->columns.front().size();
  const auto sample = sample_distinct_indices(population_events, max_events.value_or(kDefaultCorrelationEvents));
  std::vector<std::vector<double>> sampled;
  sampled.reserve(indices.size());
  for (std::size_t p = 0; p < indices.size(); ++p) {
    sampled.push_back(
        gather_by_indices(std::span<const double>(loaded->columns[p]), std::span<const std::uint64_t>(sample)));
    std::vector<double>().swap(loaded->columns[p]);
    if (scales && p < scales->size()) {
      to_display_scale(sampled.back(), (*scales)[p]);
    }
  }

  OrderedJson out = OrderedJson::object();
  out["param_names"] = loaded->names;
  out["param_indices"] = indices;
  out["values"] = json::finite_array(correlation_values(sampled, method));
  out["size"] = indices.size();
  out["method"] = method == CorrelationMethod::Pearson ? "pearson" : "spearman";
  out["n_events"] = sample.size();
  out["population_events"] = population_events;
  out["total_events"] = loaded->total_events;
  return out;
}

CommandResult fit_dose_response_cmd(Call& call) {
  const auto concentrations = call.arg<std::vector<double>>("concentrations");
  const auto responses = call.arg<std::vector<double>>("responses");
  const auto constraint = call.optional_arg<std::string>("constrainSlope");
  auto fit = analysis::dose_response::fit_dose_response(
      concentrations, responses, constraint ? std::optional<std::string_view>(*constraint) : std::nullopt);
  if (!fit) return std::unexpected(std::move(fit.error()));
  return json::with_finite_numbers(analysis::dose_response::to_json(*fit));
}

CommandResult analyze_proliferation_cmd(Call& call) {
  const auto path = call.arg<std::string>("path");
  const auto index = call.arg<std::uint64_t>("paramIndex");
  const auto gate = optional_gate_arg(call, "gate");
  const auto max_generations = call.optional_arg<std::uint64_t>("maxGenerations");
  const auto spillover = optional_spillover_arg(call);

  const std::array<std::size_t, 1> indices{static_cast<std::size_t>(index)};
  auto loaded = load_event_columns(path, indices, gate, spillover);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  const auto result = analysis::proliferation::analyze_proliferation(loaded->columns.front(), max_generations);
  return json::with_finite_numbers(analysis::proliferation::to_json(result));
}

}  // namespace

void register_stats_fit_commands(CommandTable& table) {
  table.add_async("get_correlation_matrix", get_correlation_matrix);
  table.add_async("fit_dose_response_cmd", fit_dose_response_cmd);
  table.add_async("analyze_proliferation_cmd", analyze_proliferation_cmd);
}

}  // namespace morvantix::app
