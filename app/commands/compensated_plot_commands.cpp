// Plot data on events compensated with the spillover matrix the page sends: scatter, density and
// one-parameter values. The compensated events come from the compensated-matrix cache, so a
// redraw under the same matrix does not compensate the file again; a scatter plot that reads no
// compensated channel takes the file's own events and compensates nothing.

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "app/analysis/plot_data.hpp"
#include "app/analysis/plot_requests.hpp"
#include "app/commands/command_args.hpp"
#include "app/commands/command_groups.hpp"
#include "app/data/compensated_cache.hpp"
#include "app/data/dataset_cache.hpp"
#include "app/data/event_columns.hpp"
#include "app/data/gate_masks.hpp"

namespace morvantix::app {

namespace {

// Both spillover lists are required; an empty channel list is a matrix of no channels.
SpilloverInput spillover_args(const Call& call) {
  SpilloverInput input;
  input.channels = call.arg<std::vector<std::string>>("spilloverChannels");
  input.values = call.arg<std::vector<double>>("spilloverValues");
  return input;
}

CommandResult get_compensated_scatter_data(Call& call) {
  const auto path = call.arg<std::string>("path");
  const auto x = call.arg<std::size_t>("xIndex");
  const auto y = call.arg<std::size_t>("yIndex");
  const SpilloverInput input = spillover_args(call);
  const auto max_events = call.optional_arg<std::uint64_t>("maxEvents");
  const auto gate = optional_gate_arg(call, "gate");
  const auto label_set_id = call.optional_arg<std::string>("labelSetId");

  auto file = dataset_cache::get_or_open(path);
  if (!file) return std::unexpected(file.error());
  // Only the axes and the gate's parameters are read: a file's first plot, on its scatter
  // channels, compensates nothing.
  std::vector<std::size_t> read{x, y};
  if (gate) std::ranges::copy(gate_parameters(*gate), std::back_inserter(read));
  auto events = compensated_cache::checked_get_for_columns(path, *file, input, read, false);
  if (!events) return std::unexpected(events.error());
  auto data = scatter_data(**file, **events, x, y, gate, label_set_id, max_events.value_or(0));
  if (!data) return std::unexpected(data.error());
  return to_json(*data);
}

CommandResult get_compensated_density_data(Call& call) {
  const auto path = call.arg<std::string>("path");
  const auto x = call.arg<std::size_t>("xIndex");
  const auto y = call.arg<std::size_t>("yIndex");
  const SpilloverInput input = spillover_args(call);
  const auto gate = optional_gate_arg(call, "gate");
  const DensityOptions options = density_options_arg(call);

  auto file = dataset_cache::get_or_open(path);
  if (!file) return std::unexpected(file.error());
  auto events = compensated_cache::checked_get_or_compute(path, **file, input, false);
  if (!events) return std::unexpected(events.error());
  auto data = density_data(**file, **events, x, y, gate, options);
  if (!data) return std::unexpected(data.error());
  return to_json(*data);
}

CommandResult get_compensated_parameter_data(Call& call) {
  const auto path = call.arg<std::string>("path");
  const auto index = call.arg<std::size_t>("parameterIndex");
  const SpilloverInput input = spillover_args(call);
  const auto max_events = call.optional_arg<std::uint64_t>("maxEvents").value_or(0);

  auto file = dataset_cache::get_or_open(path);
  if (!file) return std::unexpected(file.error());
  if (auto sized = check_spillover_size(input, false); !sized) return std::unexpected(sized.error());
  // The index is checked before anything is compensated.
  const auto& parameters = (*file)->text.parameters;
  if (index >= parameters.size()) return std::unexpected(fmt::format("Parameter index {} out of range", index));
  auto events = compensated_cache::get_or_compute(path, **file, input);
  if (!events) return std::unexpected(events.error());
  if (index >= (*events)->columns()) return std::unexpected(std::string("Failed to get parameter values"));
  return to_json(build_parameter_data(parameters[index].name, column_values(**events, index), max_events));
}

}  // namespace

void register_compensated_plot_commands(CommandTable& table) {
  table.add_async("get_compensated_scatter_data", get_compensated_scatter_data);
  table.add_async("get_compensated_density_data", get_compensated_density_data);
  table.add_async("get_compensated_parameter_data", get_compensated_parameter_data);
}

}  // namespace morvantix::app
