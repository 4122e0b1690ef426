// Population statistics of gates: one gate within an optional parent, and a whole gate hierarchy
// in one call.

#include "app/commands/stats_commands.hpp"

#include <fmt/format.h>

#include "app/analysis/gate_in_parent.hpp"
#include "app/analysis/gate_populations.hpp"
#include "app/analysis/gate_stats.hpp"
#include "app/commands/command_args.hpp"
#include "app/data/label_binding.hpp"
#include "core/common/program_stop.hpp"

namespace morvantix::app {

namespace {

CommandResult get_gate_statistics(Call& call) {
  const auto path = call.arg<std::string>("path");
  const auto gate = gate_arg(call, "gate");
  const auto parent = optional_gate_arg(call, "parentGate");
  const auto indices = call.optional_arg<std::vector<std::size_t>>("parameterIndices");
  const auto spillover = optional_spillover_arg(call);

  auto gated = evaluate_gate_in_parent(path, gate, parent, spillover);
  if (!gated) return std::unexpected(gated.error());
  const fcs::EventMatrix& events = gated->events();
  const auto& parameters = gated->file->text.parameters;
  const std::vector<std::size_t> rows = population_indices(
      gated->gate, gated->parent ? std::optional<std::span<const std::uint8_t>>(*gated->parent) : std::nullopt);

  GateStatistics out;
  out.gate_name.emplace();
  out.count = rows.size();
  out.total_events = gated->file->text.total_events;
  out.percent_of_total = percent_of(out.count, out.total_events);
  if (gated->parent) {
    out.parent_count = count_members(*gated->parent);
    if (*out.parent_count > 0) out.percent_of_parent = percent_of(out.count, *out.parent_count);
  }
  std::vector<std::size_t> wanted;
  if (indices) {
    wanted = *indices;
  } else {
    for (std::size_t i = 0; i < parameters.size(); ++i) wanted.push_back(i);
  }
  for (std::size_t index : wanted) {
    // Each column is a pass over the population: none is begun at the program's stop.
    if (program_stopping()) return std::unexpected(std::string(kStoppedText));
    // The matrix has a column per parameter; the second bound only guards a malformed matrix.
    if (index >= parameters.size() || index >= events.columns()) continue;
    const std::vector<double> column = gather_column(events, index, rows);
    out.parameter_stats.push_back(
        parameter_statistics(index, parameters[index].name, analysis::statistics::describe(column)));
  }
  return to_json(out);
}

CommandResult get_batch_gate_statistics(Call& call) {
  const auto path = call.arg<std::string>("path");
  const auto requests = call.arg<std::vector<gate_stats::GateStatsRequest>>("requests");
  const auto spillover = optional_spillover_arg(call);

  auto file = dataset_cache::get_or_open(path);
  if (!file) return std::unexpected(file.error());
  std::vector<std::string> names;
  names.reserve((*file)->text.parameters.size());
  for (const auto& parameter : (*file)->text.parameters) names.push_back(parameter.name);
  auto compensated = compensated_cache::checked_get_or_compute(path, **file, spillover);
  if (!compensated) return std::unexpected(compensated.error());
  const fcs::EventMatrix& events = *compensated ? **compensated : (*file)->events;
  const gate_stats::BatchLabelSets label_sets = gate_stats::gather_label_sets(requests,
                                                                              label_binding_fingerprint(**file));
  auto results = gate_stats::compute_batch(events, names, requests, label_sets);
  if (!results) return std::unexpected(fmt::format("Failed to compute statistics: {}", results.error().display()));

  OrderedJson out = OrderedJson::object();
  OrderedJson list = OrderedJson::array();
  for (const auto& result : *results) list.push_back(to_json(result));
  out["results"] = std::move(list);
  out["parameter_names"] = std::move(names);
  return out;
}

}  // namespace

void register_stats_commands(CommandTable& table) {
  table.add_async("get_gate_statistics", get_gate_statistics);
  table.add_async("get_batch_gate_statistics", get_batch_gate_statistics);
  register_stats_group_commands(table);
  register_stats_fit_commands(table);
}

}  // namespace morvantix::app
