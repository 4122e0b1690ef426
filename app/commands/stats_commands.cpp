// Population statistics of gates: one gate within an optional parent, and a whole gate hierarchy
// in one call.

#include "app/commands/stats_commands.hpp"

#include <fmt/format.h>

#include "app/commands/compensated_cache.hpp"
#include "app/commands/dataset_cache.hpp"
#include "app/commands/gate_masks.hpp"
#include "app/commands/gate_populations.hpp"
#include "app/commands/gate_stats.hpp"
#include "app/commands/json_answer.hpp"
#include "app/commands/label_binding.hpp"
#include "app/commands/request_gate.hpp"
#include "app/commands/spillover_input.hpp"

namespace morvantix::app {

namespace {

// The compensated matrix when both spillover lists were sent and name at least one channel; a
// null matrix (the file's own events) otherwise.
std::expected<SharedMatrix, std::string> compensated_events(std::string_view path, const fcs::FcsFile& file,
                                                            const std::optional<std::vector<std::string>>& channels,
                                                            const std::optional<std::vector<double>>& values) {
  const auto input = spillover_from_args(channels, values);
  if (!input) return SharedMatrix();
  if (auto sized = check_spillover_size(*input); !sized) return std::unexpected(sized.error());
  return compensated_cache::get_or_compute(path, file, *input);
}

double percent(std::uint64_t part, std::uint64_t whole) {
  return static_cast<double>(part) / static_cast<double>(whole) * 100;
}

CommandResult get_gate_statistics(Call& call) {
  const auto path = call.arg<std::string>("path");
  const auto gate = gate_arg(call, "gate");
  const auto parent = optional_gate_arg(call, "parentGate");
  const auto indices = call.optional_arg<std::vector<std::size_t>>("parameterIndices");
  const auto channels = call.optional_arg<std::vector<std::string>>("spilloverChannels");
  const auto values = call.optional_arg<std::vector<double>>("spilloverValues");

  auto file = dataset_cache::get_or_open(path);
  if (!file) return std::unexpected(file.error());
  const auto& parameters = (*file)->text.parameters;
  if (auto refused = reject_gate_on_subsample_channels(parameters, gate); !refused) {
    return std::unexpected(refused.error());
  }
  if (parent) {
    if (auto refused = reject_gate_on_subsample_channels(parameters, *parent); !refused) {
      return std::unexpected(refused.error());
    }
  }
  auto compensated = compensated_events(path, **file, channels, values);
  if (!compensated) return std::unexpected(compensated.error());
  const fcs::EventMatrix& events = *compensated ? **compensated : (*file)->events;

  auto gate_mask = evaluate_gate_mask(**file, events, gate);
  if (!gate_mask) return std::unexpected(gate_mask.error());
  std::optional<Mask> parent_mask;
  if (parent) {
    auto evaluated = evaluate_gate_mask(**file, events, *parent);
    if (!evaluated) return std::unexpected(evaluated.error());
    parent_mask = std::move(*evaluated);
  }
  const std::vector<std::size_t> rows =
      population_indices(*gate_mask, parent_mask ? std::optional<std::span<const std::uint8_t>>(*parent_mask) : std::nullopt);

  const std::uint64_t count = rows.size();
  const std::uint32_t total = (*file)->text.total_events;
  OrderedJson out = OrderedJson::object();
  out["gate_id"] = "";
  out["gate_name"] = "";
  out["count"] = count;
  out["total_events"] = total;
  out["percent_of_total"] = total > 0 ? percent(count, total) : 0.0;
  if (parent_mask) {
    const std::uint64_t parent_count = count_members(*parent_mask);
    out["parent_count"] = parent_count;
    out["percent_of_parent"] = parent_count > 0 ? json_number(percent(count, parent_count)) : OrderedJson(nullptr);
  } else {
    out["parent_count"] = nullptr;
    out["percent_of_parent"] = nullptr;
  }

  std::vector<std::size_t> wanted;
  if (indices) {
    wanted = *indices;
  } else {
    for (std::size_t i = 0; i < parameters.size(); ++i) wanted.push_back(i);
  }
  OrderedJson stats = OrderedJson::array();
  for (std::size_t index : wanted) {
    // The matrix has a column per parameter; the second bound only guards a malformed matrix.
    if (index >= parameters.size() || index >= events.columns()) continue;
    const std::vector<double> column = gather_column(events, index, rows);
    stats.push_back(to_json(parameter_statistics(index, parameters[index].name, analysis::statistics::describe(column))));
  }
  out["parameter_stats"] = std::move(stats);
  return out;
}

CommandResult get_batch_gate_statistics(Call& call) {
  const auto path = call.arg<std::string>("path");
  const auto requests = call.arg<std::vector<gate_stats::GateStatsRequest>>("requests");
  const auto channels = call.optional_arg<std::vector<std::string>>("spilloverChannels");
  const auto values = call.optional_arg<std::vector<double>>("spilloverValues");

  auto file = dataset_cache::get_or_open(path);
  if (!file) return std::unexpected(file.error());
  std::vector<std::string> names;
  names.reserve((*file)->text.parameters.size());
  for (const auto& parameter : (*file)->text.parameters) names.push_back(parameter.name);
  auto compensated = compensated_events(path, **file, channels, values);
  if (!compensated) return std::unexpected(compensated.error());
  const fcs::EventMatrix& events = *compensated ? **compensated : (*file)->events;

  const gate_stats::BatchLabelSets label_sets =
      gate_stats::gather_label_sets(requests, label_binding_fingerprint(**file));
  auto results = gate_stats::compute_batch(events, names, requests, label_sets);
  if (!results) return std::unexpected(fmt::format("Failed to compute statistics: {}", results.error().display()));

  OrderedJson out = OrderedJson::object();
  OrderedJson list = OrderedJson::array();
  for (const auto& result : *results) list.push_back(gate_stats::to_json(result));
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
